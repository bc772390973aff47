// Edit › Cut, Copy and Paste with the system clipboard: copied text carries
// the tab's line ending, and pasted text goes in through the insertion at the
// selection.

import { settings } from "../settings/store";
import { clipboardText } from "../shell/bridge";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { insertText } from "../textTools/runner";
import { copiedText, cutRemoval, withLineEnding } from "./texts";

function copyCurrentLine(): boolean {
  const value = settings().jsonRecord("editor-behavior")?.copyCurrentLine;
  return typeof value === "boolean" ? value : true;
}

async function writeSelection(): Promise<boolean> {
  const view = focusedView();
  const tab = win.active;
  if (!view || !tab) return false;
  const text = copiedText(view.state, copyCurrentLine());
  if (text === null) return false;
  await clipboardText.write(withLineEnding(text, tab.eol));
  return true;
}

export async function copy(): Promise<void> {
  await writeSelection();
}

/** Writes first; a failed write removes nothing. Nothing is removed either when the editor changed meanwhile. */
export async function cut(): Promise<void> {
  const view = focusedView();
  if (!view) return;
  const { doc, selection } = view.state;
  if (!(await writeSelection())) return;
  if (focusedView() !== view || view.state.doc !== doc || !view.state.selection.eq(selection)) return;
  view.dispatch(cutRemoval(view.state));
}

export async function paste(): Promise<void> {
  const view = focusedView();
  if (!view) return;
  const { doc, selection } = view.state;
  let text: string;
  try {
    text = (await clipboardText.read()) ?? "";
  } catch {
    text = "";
  }
  if (text === "" || focusedView() !== view || view.state.doc !== doc || !view.state.selection.eq(selection)) return;
  insertText(view, text);
  view.focus();
}
