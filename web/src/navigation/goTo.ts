// The Go to destinations of a typed line text and of the bookmarks, and the
// paragraph moves.

import type { EditorState } from "@codemirror/state";
import { bookmarkTarget, type BookmarkTarget } from "../bookmarks/entries";
import { bookmarkedLines, bookmarksOf } from "../bookmarks/state";
import { grouped } from "../text/numbers";

export interface LineSource {
  readonly lines: number;
  readonly length: number;
  line(n: number): { from: number; to: number; text: string };
}

export type GoToAnswer =
  | { ok: true; position: number; pastEnd?: string }
  | { ok: false; error: string };

export const lineFormatText = "Enter a line number, line:column, or a relative line such as +5.";

export function pastEndText(asked: number, lines: number): string {
  return `Line ${grouped(asked)} is past the end. The document has ${grouped(lines)} ${lines === 1 ? "line" : "lines"}, so the cursor moved to the end.`;
}

function isLow(text: string, index: number): boolean {
  const code = text.charCodeAt(index);
  return code >= 0xdc00 && code <= 0xdfff;
}

/** A position inside a line, stepped back when it would split a surrogate pair. */
function inLine(line: { from: number; text: string }, offset: number): number {
  let at = Math.min(offset, line.text.length);
  if (at > 0 && at < line.text.length && isLow(line.text, at)) at--;
  return line.from + at;
}

/** Where a typed line text leads from the caret. */
export function goToLine(doc: LineSource, caret: number, caretLine: number, typed: string): GoToAnswer {
  const text = typed.trim();
  const relative = /^([+\-\u2212])(\d+)$/.exec(text);
  if (relative) {
    const step = Number(relative[2]);
    const target = relative[1] === "+" ? caretLine + step : caretLine - step;
    if (target < 1) return { ok: true, position: 0 };
    if (target > doc.lines) return { ok: true, position: doc.length, pastEnd: pastEndText(target, doc.lines) };
    const offset = caret - doc.line(caretLine).from;
    return { ok: true, position: inLine(doc.line(target), offset) };
  }
  const absolute = /^([1-9]\d*)(?::([1-9]\d*))?$/.exec(text);
  if (!absolute) return { ok: false, error: lineFormatText };
  const target = Number(absolute[1]);
  const column = absolute[2] !== undefined ? Number(absolute[2]) : 1;
  if (target > doc.lines) return { ok: true, position: doc.length, pastEnd: pastEndText(target, doc.lines) };
  return { ok: true, position: inLine(doc.line(target), column - 1) };
}

/** The position of the n-th occurrence of `mark`, or undefined. */
export function pageBreakPosition(text: string, mark: string, n: number): number | undefined {
  let at = -1;
  for (let i = 0; i < n; i++) {
    at = text.indexOf(mark, at + 1);
    if (at < 0) return undefined;
  }
  return at;
}

const blank = (text: string) => /^\s*$/.test(text);
const firstNonWhite = (line: { from: number; text: string }) => line.from + (line.text.length - line.text.trimStart().length);

/** Next paragraph: past the rest of this paragraph and the blank lines after it; undefined at the end. */
export function nextParagraph(doc: LineSource, caretLine: number): number | undefined {
  let n = caretLine;
  while (n <= doc.lines && !blank(doc.line(n).text)) n++;
  while (n <= doc.lines && blank(doc.line(n).text)) n++;
  if (n > doc.lines) return undefined;
  return firstNonWhite(doc.line(n));
}

/** Previous paragraph: this paragraph's start when the caret is after it, else the start of the one above. */
export function previousParagraph(doc: LineSource, caret: number, caretLine: number): number | undefined {
  const startOf = (n: number) => {
    while (n > 1 && !blank(doc.line(n - 1).text)) n--;
    return n;
  };
  if (!blank(doc.line(caretLine).text)) {
    const first = firstNonWhite(doc.line(startOf(caretLine)));
    if (caret > first) return first;
  }
  let n = caretLine - 1;
  if (!blank(doc.line(caretLine).text)) n = startOf(caretLine) - 1;
  while (n >= 1 && blank(doc.line(n).text)) n--;
  if (n < 1) return undefined;
  return firstNonWhite(doc.line(startOf(n)));
}

/** Go to's bookmark entries: one per bookmarked line, in document order. */
export function bookmarkDestinations(state: EditorState, withColumn: boolean): BookmarkTarget[] {
  const set = bookmarksOf(state);
  return bookmarkedLines(state)
    .filter((start) => start <= state.doc.length)
    .map((start) => bookmarkTarget(state, set, start, withColumn));
}
