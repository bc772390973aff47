// View › Folding: fold and unfold at the caret, fold the selected text, and
// fold or unfold everything the language can fold.

import type { EditorView } from "@codemirror/view";
import { codeFolding, foldAll, foldCode, foldEffect, foldState, unfoldAll, unfoldCode } from "@codemirror/language";
import { StateEffect } from "@codemirror/state";
import type { MenuRows } from "../menus/model";
import { editorActive, withView } from "../tabs/enabling";

/** Folds each selected range; folding is switched on for the view when it was off. */
export function foldSelection(view: EditorView): boolean {
  const ranges = view.state.selection.ranges.filter((r) => !r.empty);
  if (ranges.length === 0) throw "Select the text you want to fold.";
  const effects: StateEffect<unknown>[] = ranges.map((r) => foldEffect.of({ from: r.from, to: r.to }));
  if (!view.state.field(foldState, false)) effects.unshift(StateEffect.appendConfig.of(codeFolding()));
  view.dispatch({ effects });
  return true;
}

const row = (label: string, command: (view: EditorView) => boolean) => () => ({ label, enabled: editorActive, action: withView(command) });

export const foldingRows: MenuRows = {
  menu: "View",
  rows: {
    "Fold at caret": row("Fold at caret", foldCode),
    "Unfold at caret": row("Unfold at caret", unfoldCode),
    "Fold selected text": row("Fold selected text", foldSelection),
    "Fold all": row("Fold all", foldAll),
    "Unfold all": row("Unfold all", unfoldAll),
  },
};
