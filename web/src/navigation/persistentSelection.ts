// Persistent selection: while an anchor is stored, pointer and navigation
// selections run from it to their new head, the navigation keys extend, and
// Ctrl+click sets a new anchor.

import {
  selectCharLeft,
  selectCharRight,
  selectDocEnd,
  selectDocStart,
  selectGroupLeft,
  selectGroupRight,
  selectLineBoundaryBackward,
  selectLineBoundaryForward,
  selectLineDown,
  selectLineUp,
  selectPageDown,
  selectPageUp,
} from "@codemirror/commands";
import { EditorSelection, EditorState, Prec, Transaction, type Extension } from "@codemirror/state";
import { EditorView, keymap, type Command } from "@codemirror/view";
import { persistentAnchor, setPersistentAnchor } from "../editor/persistentSelection";

const anchorOf = (state: EditorState) => state.field(persistentAnchor, false) ?? null;

/** Pointer selections and the moves of the navigation keys. */
const rewritten = (tr: Transaction) => {
  const event = tr.annotation(Transaction.userEvent);
  return event === "select" || event === "select.pointer";
};

const rewrite = EditorState.transactionFilter.of((tr) => {
  const anchor = anchorOf(tr.startState);
  if (anchor === null || !tr.selection || tr.docChanged || !rewritten(tr)) return tr;
  if (tr.effects.some((e) => e.is(setPersistentAnchor))) return tr;
  if (tr.selection.ranges.length !== 1) return tr;
  const head = tr.selection.main;
  if (head.anchor === anchor) return tr;
  const range = EditorSelection.range(anchor, head.head, head.goalColumn, head.bidiLevel ?? undefined);
  return [tr, { selection: EditorSelection.create([range]), sequential: true }];
});

/** The mode ends when the selection gets more ranges or another anchor by any other means. */
const endOnOtherSelections = EditorState.transactionExtender.of((tr) => {
  const anchor = anchorOf(tr.startState);
  if (anchor === null || !tr.selection || tr.effects.some((e) => e.is(setPersistentAnchor))) return null;
  const selection = tr.newSelection;
  if (selection.ranges.length > 1 || selection.main.anchor !== anchor) return { effects: setPersistentAnchor.of(null) };
  return null;
});

const whileOn = (command: Command): Command => (view) => anchorOf(view.state) !== null && command(view);

const extendingKeys = keymap.of([
  { key: "ArrowLeft", run: whileOn(selectCharLeft) },
  { key: "ArrowRight", run: whileOn(selectCharRight) },
  { key: "ArrowUp", run: whileOn(selectLineUp) },
  { key: "ArrowDown", run: whileOn(selectLineDown) },
  { key: "PageUp", run: whileOn(selectPageUp) },
  { key: "PageDown", run: whileOn(selectPageDown) },
  { key: "Home", run: whileOn(selectLineBoundaryBackward) },
  { key: "End", run: whileOn(selectLineBoundaryForward) },
  { key: "Ctrl-ArrowLeft", run: whileOn(selectGroupLeft) },
  { key: "Ctrl-ArrowRight", run: whileOn(selectGroupRight) },
  { key: "Ctrl-Home", run: whileOn(selectDocStart) },
  { key: "Ctrl-End", run: whileOn(selectDocEnd) },
  { key: "Escape", run: whileOn((view) => (endMode(view), true)) },
]);

/** Ends the mode; the selection stays (given again so the status bar follows). */
function endMode(view: EditorView): void {
  view.dispatch({ selection: view.state.selection, effects: setPersistentAnchor.of(null) });
}

const ctrlClick = EditorView.domEventHandlers({
  mousedown(event, view) {
    if (anchorOf(view.state) === null || event.button !== 0) return false;
    if (!event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return false;
    const position = view.posAtCoords({ x: event.clientX, y: event.clientY });
    if (position === null) return false;
    event.preventDefault();
    view.dispatch({ selection: EditorSelection.cursor(position), effects: setPersistentAnchor.of(position), userEvent: "select" });
    return true;
  },
});

export const persistentSelection: Extension = [persistentAnchor, rewrite, endOnOtherSelections, Prec.highest(extendingKeys), ctrlClick];

/** Turns the mode on (anchor of the main range, the selection reduced to it) or off. */
export function togglePersistentSelection(view: EditorView): boolean {
  if (anchorOf(view.state) !== null) {
    endMode(view);
    return true;
  }
  const main = view.state.selection.main;
  view.dispatch({ selection: EditorSelection.create([main]), effects: setPersistentAnchor.of(main.anchor) });
  return true;
}
