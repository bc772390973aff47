// The rectangle of column mode: a block of display columns over several
// lines, kept with the editor state. Column operations set it with their own
// transactions; any other change of the selection or the document forgets it.

import { Annotation, EditorSelection, StateEffect, StateField, type EditorState, type Text } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { cellsText, offsetAtColumn } from "./columns";

/** Lines from 1, columns are display columns from 0; `line`/`column` is the moving end. */
export interface Rectangle {
  anchorLine: number;
  anchorColumn: number;
  line: number;
  column: number;
}

export interface RectangleBounds {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

/** At most this many rows (10,000 line steps). */
export const maxRows = 10_001;
/** The most text a column operation builds or extracts (characters). */
export const columnLimit = 16 * 1024 * 1024;

export const setRectangle = StateEffect.define<Rectangle | null>();
export const setColumnMode = StateEffect.define<boolean>();
/** Marks a transaction as a column operation: it keeps (or sets) the rectangle. */
export const columnOperation = Annotation.define<boolean>();

/** Whether the state's lines wrap (the editor's line-wrapping attribute is among its content attributes). */
export function linesWrap(state: EditorState): boolean {
  return state.facet(EditorView.contentAttributes).some((a) => typeof a === "object" && /\bcm-lineWrapping\b/.test(a.class ?? ""));
}

const wraps = linesWrap;

export const rectangleField = StateField.define<Rectangle | null>({
  create: () => null,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setRectangle)) value = effect.value;
    if (value === null || wraps(tr.state)) return null;
    if (tr.annotation(columnOperation) || tr.effects.some((e) => e.is(setRectangle))) return value;
    if (tr.docChanged) return null;
    if (tr.selection && !tr.selection.eq(tr.startState.selection)) return null;
    return value;
  },
});

export const columnModeField = StateField.define<boolean>({
  create: () => false,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setColumnMode)) value = effect.value;
    return value && !wraps(tr.state);
  },
  provide: (field) =>
    EditorView.editorAttributes.compute([field, rectangleField], (state) => {
      const classes = [state.field(field) ? "brightquill-column-mode" : "", state.field(rectangleField) ? "brightquill-rectangle" : ""];
      return { class: classes.filter(Boolean).join(" ") };
    }),
});

/** The editor's rectangle, if any (never while lines wrap). */
export function rectangleOf(state: EditorState): Rectangle | undefined {
  const rect = state.field(rectangleField, false);
  return rect && !wraps(state) ? rect : undefined;
}

export function columnModeOn(state: EditorState): boolean {
  return state.field(columnModeField, false) === true && !wraps(state);
}

export function boundsOf(rect: Rectangle): RectangleBounds {
  return {
    top: Math.min(rect.anchorLine, rect.line),
    bottom: Math.max(rect.anchorLine, rect.line),
    left: Math.min(rect.anchorColumn, rect.column),
    right: Math.max(rect.anchorColumn, rect.column),
  };
}

/** A rectangle spanning more than 10,000 line steps is not made. */
export const tooManyRows = (rect: Rectangle): boolean => Math.abs(rect.line - rect.anchorLine) + 1 > maxRows;

/** One range per row from the anchor column to the moving column; the main range is the moving row. */
export function rectangleSelection(doc: Text, tabSize: number, rect: Rectangle): EditorSelection {
  const { top, bottom } = boundsOf(rect);
  const ranges = [];
  for (let n = top; n <= bottom; n++) {
    const line = doc.line(n);
    const anchor = line.from + offsetAtColumn(line.text, rect.anchorColumn, tabSize);
    const head = line.from + offsetAtColumn(line.text, rect.column, tabSize);
    ranges.push(EditorSelection.range(anchor, head));
  }
  return EditorSelection.create(ranges, rect.line - top);
}

/** The transaction that makes `rect` the state's rectangle with its row selection. */
export function selectRectangle(state: EditorState, rect: Rectangle) {
  return {
    selection: rectangleSelection(state.doc, state.tabSize, rect),
    effects: setRectangle.of(rect),
    annotations: columnOperation.of(true),
  };
}

export const rectangleTooLarge = "The selected columns exceed the size limit.";

/** Every row's cells from the left to the right column; over the size limit it fails with its sentence. */
export function rectangleRows(state: EditorState, rect: Rectangle): string[] {
  const { top, bottom, left, right } = boundsOf(rect);
  if ((bottom - top + 1) * (right - left) > columnLimit) throw rectangleTooLarge;
  const rows: string[] = [];
  let total = 0;
  for (let n = top; n <= bottom; n++) {
    const row = cellsText(state.doc.line(n).text, left, right, state.tabSize);
    total += row.length;
    if (total > columnLimit) throw rectangleTooLarge;
    rows.push(row);
  }
  return rows;
}
