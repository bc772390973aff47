// Edit › Sort lines › Advanced sort…: the dialog over the remembered form
// (or the selected columns), then one sort of the selected line blocks.

import { general } from "../view/options";
import { settings } from "../settings/store";
import { activeEditor, applyTo, stillOnView } from "../textTools/runner";
import { win } from "../tabs/window";
import { askSort } from "./dialog";
import { formForSpan, readForm, sortFormKey, writeForm } from "./form";
import { columnModeSpan, rectangleSpan, sortRectangle, sortTransaction, sortsSelection } from "./selection";

function columnsFromSelection(): boolean {
  const value = general().editorBehavior?.["sortColumnsFromSelection"];
  return typeof value === "boolean" ? value : true;
}

export async function advancedSort(): Promise<void> {
  const view = activeEditor();
  const tab = win.active;
  const state = view.state;
  let form = readForm(settings().text(sortFormKey));
  const span = rectangleSpan(sortRectangle(state)) ?? columnModeSpan(state);
  if (span && columnsFromSelection()) form = formForSpan(form, span);
  const text = sortsSelection(state) ? "Sort selected lines." : "Sort the entire document.";
  const unchanged = stillOnView(view, true);
  const answer = await askSort(form, text, state.tabSize);
  if (!answer) return;
  settings().setText(sortFormKey, writeForm(answer.form));
  if (!unchanged() || view.state.tabSize !== state.tabSize || tab?.readOnly) return;
  applyTo(view, sortTransaction(view.state, answer.options));
  view.focus();
}
