// The editor behaviours about copying: copy-on-select and, with the line copy
// off, Copy and Cut with nothing selected doing nothing.

import type { Extension } from "@codemirror/state";
import { EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { showMessage } from "../frame/api";
import { clipboardText } from "../shell/bridge";

/** How long a new selection must stay before it is copied. */
const settleMs = 120;

/** The selected text: the ranges one per line, as a column selection copies. */
const selectedText = (view: EditorView) =>
  view.state.selection.ranges
    .filter((r) => !r.empty)
    .map((r) => view.state.sliceDoc(r.from, r.to))
    .join(view.state.lineBreak);

/** "Automatically copy selected text": a non-empty selection that stays 120 ms goes to the clipboard. */
export const copyOnSelection: Extension = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setTimeout> | undefined;
    constructor(private readonly view: EditorView) {}

    update(update: ViewUpdate): void {
      if (!update.selectionSet) return;
      if (this.timer !== undefined) clearTimeout(this.timer);
      this.timer = undefined;
      if (update.state.selection.ranges.every((r) => r.empty)) return;
      const selection = update.state.selection;
      this.timer = setTimeout(() => {
        this.timer = undefined;
        if (!this.view.state.selection.eq(selection)) return;
        clipboardText.write(selectedText(this.view)).catch((error: unknown) => showMessage(String(error)));
      }, settleMs);
    }

    destroy(): void {
      if (this.timer !== undefined) clearTimeout(this.timer);
    }
  },
);

/** With "Copy and cut current line without selection" off, Copy and Cut of an empty selection do nothing. */
export const noLineCopy: Extension = EditorView.domEventHandlers({
  copy: (event, view) => emptyCopy(event, view),
  cut: (event, view) => emptyCopy(event, view),
});

function emptyCopy(event: ClipboardEvent, view: EditorView): boolean {
  if (!view.state.selection.ranges.every((r) => r.empty)) return false;
  event.preventDefault();
  return true;
}
