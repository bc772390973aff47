// The enabling marks of menu rows on documents: [E] an editor view is active,
// [W] and editable, [F] the tab has a path and is not saving.

import type { EditorView } from "@codemirror/view";
import { focusedView } from "./render";
import { win } from "./window";

export const editorActive = (): boolean => focusedView() !== null;
export const editorEditable = (): boolean => editorActive() && !win.active?.readOnly;
export function fileReady(): boolean {
  const tab = win.active;
  return !!tab && tab.path !== null && !tab.saving;
}

/** A row action that runs an editor command on the focused pane. */
export const withView = (command: (view: EditorView) => boolean) => (): void => {
  const view = focusedView();
  if (view) command(view);
};
