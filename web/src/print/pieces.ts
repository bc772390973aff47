// The printed text cut into pieces: each range, cut at the page-break
// character when page breaks are on; every piece starts a page and knows the
// number of its first line.

export interface Piece {
  firstLine: number;
  lines: string[];
  /** Document offset of the piece's first character. */
  from: number;
}

export interface PrintRange {
  text: string;
  firstLine: number;
  from: number;
}

export function cutPieces(ranges: readonly PrintRange[], breakChar: string | null): Piece[] {
  const pieces: Piece[] = [];
  for (const range of ranges) {
    const parts = breakChar === null ? [range.text] : range.text.split(breakChar);
    let line = range.firstLine;
    let from = range.from;
    for (const part of parts) {
      const lines = part.split("\n");
      pieces.push({ firstLine: line, lines, from });
      line += breakChar === "\n" ? 1 : lines.length - 1;
      from += part.length + 1;
    }
  }
  return pieces;
}

/** Digits of the widest line number. */
export const numberWidth = (lineCount: number): number => String(Math.max(1, lineCount)).length;
