// Display columns: the cell index of a position in its line, one cell per
// character with its combining marks, a tab reaching the next tab stop.
// Shared by column mode, the sort keys and the paragraph tools.

import { countColumn, findClusterBreak, findColumn, type EditorState, type Line } from "@codemirror/state";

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
  return text.charCodeAt(i) === 9 ? i + 1 : findClusterBreak(text, i);
}

/** The display column of document position `pos`. */
export function columnAt(state: EditorState, pos: number): number {
  const line = state.doc.lineAt(pos);
  return countColumn(line.text, state.tabSize, pos - line.from);
}

/** The document position of display column `column` on `line` (clamped to its end). */
export function positionAtColumn(state: EditorState, line: Line, column: number): number {
  return line.from + findColumn(line.text, column, state.tabSize);
}
