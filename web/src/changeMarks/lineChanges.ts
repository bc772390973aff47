// Line-change marks: the document against its last saved text (unsaved
// changes) and against the text before the last save (what that save changed).

import { Change, Chunk } from "@codemirror/merge";
import { StateEffect, StateField, type ChangeSet, type EditorState, type Extension, type Text } from "@codemirror/state";
import { EditorView, gutter } from "@codemirror/view";
import { buildChunks, chunkReversal, updateChunks } from "../compare/diff";
import { marksSwitched } from "./gitMarks";
import { TitledMarker } from "./marker";

export const lineChangeLimits = { scanLimit: 500, timeout: 35 };

/** Edits touching more characters than this are marked by whole differing lines, without a diff. */
export const coarseEditSize = 1 << 20;

function editSize(changes: ChangeSet): number {
  let size = 0;
  changes.iterChangedRanges((fromA, toA, fromB, toB) => (size += toA - fromA + toB - fromB));
  return size;
}

/** Where line `k` (0-based) of a text starts; one past the end after its last line. */
const lineStart = (text: Text, k: number): number => (k < text.lines ? text.line(k + 1).from : text.length + 1);

/** One chunk over the lines between the texts' common first and last lines; none for equal texts. */
export function coarseChunks(base: Text, doc: Text): readonly Chunk[] {
  if (base.eq(doc)) return [];
  let head = 0;
  const a = base.iterLines();
  const b = doc.iterLines();
  for (;;) {
    const x = a.next();
    const y = b.next();
    if (x.done || y.done || x.value !== y.value) break;
    head++;
  }
  let tail = 0;
  while (tail < base.lines - head && tail < doc.lines - head && base.line(base.lines - tail).text === doc.line(doc.lines - tail).text) tail++;
  const fromA = lineStart(base, head);
  const toA = lineStart(base, base.lines - tail);
  const fromB = lineStart(doc, head);
  const toB = lineStart(doc, doc.lines - tail);
  const inner = new Change(0, Math.min(toA, base.length) - Math.min(fromA, base.length), 0, Math.min(toB, doc.length) - Math.min(fromB, doc.length));
  return [new Chunk([inner], fromA, toA, fromB, toB, false)];
}

function chunksAfter(chunks: readonly Chunk[], base: Text, doc: Text, changes: ChangeSet): readonly Chunk[] {
  if (editSize(changes) > coarseEditSize) return coarseChunks(base, doc);
  return updateChunks(chunks, base, doc, changes, lineChangeLimits);
}

interface Range {
  from: number;
  to: number;
}

interface LineChangeState {
  clean: Text;
  previous: Text | null;
  unsaved: readonly Chunk[];
  saved: readonly Chunk[];
}

/** The text of a save: the previous clean text becomes the old one. */
export const setCleanText = StateEffect.define<Text>();
/** Starts the state again from a clean text, with no marks of a last save. */
export const resetCleanText = StateEffect.define<Text>();

export const lineChangeField = StateField.define<LineChangeState>({
  create: (state) => ({ clean: state.doc, previous: null, unsaved: [], saved: [] }),
  update(value, tr) {
    let next = value;
    if (tr.docChanged) {
      next = {
        ...next,
        unsaved: chunksAfter(next.unsaved, next.clean, tr.state.doc, tr.changes),
        saved: next.previous ? chunksAfter(next.saved, next.previous, tr.state.doc, tr.changes) : [],
      };
    }
    for (const effect of tr.effects) {
      if (effect.is(resetCleanText)) {
        next = { clean: effect.value, previous: null, unsaved: buildChunks(effect.value, tr.state.doc, lineChangeLimits), saved: [] };
        continue;
      }
      if (!effect.is(setCleanText)) continue;
      const clean = effect.value;
      if (clean.eq(next.clean) && !tr.docChanged) continue;
      const previous = next.clean;
      next = {
        clean,
        previous,
        unsaved: buildChunks(clean, tr.state.doc, lineChangeLimits),
        saved: buildChunks(previous, tr.state.doc, lineChangeLimits),
      };
    }
    return next;
  },
});

/** A chunk's marked range: its own for text it inserts or changes, the whole line for a deletion. */
function ranges(chunks: readonly Chunk[], doc: Text): Range[] {
  return chunks.map((chunk) => {
    const from = Math.min(chunk.fromB, doc.length);
    if (chunk.fromB === chunk.toB) {
      const line = doc.lineAt(from);
      return { from: line.from, to: line.to };
    }
    return { from, to: Math.min(chunk.toB, doc.length) };
  });
}

const inRanges = (list: readonly Range[], at: number) => list.some((r) => at >= r.from && (at < r.to || (r.from === r.to && at === r.from)));

const unsavedMarker = new TitledMarker("cm-change-unsaved", "Unsaved line change");
const savedMarker = new TitledMarker("cm-change-saved", "Line changed in last save");

export function lineChangeMarks(shown: () => boolean): Extension {
  return [
    lineChangeField,
    gutter({
      class: "cm-change-gutter",
      lineMarker(view, line) {
        if (!shown()) return null;
        const value = view.state.field(lineChangeField);
        const doc = view.state.doc;
        if (inRanges(ranges(value.unsaved, doc), line.from)) return unsavedMarker;
        if (inRanges(ranges(value.saved, doc), line.from)) return savedMarker;
        return null;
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
