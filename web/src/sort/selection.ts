// What the sort reads of the selection: the column-mode rectangle, the
// column span it gives, and the line blocks it sorts.

import type { EditorState, TransactionSpec } from "@codemirror/state";
import { columnAt } from "../column/columns";
import { columnModeOn, rectangleOf } from "../column/rectangle";
import { lineBlockTransform } from "../textTools/apply";
import type { ColumnSpan } from "./form";
import { sortLines, type SortOptions } from "./lines";

/** A column-mode rectangle: 1-based lines, 0-based display columns. */
export interface SortRectangle {
  anchorLine: number;
  anchorColumn: number;
  line: number;
  column: number;
}

/** The editor's column-mode rectangle, if it holds one. */
export function sortRectangle(state: EditorState): SortRectangle | undefined {
  return rectangleOf(state);
}

/** In column mode without a rectangle, one-line selections give the span from the smallest start column
 *  to the largest end column; a selection crossing a line end gives none. */
export function columnModeSpan(state: EditorState): ColumnSpan | undefined {
  if (!columnModeOn(state) || rectangleOf(state)) return undefined;
  let start = Infinity;
  let end = -Infinity;
  for (const r of state.selection.ranges) {
    const line = state.doc.lineAt(r.from);
    if (r.to > line.to) return undefined;
    start = Math.min(start, columnAt(state, r.from));
    end = Math.max(end, columnAt(state, r.to));
  }
  return end > start ? { start: start + 1, end } : undefined;
}

/** The 1-based display columns a rectangle of non-zero width covers. */
export function rectangleSpan(rect: SortRectangle | undefined): ColumnSpan | undefined {
  if (!rect || rect.anchorColumn === rect.column) return undefined;
  return { start: Math.min(rect.anchorColumn, rect.column) + 1, end: Math.max(rect.anchorColumn, rect.column) };
}

/** A selection to sort: a non-empty range or a rectangle of non-zero width. */
export function sortsSelection(state: EditorState): boolean {
  return state.selection.ranges.some((r) => !r.empty) || rectangleSpan(sortRectangle(state)) !== undefined;
}

/** One transaction sorting every block of selected lines (neighbouring blocks as one), or the whole document. */
export function sortTransaction(state: EditorState, options: SortOptions): TransactionSpec | null {
  const countEmpty = rectangleSpan(sortRectangle(state)) !== undefined;
  return lineBlockTransform(state, (lines) => sortLines(lines, options), { countEmpty, mergeAdjacent: true, keepsLines: true });
}
