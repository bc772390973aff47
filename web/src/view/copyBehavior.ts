// The editor behaviours about copying: copy-on-select and, with the line copy
// off, Copy and Cut with nothing selected doing nothing.

import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

export { copyOnSelection } from "../clipboard/autoCopy";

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
