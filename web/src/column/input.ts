// Making and editing a rectangle from the keyboard and the mouse: Alt (or
// column mode) with a press and drag or with Shift and the movement keys,
// typing through the input handler, Delete and Backspace over the block, and
// overstrike typing without a rectangle.

import { EditorSelection, findClusterBreak, Prec, type EditorState, type Extension } from "@codemirror/state";
import { EditorView, keymap, type KeyBinding } from "@codemirror/view";
import { overstrikeEnd, overstrikeOn } from "../editor/overstrike";
import { columnAt, displayWidth, placeOfColumn } from "./columns";
import { columnDelete, typeOverRectangle } from "./edit";
import { boundsOf, columnModeOn, rectangleOf, selectRectangle, tooManyRows, type Rectangle } from "./rectangle";
import { columnOverstrikeOn } from "./settings";

const editable = (view: EditorView) => !view.state.readOnly;

/** One user-perceived character that is not a tab or a line break. */
const oneCharacter = (text: string) => text.length > 0 && findClusterBreak(text, 0) === text.length && text !== "\t" && !/[\r\n]/.test(text);

const typing = EditorView.inputHandler.of((view, _from, _to, text) => {
  if (view.composing || !editable(view) || !oneCharacter(text)) return false;
  const rect = rectangleOf(view.state);
  if (rect) {
    const spec = typeOverRectangle(view.state, rect, text);
    // Over the size limit the keystroke is consumed and nothing changes.
    if (spec) view.dispatch(spec);
    return true;
  }
  const selection = view.state.selection;
  if (!overstrikeOn(view) || !selection.ranges.every((r) => r.empty)) return false;
  view.dispatch(overstrikeTyping(view.state, text));
  return true;
});

/** The current rectangle, or one from the selection's anchor and head. */
export function currentRectangle(state: EditorState): Rectangle {
  const rect = rectangleOf(state);
  if (rect) return rect;
  const { anchor, head } = state.selection.main;
  return { anchorLine: state.doc.lineAt(anchor).number, anchorColumn: columnAt(state, anchor), line: state.doc.lineAt(head).number, column: columnAt(state, head) };
}

/** Typing in overstrike: the text replaces as many following characters of the line as it has. */
export function overstrikeTyping(state: EditorState, text: string) {
  return {
    ...state.changeByRange((range) => ({
      changes: { from: range.from, to: overstrikeEnd(state.doc, range.from, text), insert: text },
      range: EditorSelection.cursor(range.from + text.length),
    })),
    userEvent: "input.type",
    scrollIntoView: true,
  };
}

type Move = (state: EditorState, rect: Rectangle, view: EditorView) => Partial<Rectangle>;

const pageLines = (view: EditorView) => Math.max(1, Math.floor(view.scrollDOM.clientHeight / view.defaultLineHeight));

const moves: Record<string, Move> = {
  ArrowUp: (_s, r) => ({ line: r.line - 1 }),
  ArrowDown: (_s, r) => ({ line: r.line + 1 }),
  ArrowLeft: (_s, r) => ({ column: Math.max(0, r.column - 1) }),
  ArrowRight: (_s, r) => ({ column: r.column + 1 }),
  PageUp: (_s, r, v) => ({ line: r.line - pageLines(v) }),
  PageDown: (_s, r, v) => ({ line: r.line + pageLines(v) }),
  Home: () => ({ column: 0 }),
  End: (s, r) => ({ column: displayWidth(s.doc.line(r.line).text, s.tabSize) }),
};

/** Moves the rectangle's moving end; the End key measures the target line. */
export function extendRectangle(view: EditorView, key: string): boolean {
  const state = view.state;
  const rect = currentRectangle(state);
  const moved = { ...rect, ...moves[key]!(state, rect, view) };
  moved.line = Math.max(1, Math.min(state.doc.lines, moved.line));
  if (key === "End") moved.column = displayWidth(state.doc.line(moved.line).text, state.tabSize);
  if (tooManyRows(moved)) return true;
  view.dispatch({ ...selectRectangle(state, moved), userEvent: "select", scrollIntoView: true });
  return true;
}

const extensionKeys: KeyBinding[] = Object.keys(moves).flatMap((key) => [
  { key: `Shift-${key}`, run: (view: EditorView) => columnModeOn(view.state) && extendRectangle(view, key) },
  { key: `Alt-Shift-${key}`, run: (view: EditorView) => extendRectangle(view, key) },
]);

function deleteBlock(view: EditorView): boolean {
  const rect = rectangleOf(view.state);
  if (!rect || !editable(view)) return false;
  const { left, right } = boundsOf(rect);
  if (left === right) return false;
  const spec = columnDelete(view.state, rect, columnOverstrikeOn(view));
  if (spec) view.dispatch(spec);
  return true;
}

const editKeys: KeyBinding[] = [
  { key: "Backspace", run: deleteBlock },
  { key: "Delete", run: deleteBlock },
];

/** The cell under a pointer position: inside text the character's column, over a tab its drawn
 *  proportion, beyond the line end the distance in character widths, rounded to the nearest cell. */
export function cellAt(view: EditorView, x: number, y: number): { line: number; column: number } {
  const block = view.lineBlockAtHeight(y - view.documentTop);
  const line = view.state.doc.lineAt(block.from);
  const tab = view.state.tabSize;
  const width = view.defaultCharacterWidth;
  const end = view.coordsAtPos(line.to, -1) ?? view.coordsAtPos(line.to, 1);
  const lineWidth = displayWidth(line.text, tab);
  if (end && x >= end.left) return { line: line.number, column: lineWidth + Math.max(0, Math.round((x - end.left) / width)) };
  const pos = view.posAtCoords({ x, y }, false);
  let offset = Math.max(0, Math.min(line.length, pos - line.from));
  // posAtCoords gives the nearest boundary: step back to the character under the pointer.
  const after = view.coordsAtPos(line.from + offset, 1);
  if (offset > 0 && (!after || x < after.left)) offset = previousCell(line.text, offset);
  const column = columnAt(view.state, line.from + offset);
  if (line.text.charCodeAt(offset) === 9) {
    const start = view.coordsAtPos(line.from + offset, 1);
    const stop = view.coordsAtPos(line.from + offset + 1, -1);
    const cells = tab - (column % tab);
    if (start && stop && stop.left > start.left) {
      return { line: line.number, column: column + Math.max(0, Math.min(cells, Math.round(((x - start.left) / (stop.left - start.left)) * cells))) };
    }
  }
  return { line: line.number, column };
}

function previousCell(text: string, offset: number): number {
  const back = findClusterBreak(text, offset, false);
  return text.charCodeAt(offset - 1) === 9 ? offset - 1 : back;
}

/** Press with Alt (not Ctrl) or in column mode starts a rectangle; dragging moves its end. */
const pointer = EditorView.domEventHandlers({
  mousedown(event, view) {
    if (event.button !== 0 || event.ctrlKey || event.metaKey) return false;
    if (!event.altKey && !columnModeOn(view.state)) return false;
    if (view.lineWrapping) return false;
    event.preventDefault();
    view.focus();
    const start = cellAt(view, event.clientX, event.clientY);
    const anchor = event.shiftKey ? currentRectangle(view.state) : { ...start, anchorLine: start.line, anchorColumn: start.column };
    const place = (x: number, y: number, released: boolean) => {
      const cell = cellAt(view, x, y);
      const rect: Rectangle = { anchorLine: anchor.anchorLine, anchorColumn: anchor.anchorColumn, line: cell.line, column: cell.column };
      if (tooManyRows(rect)) return;
      if (rect.line === rect.anchorLine && rect.column === rect.anchorColumn) {
        if (!released && !event.shiftKey) {
          const line = view.state.doc.line(cell.line);
          const at = line.from + Math.min(line.length, placeOfColumn(line.text, cell.column, view.state.tabSize).offset);
          view.dispatch({ selection: { anchor: at }, userEvent: "select.pointer" });
        }
        return;
      }
      view.dispatch({ ...selectRectangle(view.state, rect), userEvent: "select.pointer" });
    };
    place(event.clientX, event.clientY, false);
    const move = (e: MouseEvent) => place(e.clientX, e.clientY, false);
    const up = (e: MouseEvent) => {
      place(e.clientX, e.clientY, true);
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    return true;
  },
});

export const columnInput: Extension = [typing, Prec.highest(keymap.of([...extensionKeys, ...editKeys])), pointer];
