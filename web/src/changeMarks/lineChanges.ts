// Line-change marks: the document against its last saved text (unsaved
// changes) and against the text before the last save (what that save changed).

import type { Chunk } from "@codemirror/merge";
import { StateEffect, StateField, type EditorState, type Extension, type Text } from "@codemirror/state";
import { EditorView, gutter } from "@codemirror/view";
import { buildChunks, chunkReversal } from "../compare/diff";
import { LazyChunks, type ChunkRules } from "./chunks";
import { marksSwitched } from "./gitMarks";
import { TitledMarker } from "./marker";

export const lineChangeLimits = { scanLimit: 500, timeout: 35 };
const rules: ChunkRules = { ...lineChangeLimits, coarseLargeEdits: true };

/** The clean texts and the chunks against them; the chunks are worked out when asked. */
class LineChangeState {
  constructor(
    readonly clean: Text,
    readonly previous: Text | null,
    readonly unsavedDiff: LazyChunks,
    readonly savedDiff: LazyChunks | null,
    readonly doc: Text,
  ) {}

  /** The chunks from the clean text to the document. */
  get unsaved(): readonly Chunk[] {
    return this.unsavedDiff.chunks(this.doc);
  }

  /** The chunks from the text before the last save to the document. */
  get saved(): readonly Chunk[] {
    return this.savedDiff?.chunks(this.doc) ?? [];
  }

  marks(at: number): "unsaved" | "saved" | null {
    if (this.unsavedDiff.marks(at, this.doc)) return "unsaved";
    return this.savedDiff?.marks(at, this.doc) ? "saved" : null;
  }
}

/** The text of a save: the previous clean text becomes the old one. */
export const setCleanText = StateEffect.define<Text>();
/** Starts the state again from a clean text, with no marks of a last save. */
export const resetCleanText = StateEffect.define<Text>();

export const lineChangeField = StateField.define<LineChangeState>({
  create: (state) => new LineChangeState(state.doc, null, LazyChunks.empty(state.doc, rules), null, state.doc),
  update(value, tr) {
    let next = value;
    if (tr.docChanged) {
      const doc = tr.state.doc;
      next = new LineChangeState(next.clean, next.previous, next.unsavedDiff.after(tr.changes, doc), next.savedDiff?.after(tr.changes, doc) ?? null, doc);
    }
    for (const effect of tr.effects) {
      if (effect.is(resetCleanText)) {
        // The same clean text keeps the unsaved chunks as the edits left them.
        const kept = effect.value.eq(next.clean) ? next.unsavedDiff : LazyChunks.between(effect.value, tr.state.doc, rules);
        next = new LineChangeState(effect.value, null, kept, null, tr.state.doc);
        continue;
      }
      if (!effect.is(setCleanText)) continue;
      const clean = effect.value;
      if (clean.eq(next.clean) && !tr.docChanged) continue;
      const previous = next.clean;
      const doc = tr.state.doc;
      next = new LineChangeState(clean, previous, LazyChunks.between(clean, doc, rules), LazyChunks.between(previous, doc, rules), doc);
    }
    return next;
  },
});

const unsavedMarker = new TitledMarker("cm-change-unsaved", "Unsaved line change");
const savedMarker = new TitledMarker("cm-change-saved", "Line changed in last save");

export function lineChangeMarks(shown: () => boolean): Extension {
  return [
    lineChangeField,
    gutter({
      class: "cm-change-gutter",
      lineMarker(view, line) {
        if (!shown()) return null;
        const marked = view.state.field(lineChangeField).marks(line.from);
        return marked === "unsaved" ? unsavedMarker : marked === "saved" ? savedMarker : null;
      },
      lineMarkerChange: (update) =>
        update.docChanged || update.transactions.some((tr) => tr.reconfigured || tr.effects.some((e) => e.is(setCleanText) || e.is(resetCleanText) || e.is(marksSwitched))),
    }),
  ];
}

/** The chunks from the tab's clean text to the document. */
export function unsavedChunks(state: EditorState, clean: Text): readonly Chunk[] {
  const value = state.field(lineChangeField, false);
  if (value && value.clean.eq(clean)) return value.unsaved;
  return buildChunks(clean, state.doc, lineChangeLimits);
}

export const noUnsavedText = "No unsaved text changes.";

/** Moves to the next or previous unsaved change; answers the status text. */
export function stepUnsaved(view: EditorView, clean: Text, forward: boolean): string {
  const chunks = unsavedChunks(view.state, clean);
  if (chunks.length === 0) throw noUnsavedText;
  const doc = view.state.doc;
  const starts = chunks.map((c) => Math.min(c.fromB, doc.length));
  const line = doc.lineAt(view.state.selection.main.head);
  let index = -1;
  starts.forEach((start, i) => {
    if (forward ? index < 0 && start > line.to : start < line.from) index = i;
  });
  if (index < 0) index = forward ? 0 : starts.length - 1;
  view.dispatch({
    selection: { anchor: starts[index]! },
    effects: EditorView.scrollIntoView(starts[index]!, { y: "center" }),
    userEvent: "select.navigation",
  });
  return `Unsaved change ${index + 1} of ${chunks.length}`;
}

/** Puts the clean text back over the unsaved change at the caret. */
export function revertAtCaret(view: EditorView, clean: Text): void {
  const chunks = unsavedChunks(view.state, clean);
  const doc = view.state.doc;
  const line = doc.lineAt(view.state.selection.main.head);
  const chunk = chunks.find((c) => {
    const start = Math.min(c.fromB, doc.length);
    return start <= line.to && (Math.min(c.toB, doc.length) > line.from || start === line.from);
  });
  if (!chunk) throw "Place the caret in an unsaved change first.";
  view.dispatch({ changes: chunkReversal(chunk, clean, doc), userEvent: "input.revert" });
}
