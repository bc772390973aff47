// "Automatically copy selected text": a selection that stays 120 ms is
// copied to the active clipboard, when the editor, its document, the
// selection and the active clipboard are all still the same.

import type { Extension } from "@codemirror/state";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";
import { showMessage } from "../frame/api";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { selectedOf } from "./commands";
import { activeClipboard, writeClipboard } from "../documents/clipboards";

/** How long a new selection must stay before it is copied. */
export const settleMs = 120;

/** The plugin; `current` tells whether the view is still the active editor. */
export function autoCopy(current: (view: EditorView) => boolean): Extension {
  return ViewPlugin.fromClass(
    class {
      private timer: ReturnType<typeof setTimeout> | undefined;
      constructor(private readonly view: EditorView) {}

      update(update: ViewUpdate): void {
        if (!update.selectionSet) return;
        if (this.timer !== undefined) clearTimeout(this.timer);
        this.timer = undefined;
        const { doc, selection } = update.state;
        const clipboard = activeClipboard();
        if (!current(this.view) || !selectedOf(this.view)) return;
        this.timer = setTimeout(() => {
          this.timer = undefined;
          const view = this.view;
          if (!current(view) || view.state.doc !== doc || !view.state.selection.eq(selection) || activeClipboard() !== clipboard) return;
          const selected = selectedOf(view);
          if (!selected) return;
          writeClipboard(selected.text, { to: clipboard, eol: win.active?.eol ?? "\n" }).catch((error: unknown) => showMessage(String(error)));
        }, settleMs);
      }

      destroy(): void {
        if (this.timer !== undefined) clearTimeout(this.timer);
      }
    },
  );
}

export const copyOnSelection: Extension = autoCopy((view) => focusedView() === view);
