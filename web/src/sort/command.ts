// Edit › Sort lines › Advanced sort…: the dialog over the remembered form
// (or the selected columns), then one sort of the selected line blocks.

import { general } from "../view/options";
import { settings } from "../settings/store";
import { activeEditor, applyTo } from "../textTools/runner";
import { focusedView } from "../tabs/render";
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
  const answer = await askSort(form, text, state.tabSize);
  if (!answer) return;
  settings().setText(sortFormKey, writeForm(answer.form));
  const now = view.state;
  const unchanged =
    focusedView() === view && win.active === tab && now.doc === state.doc && now.selection.eq(state.selection) && now.tabSize === state.tabSize;
  if (!unchanged || tab?.readOnly) return;
  applyTo(view, sortTransaction(now, answer.options));
  view.focus();
}
