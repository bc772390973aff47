// Where Copy, Cut and Paste ask a feature first: a view whose selection is
// not the editor's plain ranges (a rectangle) answers with its own text and
// removal, or takes the pasted text itself.

import type { TransactionSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { point } from "../contributions";

export interface ClipboardSelection {
  /** The text Copy and Cut write, with "\n" line breaks. */
  text: string;
  /** What Cut removes once the text is written, read from the view's state at that time. */
  removal: () => TransactionSpec;
}

/** The first provider that answers owns the view's selection. */
export const clipboardSelection = point<(view: EditorView) => ClipboardSelection | undefined>("clipboard selection");

/** Answers true when it pasted the text itself. */
export const clipboardPaste = point<(view: EditorView, text: string) => boolean>("clipboard paste");

/**
 * A view without an editor (the large-text or hex view) tells what Copy
 * takes from it while it is shown: its selected text, "" when nothing is
 * selected; undefined when it is not shown.
 */
export const copySource = point<() => string | undefined>("copy source");
