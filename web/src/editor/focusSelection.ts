// Keeps a command's selection when the command changes the text right after
// the focus came back to the editor (from a menu, the palette or a dialog).
//
// For a moment after the editor gains focus, CodeMirror takes a caret at the
// very start of the document for the browser's doing and leaves the DOM
// selection alone. WebKit collapses the DOM selection there when a change
// rewrites the text node holding it (a case change on the first line), so the
// next selection event would replace the state's selection with that caret.
// After each change made while focused, a DOM caret at the start that the
// state does not have is put back where the state has the selection.

import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";

function domCaretAtStart(view: EditorView, selection: Selection): boolean {
  const node = selection.anchorNode;
  if (!node || !selection.isCollapsed || !view.contentDOM.contains(node)) return false;
  return view.posAtDOM(node, selection.anchorOffset) === 0;
}

/** Puts the DOM selection back over the state's main selection when it fell to the document's start. */
export function restoreDomSelection(view: EditorView): void {
  const main = view.state.selection.main;
  if (main.empty && main.head === 0) return;
  if (!view.dom.isConnected || !view.hasFocus || view.composing) return;
  const selection = document.getSelection();
  if (!selection || !domCaretAtStart(view, selection)) return;
  const anchor = view.domAtPos(main.anchor);
  const head = view.domAtPos(main.head);
  selection.setBaseAndExtent(anchor.node, anchor.offset, head.node, head.offset);
}

export const keepSelectionAfterFocus = ViewPlugin.define(() => ({
  update(update: ViewUpdate) {
    if (!update.docChanged || !update.view.hasFocus) return;
    const view = update.view;
    // After the DOM update, before the browser's selection event.
    queueMicrotask(() => restoreDomSelection(view));
  },
}));
