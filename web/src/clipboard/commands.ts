// Edit › Cut, Copy and Paste and the Clipboard and Numbered clipboards
// submenus: each works with the active clipboard (or a chosen one), copied
// text goes to the system clipboard with the tab's line ending, and pasted
// text goes in through a feature's own paste or the insertion at the
// selection.

import type { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { showMessage } from "../frame/api";
import { settings } from "../settings/store";
import { focusedView } from "../tabs/render";
import { listPicker } from "../tabs/points";
import { win } from "../tabs/window";
import { hasSelection } from "../textTools/apply";
import { insertText, stillOnView } from "../textTools/runner";
import { clipboardPaste, clipboardSelection, copySource, type ClipboardSelection } from "./points";
import { history, numberedClipboards, readClipboard, slotText, writeClipboard } from "../documents/clipboards";
import { copiedText, cutRemoval, historyLabel, slotDetail } from "./texts";

function copyCurrentLine(): boolean {
  const value = settings().jsonRecord("editor-behavior")?.copyCurrentLine;
  return typeof value === "boolean" ? value : true;
}

/** A feature's own selection of the view (a rectangle), if any. */
export const ownSelection = (view: EditorView): ClipboardSelection | undefined => contributions.ask(clipboardSelection, view);

/** The selection Copy and Cut take: a feature's own first, else the editor's ranges (or caret lines). */
function selectionOf(view: EditorView, caretLines = copyCurrentLine()): ClipboardSelection | null {
  const own = ownSelection(view);
  if (own) return own;
  const text = copiedText(view.state, caretLines);
  return text === null ? null : { text, removal: () => cutRemoval(view.state) };
}

/** Something is selected: a feature's own selection or a non-empty range. */
export const selectedOf = (view: EditorView): ClipboardSelection | null =>
  ownSelection(view) ?? (hasSelection(view.state) ? selectionOf(view, false) : null);

/** What the editor's state was when an operation began; false once it changed. */
function stillAsBefore(view: EditorView): () => boolean {
  const same = stillOnView(view, true);
  const tabSize = view.state.tabSize;
  return () => same() && view.state.tabSize === tabSize;
}

const normal = (text: string) => text.replace(/\r\n?/g, "\n");

/** Writes the selection (after the clipboard's own text with `append`); null when there was nothing to copy. */
async function writeSelection(selection: ClipboardSelection | null, to: number | undefined, append: boolean) {
  if (!selection) return null;
  const text = append ? normal(await readClipboard(to)) + selection.text : selection.text;
  await writeClipboard(text, { to, eol: win.active?.eol ?? "\n" });
  return selection;
}

/** The selected text of a view without an editor, when one is shown. */
export const viewCopyText = (): string | undefined => contributions.ask(copySource);

/** A text field outside the editor has the focus. */
function fieldFocused(): boolean {
  const active = document.activeElement;
  return (active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement) && !active.closest(".cm-editor");
}

/** Copies the editor's selection, or the selected text of a view without an editor. */
export async function copy(to?: number, append = false, view: EditorView | null = focusedView()): Promise<void> {
  // A field's own copy is left alone while the editor has nothing selected.
  if (view && fieldFocused() && !selectedOf(view)) return;
  if (view) {
    await writeSelection(selectionOf(view), to, append);
    return;
  }
  const text = viewCopyText();
  if (text) await writeSelection({ text, removal: () => ({}) }, to, append);
}

/** Writes first; a failed write removes nothing, and nothing is removed either when the editor changed meanwhile. */
export async function cut(to?: number, append = false): Promise<void> {
  const view = focusedView();
  if (!view || win.active?.readOnly) return;
  const unchanged = stillAsBefore(view);
  const written = await writeSelection(selectionOf(view), to, append);
  if (!written || !unchanged()) return;
  view.dispatch(written.removal());
}

/** Puts a text into the editor: a feature's own paste (a rectangle) first, else the insertion at the selection. */
function insertPasted(view: EditorView, text: string): void {
  if (!contributions.any(clipboardPaste, view, text)) insertText(view, text);
  view.focus();
}

/** Pastes from a clipboard; with `exchange` the selection goes into that clipboard first. */
export async function paste(from?: number, exchange = false): Promise<void> {
  const view = focusedView();
  if (!view || win.active?.readOnly) return;
  const unchanged = stillAsBefore(view);
  const text = await readClipboard(from);
  history.record(text);
  if (text === "" || !unchanged()) return;
  if (exchange) {
    const selected = selectedOf(view);
    if (selected) {
      await writeSelection(selected, from, false);
      if (!unchanged()) return;
    }
  }
  insertPasted(view, text);
}

/** A pasted text that came with the web view's own paste event (the keyboard's or the middle button's). */
export function pasteEvent(view: EditorView, text: string): void {
  history.record(text);
  insertPasted(view, text);
}

async function pick(title: string, items: Array<{ label: string; detail?: string }>): Promise<number | undefined> {
  const picker = contributions.last(listPicker);
  return picker ? picker(title, items) : undefined;
}

export async function pasteFromHistory(): Promise<void> {
  const view = focusedView();
  if (!view) return;
  const entries = [...history.entries()];
  if (entries.length === 0) {
    showMessage("Copy or paste some text to begin clipboard history.");
    return;
  }
  const unchanged = stillAsBefore(view);
  const at = await pick("Paste from history", entries.map((text) => ({ label: historyLabel(text) })));
  if (at === undefined || !unchanged()) return;
  history.record(entries[at]!);
  insertPasted(view, entries[at]!);
}

const slotNumbers = Array.from({ length: numberedClipboards }, (_, i) => i + 1);
const slotItem = (n: number) => ({ label: `Clipboard ${n}`, detail: slotDetail(slotText(n)) });

/** Copy or cut into a numbered clipboard chosen from the list of all nine. */
export async function toNumberedClipboard(cutting: boolean): Promise<void> {
  const view = focusedView();
  if (!view && !cutting && viewCopyText() === undefined) return;
  const unchanged = view ? stillAsBefore(view) : () => viewCopyText() !== undefined;
  const at = await pick("Choose numbered clipboard", slotNumbers.map(slotItem));
  if (at === undefined || !unchanged()) return;
  await (cutting ? cut(slotNumbers[at]) : copy(slotNumbers[at]));
}

export async function fromNumberedClipboard(): Promise<void> {
  const view = focusedView();
  if (!view) return;
  const filled = slotNumbers.filter((n) => slotText(n) !== "");
  if (filled.length === 0) {
    showMessage("The numbered clipboards are empty.");
    return;
  }
  const unchanged = stillAsBefore(view);
  const at = await pick("Paste from numbered clipboard", filled.map(slotItem));
  if (at === undefined || !unchanged()) return;
  await paste(filled[at]);
}
