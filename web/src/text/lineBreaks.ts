// Line breaks of a document's text: which one a file uses, whether it mixes
// kinds, and each line's own break so a save can put it back.

import { platformLineBreak } from "../shell/platformWords";

export type LineBreak = "\r\n" | "\n" | "\r";

/** The text as it leaves the editor: the tab's line ending on every break. */
export const withLineEnding = (text: string, eol: LineBreak): string => (eol === "\n" ? text : text.replace(/\n/g, eol));

export interface LineBreakInfo {
  eol: LineBreak;
  mixed: boolean;
}

function count(text: string, needle: string): number {
  let n = 0;
  for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.length)) n++;
  return n;
}

/**
 * The first line break of the text (the platform's when it has none) and whether any
 * other kind occurs too.
 */
export function detectLineBreaks(text: string): LineBreakInfo {
  const cr = text.indexOf("\r");
  const lf = text.indexOf("\n");
  if (cr < 0 && lf < 0) return { eol: platformLineBreak, mixed: false };
  if (cr < 0) return { eol: "\n", mixed: false };
  if (lf < 0) return { eol: "\r", mixed: false };
  if (lf < cr) return { eol: "\n", mixed: true };
  if (lf !== cr + 1) return { eol: "\r", mixed: true };
  // "\r\n" first: mixed unless every "\r" and every "\n" belong to a pair.
  const pairs = count(text, "\r\n");
  return { eol: "\r\n", mixed: count(text, "\r") !== pairs || count(text, "\n") !== pairs };
}

/**
 * The breaks of a mixed text that differ from `eol`, as positions in the text
 * with "\n" breaks (where each such line ends) and the break found there.
 */
export function otherLineBreaks(text: string, eol: LineBreak): Array<{ at: number; lineBreak: LineBreak }> {
  const found: Array<{ at: number; lineBreak: LineBreak }> = [];
  const pattern = /\r\n|\r|\n/g;
  let removed = 0;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    const lineBreak = match[0] as LineBreak;
    if (lineBreak !== eol) found.push({ at: match.index - removed, lineBreak });
    removed += lineBreak.length - 1;
  }
  return found;
}

export const lineBreakNames: Record<LineBreak, string> = {
  "\r\n": "CRLF (Windows)",
  "\r": "CR (classic Mac)",
  "\n": "LF (Unix)",
};

/** "CRLF", "CR" or "LF": the part of the name before the space. */
export function lineBreakShortName(eol: LineBreak): string {
  return lineBreakNames[eol].split(" ")[0]!;
}
