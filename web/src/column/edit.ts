// Column edits: typing over a rectangle, column paste (also behind fills and
// deletes) and column delete. Each builds one transaction; the size guard
// counts every inserted character, padding included, before any row text is
// built.

import { isolateHistory } from "@codemirror/commands";
import { EditorSelection, Transaction, type ChangeSpec, type EditorState, type SelectionRange, type TransactionSpec } from "@codemirror/state";
import { spanOfColumns, widthAt } from "./columns";
import { boundsOf, columnLimit, columnOperation, maxRows, rectangleSelection, setRectangle, type Rectangle } from "./rectangle";

export const pasteTooLarge = "Pasted columns exceed the size limit.";
export const pasteTooManyRows = "Column paste supports up to 10,001 rows.";
export const editTooLarge = "The column edit exceeds the size limit.";

interface RowEdit {
  from: number;
  to: number;
  padLeft: number;
  text: string;
  /** Spaces after the text: overstrike fill and a straddling tab's rest. */
  padRight: number;
  /** A line break first: a row appended after the document's last line. */
  newLine: boolean;
}

const insertLength = (e: RowEdit) => (e.newLine ? 1 : 0) + e.padLeft + e.text.length + e.padRight;
const insertOf = (e: RowEdit) => (e.newLine ? "\n" : "") + " ".repeat(e.padLeft) + e.text + " ".repeat(e.padRight);

/** Rows' edits as one transaction; each row's new text is selected or gets a caret after it. */
function buildEdit(state: EditorState, edits: RowEdit[], select: boolean, mainRow: number, rect: Rectangle | null, userEvent: string, typing = false): TransactionSpec {
  const changes: ChangeSpec[] = [];
  const ranges: SelectionRange[] = [];
  let delta = 0;
  for (const e of edits) {
    const insert = insertOf(e);
    changes.push({ from: e.from, to: e.to, insert });
    const start = e.from + delta + (e.newLine ? 1 : 0) + e.padLeft;
    const end = start + e.text.length;
    ranges.push(select ? EditorSelection.range(start, end) : EditorSelection.cursor(end));
    delta += insert.length - (e.to - e.from);
  }
  const main = Math.max(0, Math.min(mainRow, ranges.length - 1));
  return {
    changes,
    selection: ranges.length > 0 ? EditorSelection.create(ranges, main) : state.selection,
    effects: setRectangle.of(rect),
    annotations: [columnOperation.of(true), Transaction.userEvent.of(userEvent), ...(typing ? [] : [isolateHistory.of("full")])],
    scrollIntoView: true,
  };
}

/** Typing one character over the rectangle; null when the edit would pass the size limit. */
export function typeOverRectangle(state: EditorState, rect: Rectangle, character: string): TransactionSpec | null {
  const { top, bottom, left, right } = boundsOf(rect);
  const width = Math.max(1, right - left);
  const rows = bottom - top + 1;
  if (rows * width * character.length > columnLimit) return null;
  const tab = state.tabSize;
  const edits: RowEdit[] = [];
  let total = 0;
  // The rows in order, each line's start from the one before.
  let from = state.doc.line(top).from;
  for (const text of state.doc.iterLines(top, bottom + 1)) {
    const span = spanOfColumns(text, left, right, tab);
    const edit: RowEdit = { from: from + span.from, to: from + span.to, padLeft: span.padLeft, text: "", padRight: span.padRight, newLine: false };
    total += span.padLeft + width * character.length + span.padRight;
    if (total > columnLimit) return null;
    edits.push(edit);
    from += text.length + 1;
  }
  const rowText = character.repeat(width);
  for (const e of edits) e.text = rowText;
  const next = right === left ? { ...rect, anchorColumn: rect.anchorColumn + 1, column: rect.column + 1 } : rect;
  return buildEdit(state, edits, right > left, rect.line - top, next, "input.type", true);
}

export interface PasteOptions {
  overstrike: boolean;
  /** One line goes into every row. */
  repeat: boolean;
  /** Rows select their text (fills) instead of a caret after it. */
  select?: boolean;
}

/** The text's lines: any line break splits, a final empty line is dropped when there is anything else. */
export function pasteLines(text: string): string[] {
  const lines = text.split(/\r\n|\r|\n/);
  if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
  return lines;
}

/** Places the text's lines at the rectangle's left column, row by row; fails with the limit's sentence. */
export function columnPaste(state: EditorState, rect: Rectangle, text: string, options: PasteOptions, userEvent = "input.paste"): TransactionSpec | null {
  if (text.length > columnLimit) throw pasteTooLarge;
  const lines = pasteLines(text);
  if (lines.length > maxRows) throw pasteTooManyRows;
  const { top, bottom, left, right } = boundsOf(rect);
  const height = bottom - top + 1;
  const repeated = lines.length === 1 && (options.repeat || text === "");
  const rows = repeated ? height : lines.length;
  const doc = state.doc;
  const tab = state.tabSize;
  const edits: RowEdit[] = [];
  let total = 0;
  for (let r = 0; r < rows; r++) {
    const t = repeated ? lines[0]! : lines[r]!;
    const n = top + r;
    let edit: RowEdit;
    if (n > doc.lines) {
      edit = { from: doc.length, to: doc.length, padLeft: t === "" ? 0 : left, text: t, padRight: 0, newLine: true };
    } else {
      const line = doc.line(n);
      const k = options.overstrike ? widthAt(t, left, tab) : 0;
      const end = Math.max(r < height ? right : left, left + k);
      const span = spanOfColumns(line.text, left, end, tab);
      if (t === "" && span.from === span.to) continue;
      const fill = options.overstrike ? end - left - k : 0;
      edit = { from: line.from + span.from, to: line.from + span.to, padLeft: span.padLeft, text: t, padRight: fill + span.padRight, newLine: false };
    }
    total += insertLength(edit);
    if (total > columnLimit) throw editTooLarge;
    edits.push(edit);
  }
  if (edits.length === 0) return null;
  const mainRow = edits.findIndex((e) => !e.newLine && doc.lineAt(e.from).number === rect.line);
  return buildEdit(state, edits, options.select === true, mainRow < 0 ? edits.length - 1 : mainRow, null, userEvent);
}

/** Delete and Backspace over a rectangle: the empty text into every row, then a column of carets at its left. */
export function columnDelete(state: EditorState, rect: Rectangle, overstrike: boolean): TransactionSpec | null {
  const { left } = boundsOf(rect);
  const spec = columnPaste(state, rect, "", { overstrike, repeat: true }, "delete.selection");
  if (!spec) return null;
  const collapsed = { ...rect, anchorColumn: left, column: left };
  const doc = state.changes(spec.changes).apply(state.doc);
  return { ...spec, selection: rectangleSelection(doc, state.tabSize, collapsed), effects: setRectangle.of(collapsed) };
}
