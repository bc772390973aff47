// The large-text view's pure rules: the page edit record, the page bytes a
// save writes, the status line, the line and offset boxes and the search memo.

import { diff } from "@codemirror/merge";
import type { TextPage } from "../backend/large";
import { grouped } from "../text/numbers";

/** Bytes between two pages. */
export const pageStep = 65536;

/** An unsaved page edit: the page as loaded, the edited text and the offset it was requested at. */
export interface LargeTextDraft {
  page: TextPage;
  text: string;
  offset: number;
}

/** The first line number of the page, the file's line count, and the page start they belong to. */
export interface LineInfo {
  first: number;
  total: number;
  start: number;
}

/** The last match found: the next search with the same query and flags continues after it. */
export interface SearchMemo {
  query: string;
  regex: boolean;
  acrossLines: boolean;
  offset: number;
}

const isCount = (value: unknown): value is number => typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

/** A tab's stored page edit, when it has the shape of one (it may come from a restored workspace). */
export function readDraft(value: unknown): LargeTextDraft | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { page, text, offset } = value as Record<string, unknown>;
  if (typeof text !== "string" || !isCount(offset) || typeof page !== "object" || page === null) return undefined;
  const p = page as Record<string, unknown>;
  if (typeof p.text !== "string" || !isCount(p.start) || !isCount(p.end) || p.end < p.start) return undefined;
  return { page: { text: p.text, start: p.start, end: p.end }, text, offset };
}

/** The text as the text area shows it: every CR LF and lone CR made LF. */
export function lfText(text: string): string {
  return text.replace(/\r\n?/g, "\n");
}

/** The page's first line break, LF when it has none. */
export function firstLineBreak(text: string): string {
  const match = /\r\n|\r|\n/.exec(text);
  return match ? match[0] : "\n";
}

/**
 * The page text a save writes: unchanged stretches keep their own line
 * breaks, inserted text takes the page's first line break, and a lone CR
 * followed by an inserted LF gets a CR before that LF so both breaks stay.
 */
export function pageTextToSave(loaded: string, edited: string): string {
  const lf = lfText(loaded);
  // Where each character of the LF text starts in the loaded text (one more for the end).
  const origin: number[] = [];
  for (let i = 0; i < loaded.length; i++) {
    origin.push(i);
    if (loaded[i] === "\r" && loaded[i + 1] === "\n") i++;
  }
  origin.push(loaded.length);
  const lineBreak = firstLineBreak(loaded);
  const pieces: string[] = [];
  const keep = (from: number, to: number) => {
    if (to > from) pieces.push(loaded.slice(origin[from], origin[to]));
  };
  const insert = (text: string) => {
    if (text) pieces.push(text.replace(/\n/g, lineBreak));
  };
  let at = 0;
  for (const change of diff(lf, edited, { scanLimit: 1000 })) {
    keep(at, change.fromA);
    insert(edited.slice(change.fromB, change.toB));
    at = change.toA;
  }
  keep(at, lf.length);
  let out = "";
  for (const piece of pieces) {
    if (out.endsWith("\r") && piece.startsWith("\n")) out += "\r";
    out += piece;
  }
  return out;
}

/** "Enter a line number." unless the text, without commas and white space, is a whole number from 1. */
export function parseLineNumber(text: string): number | undefined {
  const digits = text.replace(/[,\s]/g, "");
  if (!/^\d+$/.test(digits)) return undefined;
  const line = Number(digits);
  return line >= 1 && Number.isSafeInteger(line) ? line : undefined;
}

/** A hexadecimal offset (optional "0x") below the file size. */
export function parseHexOffset(text: string, size: number): number | undefined {
  const digits = text.trim().replace(/^0x/i, "");
  if (!/^[0-9a-f]+$/i.test(digits) || digits.length > 13) return undefined;
  const offset = parseInt(digits, 16);
  return offset < size ? offset : undefined;
}

/** The offset box's text for an offset. */
export const offsetText = (offset: number) => offset.toString(16).toUpperCase();

/** The line Go to line asks for after the first answer was at or past the end of a non-empty file. */
export function lineBeforeEnd(line: number, total: number | undefined): number {
  return Math.min(line, total ?? line) - 1;
}

export interface StatusParts {
  page: TextPage | undefined;
  lines: LineInfo | undefined;
  shownLines: number;
  size: number;
  edited: boolean;
  readOnly: boolean;
}

export function statusLine({ page, lines, shownLines, size, edited, readOnly }: StatusParts): string {
  const hasText = !!page && page.end > page.start && page.text.length > 0;
  let text = "";
  if (lines && hasText && page && lines.start === page.start) {
    text += `Lines ${grouped(lines.first)}–${grouped(lines.first + shownLines - 1)} of ${grouped(lines.total)} · `;
  }
  text += hasText && page ? `Bytes ${grouped(page.start)}–${grouped(page.end - 1)} of ${grouped(size)}` : "No text on this page";
  if (edited) text += " · Unsaved page";
  else if (readOnly) text += " · Read-only";
  return text;
}

/** Where a search starts: after the memo's match when query and flags are the same, else at the view position. */
export function searchStart(memo: SearchMemo | undefined, query: string, regex: boolean, acrossLines: boolean, position: number) {
  if (memo && memo.query === query && memo.regex === regex && memo.acrossLines === acrossLines) {
    return { cursor: memo.offset, inclusive: false };
  }
  return { cursor: position, inclusive: true };
}

/** "1 match" or "{n} matches", grouped. */
export const matchCount = (n: number) => (n === 1 ? "1 match" : `${grouped(n)} matches`);

export function replaceQuestion(count: number, name: string, deleting: boolean): string {
  return `${deleting ? "Delete" : "Replace"} ${matchCount(count)} in ${name} on disk?`;
}

export function replacedMessage(count: number, name: string, deleting: boolean): string {
  return `${deleting ? "Deleted" : "Replaced"} ${matchCount(count)} in ${name}`;
}

/** Previous page's offset, or undefined at the start. */
export const previousPageOffset = (offset: number) => (offset > 0 ? Math.max(0, offset - pageStep) : undefined);

/** Next page's offset, or undefined when the page (or the step before one arrives) reaches the end. */
export function nextPageOffset(offset: number, page: TextPage | undefined, size: number): number | undefined {
  const reach = page ? page.end : offset + pageStep;
  return reach >= size ? undefined : offset + pageStep;
}

/** The position after a write: the given offset held within the file. */
export const heldOffset = (offset: number, size: number) => Math.max(0, Math.min(offset, size - 1));

/** Where the match text is selected on a page loaded for it: the match at the start, or the whole of a shorter page. */
export function matchSelection(pageText: string, match: string): { from: number; to: number } | undefined {
  const text = lfText(pageText);
  const wanted = lfText(match);
  if (wanted && text.startsWith(wanted)) return { from: 0, to: wanted.length };
  if (text.length < wanted.length) return { from: 0, to: text.length };
  return undefined;
}
