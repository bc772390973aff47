// Runs text tools on the active editor: the prompt with its stale check, the
// report into a new tab, and the catalogue entries of the Text toolbox.

import type { EditorState, TransactionSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { overstrikeOn } from "../editor/overstrike";
import { promptDialog, showMessage, type PromptOptions } from "../frame/api";
import { focusedView } from "../tabs/render";
import * as ops from "../tabs/operations";
import { capture } from "../tabs/stillCurrent";
import { win } from "../tabs/window";
import { hasSelection, insertAtCarets, insertTextAtSelection, lineBlockTransform, textTransform } from "./apply";
import type { Entry } from "./catalogue/entry";

export const staleDialogText = "The document changed while the dialog was open. Try again.";
export const staleTypingText = "The document changed while you were typing. Try again.";

/** The active editor view, or a failure when none is active. */
export function activeEditor(): EditorView {
  const view = focusedView();
  if (!view) throw "Open a document first.";
  return view;
}

export function applyTo(view: EditorView, spec: TransactionSpec | null): void {
  if (spec) view.dispatch(spec);
}

/**
 * Asks the questions in turn; undefined when one is cancelled. Afterwards the
 * active editor, its document and its selection must be as they were, else
 * the step fails with `stale`.
 */
export async function askInTurn(view: EditorView, questions: PromptOptions[], stale = staleDialogText): Promise<string[] | undefined> {
  const unchanged = stillOnView(view, true);
  const answers: string[] = [];
  for (const question of questions) {
    const answer = await promptDialog(question);
    if (answer === undefined) return undefined;
    answers.push(answer);
  }
  if (!unchanged()) throw stale;
  return answers;
}

/**
 * Taken before an await: afterwards true while the active tab, the focused
 * view and its document (and with `selection` its selection) are as they were.
 */
export function stillOnView(view: EditorView, selection = false): () => boolean {
  const tab = win.active;
  const before = tab ? capture(tab, { selection, active: true }) : undefined;
  const doc = view.state.doc;
  const ranges = view.state.selection;
  return () =>
    (!before || before.unchanged()) && focusedView() === view && view.state.doc === doc && (!selection || view.state.selection.eq(ranges));
}

/** The non-empty ranges' texts joined with line feeds, or the whole document. */
export function reportInput(state: EditorState): string {
  const ranges = state.selection.ranges.filter((r) => !r.empty);
  if (ranges.length === 0) return state.doc.toString();
  return ranges.map((r) => state.sliceDoc(r.from, r.to)).join("\n");
}

/** Inserts the text in the view's selection, in overstrike mode over the following characters. */
export function insertText(view: EditorView, text: string): void {
  view.dispatch(insertTextAtSelection(view.state, text, overstrikeOn(view)));
}

/** A new untitled tab holding the text; the empty-message alone when the text is empty. */
export async function reportIntoNewTab(text: string, emptyMessage: string): Promise<void> {
  if (text === "") {
    showMessage(emptyMessage);
    return;
  }
  await ops.newDocument();
  const view = focusedView();
  if (view) view.dispatch(insertTextAtSelection(view.state, text));
}

/** Runs a catalogue entry on the active editor. */
export async function runEntry(entry: Entry): Promise<void> {
  const view = activeEditor();
  if (entry.selection && !hasSelection(view.state)) throw "Select the text first.";
  let answer = "";
  if (entry.ask) {
    const answers = await askInTurn(view, [
      { title: entry.label.replace(/…$/, ""), label: entry.ask.label, initial: entry.ask.initial, accept: "OK", hint: entry.ask.hint },
    ]);
    if (!answers) return;
    answer = answers[0]!;
  }
  const state = view.state;
  switch (entry.kind) {
    case "report":
      await reportIntoNewTab(entry.run(reportInput(state), answer), entry.empty ?? "Nothing to show.");
      return;
    case "insert":
      entry.run(answer);
      view.dispatch(insertAtCarets(state, () => entry.run(answer)));
      return;
    case "lines":
      applyTo(view, lineBlockTransform(state, (lines) => entry.run(lines, answer)));
      return;
    case "text":
      applyTo(view, textTransform(state, (text) => entry.run(text, answer)));
      return;
  }
}
