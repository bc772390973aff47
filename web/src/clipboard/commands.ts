// Edit › Cut, Copy and Paste with the system clipboard: copied text carries
// the tab's line ending, and pasted text goes in through the insertion at the
// selection.

import { contributions } from "../contributions";
import { settings } from "../settings/store";
import type { EditorView } from "@codemirror/view";
import { clipboardText } from "../shell/bridge";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { insertText } from "../textTools/runner";
import { clipboardPaste, clipboardSelection, type ClipboardSelection } from "./points";
import { copiedText, cutRemoval, withLineEnding } from "./texts";

function copyCurrentLine(): boolean {
  const value = settings().jsonRecord("editor-behavior")?.copyCurrentLine;
  return typeof value === "boolean" ? value : true;
}

/** The selection Copy and Cut take: a feature's own first, else the editor's ranges. */
function selectionOf(view: EditorView): ClipboardSelection | null {
  const own = contributions.ask(clipboardSelection, view);
  if (own) return own;
  const text = copiedText(view.state, copyCurrentLine());
  return text === null ? null : { text, removal: () => cutRemoval(view.state) };
}

async function writeSelection(view: EditorView): Promise<ClipboardSelection | null> {
  const tab = win.active;
  const selection = tab ? selectionOf(view) : null;
  if (!tab || !selection) return null;
  await clipboardText.write(withLineEnding(selection.text, tab.eol));
  return selection;
}

export async function copy(): Promise<void> {
  const view = focusedView();
  if (view) await writeSelection(view);
}

/** Writes first; a failed write removes nothing. Nothing is removed either when the editor changed meanwhile. */
export async function cut(): Promise<void> {
  const view = focusedView();
  if (!view) return;
  const { doc, selection } = view.state;
  const written = await writeSelection(view);
  if (!written) return;
  if (focusedView() !== view || view.state.doc !== doc || !view.state.selection.eq(selection)) return;
  view.dispatch(written.removal());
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
  if (!contributions.any(clipboardPaste, view, text)) insertText(view, text);
  view.focus();
}
