// Column mode's own commands: the mode and overstrike switches, and the
// rectangle's answers to Copy, Cut and Paste.

import type { EditorState, TransactionSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { showMessage } from "../frame/api";
import { refreshActiveState } from "../tabs/lifecycle";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { enterColumnMode } from "./selectionCommands";
import { columnDelete, columnPaste } from "./edit";
import { insertModeLocked, overstrikeOn, setOverstrike } from "../editor/overstrike";
import { boundsOf, columnModeOn, rectangleOf, rectangleRows, setColumnMode, setRectangle, type Rectangle } from "./rectangle";
import { columnAt } from "./columns";
import { columnOverstrikeOn, repeatColumnPaste } from "./settings";

/** Turning column mode on switches the tab's word wrap off first. */
export function toggleColumnMode(): void {
  const view = focusedView();
  const tab = win.active;
  if (!view || !tab) return;
  const on = !columnModeOn(view.state);
  if (on) enterColumnMode(view);
  else view.dispatch({ effects: [setColumnMode.of(false), setRectangle.of(null)] });
  refreshActiveState();
  showMessage(on ? "Column mode on." : "Column mode off.");
  view.focus();
}

export function toggleOverstrike(): void {
  const view = focusedView();
  if (!view || insertModeLocked()) return;
  const on = !overstrikeOn(view);
  setOverstrike(view, on);
  showMessage(on ? "Overstrike on." : "Overstrike off.");
}

/** Copy and Cut of a rectangle of non-zero width: its rows; the removal is a column delete. */
export function rectangleClipboard(view: EditorView): { text: string; removal: () => TransactionSpec } | undefined {
  const rect = rectangleOf(view.state);
  if (!rect) return undefined;
  const { left, right } = boundsOf(rect);
  if (left === right) return undefined;
  const text = rectangleRows(view.state, rect).join("\n");
  return {
    text,
    removal: () => {
      const now = rectangleOf(view.state);
      return (now && columnDelete(view.state, now, columnOverstrikeOn(view))) ?? {};
    },
  };
}

/** Whether a paste of `text` goes in by column paste, and from which rectangle. */
export function pasteRectangle(view: EditorView, text: string): Rectangle | undefined {
  const state = view.state;
  const rect = rectangleOf(state);
  if (rect) return rect;
  if (!columnModeOn(state)) return undefined;
  const breakInside = /[\r\n]/.test(text.replace(/(\r\n|\r|\n)$/, ""));
  if (!columnOverstrikeOn(view) && !breakInside) return undefined;
  const ranges = state.selection.ranges;
  if (ranges.length !== 1 || !ranges[0]!.empty) return undefined;
  const head = ranges[0]!.head;
  const line = state.doc.lineAt(head).number;
  const column = columnAt(state, head);
  return { anchorLine: line, anchorColumn: column, line, column };
}

/** Paste through column paste when its conditions hold; true when it took the text. */
export function pasteIntoColumns(view: EditorView, text: string): boolean {
  const rect = pasteRectangle(view, text);
  if (!rect) return false;
  const spec = columnPaste(view.state, rect, text, { overstrike: columnOverstrikeOn(view), repeat: repeatColumnPaste() });
  if (spec) view.dispatch(spec);
  return true;
}

/** The rectangle's place for the status bar. */
export function rectangleStatusOf(state: EditorState) {
  const rect = rectangleOf(state);
  if (!rect) return undefined;
  const { top, bottom, left, right } = boundsOf(rect);
  return { line: rect.line, column: rect.column, columns: right - left, rows: bottom - top + 1 };
}
