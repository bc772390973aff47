// Text units: code points, grapheme clusters and the lines a range touches.

import type { EditorState, SelectionRange } from "@codemirror/state";

/** The number of code points (a surrogate pair counts once). */
export function codePointLength(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) i++;
    }
    n++;
  }
  return n;
}

/** The UTF-16 offset after `count` code points from `from`, stopping at `limit`. */
export function advanceCodePoints(text: string, from: number, count: number, limit = text.length): number {
  let at = from;
  for (let n = 0; n < count && at < limit; n++) {
    const unit = text.charCodeAt(at);
    at += unit >= 0xd800 && unit <= 0xdbff && at + 1 < limit && (text.charCodeAt(at + 1) & 0xfc00) === 0xdc00 ? 2 : 1;
  }
  return at;
}

/** The first `count` code points of the text. */
export function sliceCodePoints(text: string, count: number): string {
  return text.slice(0, advanceCodePoints(text, 0, count));
}

let segmenter: Intl.Segmenter | undefined;

/** The user-perceived characters of the text. */
export function graphemes(text: string): string[] {
  segmenter ??= new Intl.Segmenter(undefined, { granularity: "grapheme" });
  return Array.from(segmenter.segment(text), (s) => s.segment);
}

/** "U+0041": a code point with at least four upper-case hexadecimal digits. */
export function codePointName(codePoint: number): string {
  return `U+${codePoint.toString(16).toUpperCase().padStart(4, "0")}`;
}

/** The first and last line numbers a range touches; a non-empty range ending at a line's start does not touch that line. */
export function linesTouched(state: EditorState, range: Pick<SelectionRange, "from" | "to">): { first: number; last: number } {
  const first = state.doc.lineAt(range.from).number;
  const end = state.doc.lineAt(range.to);
  const last = range.to > range.from && end.from === range.to ? end.number - 1 : end.number;
  return { first, last: Math.max(first, last) };
}
