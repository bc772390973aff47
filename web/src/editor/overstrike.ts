// Overstrike mode of each editor view: typed and inserted text replaces the
// characters after an empty caret instead of pushing them on.

import type { EditorView } from "@codemirror/view";

const overstrike = new WeakMap<EditorView, boolean>();

export function overstrikeOn(view: EditorView): boolean {
  return overstrike.get(view) === true;
}

export function setOverstrike(view: EditorView, on: boolean): void {
  overstrike.set(view, on);
}
