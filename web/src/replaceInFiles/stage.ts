// Replace in active file: the backend's replacement engine over the active
// document, put back as one undoable edit.

import { stageReplacement } from "../backend/workspace";
import type { FindInFilesHost } from "../findInFiles/points";
import { capture } from "../tabs/stillCurrent";
import { focusedView } from "../tabs/render";
import { hasEditableText } from "../tabs/tab";
import { win } from "../tabs/window";
import { grouped } from "../text/numbers";
import { searching } from "../search/points";
import { showMessage } from "../frame/api";

export const noTextFileText = "Open a text file from the search results first.";
export const readOnlyText = "The active document is read-only.";
export const changedText = "The active document changed. Run Replace again.";

export async function replaceInActiveFile(host: FindInFilesHost): Promise<void> {
  const tab = win.active;
  if (!tab || !tab.path || !hasEditableText(tab)) throw noTextFileText;
  if (tab.readOnly) throw readOnlyText;
  const start = capture(tab);
  const q = await host.backendQuery("editor", true);
  if (!start.unchanged() || tab.readOnly) throw changedText;
  const { wholeWord, acrossLines } = host.options();
  const text = tab.state.doc.toString();
  const staged = await stageReplacement(text, q.query, q.replacement, q.regex, q.caseSensitive, wholeWord, acrossLines, q.specialReplacement);
  if (!start.unchanged() || tab.readOnly || win.active !== tab) throw changedText;
  if (staged.count !== 0 && staged.text !== text) {
    const view = focusedView();
    if (!view || view.state.doc !== tab.state.doc) throw changedText;
    searching("scoped", () => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: staged.text }, userEvent: "input.replace.all" }));
  }
  showMessage(`${grouped(staged.count)} replacement(s) in ${tab.name}. Use Save to write the changes.`);
}
