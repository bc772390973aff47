// Display columns: the cell index of a position in its line, one cell per
// character with its combining marks, a tab reaching the next tab stop.
// Shared by column mode, the sort keys and the paragraph tools.

import { countColumn, findClusterBreak, findColumn, type EditorState } from "@codemirror/state";

/** The display column (from 0) of `offset` within `text`. */
export function displayColumn(text: string, offset: number, tabSize: number): number {
  return countColumn(text, tabSize, offset);
}

/** The display width of a whole line text. */
export function displayWidth(text: string, tabSize: number): number {
  return countColumn(text, tabSize);
}

/** The first offset at or after display column `column`, or the text's end when it is shorter. */
export function offsetAtColumn(text: string, column: number, tabSize: number): number {
  return findColumn(text, column, tabSize);
}

/** Where display column `column` falls in `text`: the offset of the cell that covers it, how many
 *  cells of that cell lie before the column (a straddled tab), and how far past the end it is. */
export interface ColumnPlace {
  /** Offset of the character covering the column, or the text's end. */
  offset: number;
  /** Display column at which that character starts (or the line's width past the end). */
  start: number;
  /** Cells beyond the line end (virtual space); 0 inside the text. */
  beyond: number;
}

export function placeOfColumn(text: string, column: number, tabSize: number): ColumnPlace {
  let n = 0;
  for (let i = 0; i < text.length; ) {
    const width = text.charCodeAt(i) === 9 ? tabSize - (n % tabSize) : 1;
    if (n + width > column) return { offset: i, start: n, beyond: 0 };
    n += width;
    i = nextCell(text, i);
  }
  return { offset: text.length, start: n, beyond: column - n };
}

/** The offset after the cell starting at `i`. */
export function nextCell(text: string, i: number): number {
  // Below U+0300 nothing joins or extends a character, so two such characters are two cells.
  const code = text.charCodeAt(i);
  if (code === 9 || (code < 0x300 && (i + 1 >= text.length || text.charCodeAt(i + 1) < 0x300))) return i + 1;
  return findClusterBreak(text, i);
}

/** The display column of document position `pos`. */
export function columnAt(state: EditorState, pos: number): number {
  const line = state.doc.lineAt(pos);
  return countColumn(line.text, state.tabSize, pos - line.from);
}

/** The stretch of a line text that display columns `left` to `right` cover, and the spaces that keep
 *  the cells around it where they were: a tab straddling an edge becomes spaces for its outer cells. */
export interface ColumnSpan {
  from: number;
  to: number;
  /** Spaces before the new text: up to `left` on a short line, or a tab's cells before `left`. */
  padLeft: number;
  /** Spaces after the new text: a straddling tab's cells after `right`. */
  padRight: number;
}

export function spanOfColumns(text: string, left: number, right: number, tabSize: number): ColumnSpan {
  const start = placeOfColumn(text, left, tabSize);
  if (start.beyond > 0 || start.offset === text.length) {
    return { from: text.length, to: text.length, padLeft: left - start.start, padRight: 0 };
  }
  const padLeft = left - start.start;
  const end = placeOfColumn(text, right, tabSize);
  if (end.offset === text.length) return { from: start.offset, to: text.length, padLeft, padRight: 0 };
  if (end.start < right) {
    // The cell at `right` is a tab that began before it: its rest stays as spaces.
    const tabEnd = end.start + tabSize - (end.start % tabSize);
    return { from: start.offset, to: end.offset + 1, padLeft, padRight: tabEnd - right };
  }
  return { from: start.offset, to: end.offset, padLeft, padRight: 0 };
}

/** The cells from `left` to `right` as text: characters fully inside as they are, a tab's cells
 *  inside as spaces, padded with spaces up to `right`. */
export function cellsText(text: string, left: number, right: number, tabSize: number): string {
  let out = "";
  let width = 0;
  const first = placeOfColumn(text, left, tabSize);
  for (let i = first.offset, n = first.start; i < text.length && n < right; ) {
    const tab = text.charCodeAt(i) === 9;
    const cell = tab ? tabSize - (n % tabSize) : 1;
    const next = nextCell(text, i);
    if (tab) {
      const inside = Math.min(n + cell, right) - Math.max(n, left);
      if (inside > 0) {
        out += " ".repeat(inside);
        width += inside;
      }
    } else if (n >= left) {
      out += text.slice(i, next);
      width++;
    }
    n += cell;
    i = next;
  }
  return width < right - left ? out + " ".repeat(right - left - width) : out;
}

/** The display width a text takes when it starts at display column `at`. */
export function widthAt(text: string, at: number, tabSize: number): number {
  let n = at;
  for (let i = 0; i < text.length; i = nextCell(text, i)) n += text.charCodeAt(i) === 9 ? tabSize - (n % tabSize) : 1;
  return n - at;
}
