// Git change marks: the document against the file's committed version, as a
// gutter of added, changed and deleted lines, kept up to date on every edit.

import type { Chunk } from "@codemirror/merge";
import { StateEffect, StateField, Text, type EditorState, type Extension } from "@codemirror/state";
import { EditorView, gutter } from "@codemirror/view";
import { withLineFeeds } from "../compare/diff";
import { LazyChunks, lastAtOrBefore, type ChunkRules } from "./chunks";
import { TitledMarker } from "./marker";

const rules: ChunkRules = { scanLimit: 500, timeout: 50, coarseLargeEdits: false };

export type ChangeKind = "added" | "modified" | "deleted";

export interface LineChange {
  kind: ChangeKind;
  fromLine: number;
  toLine: number;
}

/** The base and the changes against it, worked out when the gutter or a command asks. */
class GitState {
  private known: readonly LineChange[] | null = null;

  constructor(
    readonly base: Text | null,
    readonly diff: LazyChunks | null,
    private readonly doc: Text | null,
  ) {}

  get changes(): readonly LineChange[] {
    if (!this.diff || !this.doc) return [];
    this.known ??= lineChanges(this.diff.chunks(this.doc), this.doc);
    return this.known;
  }
}

const noBase = new GitState(null, null, null);

export const setGitBase = StateEffect.define<Text | null>();
/** The marks were switched on or off: the gutters ask their markers again. */
export const marksSwitched = StateEffect.define<null>();

/** A change per chunk, from the line of its start to the line of its last character. */
export function lineChanges(chunks: readonly Chunk[], doc: Text): LineChange[] {
  return chunks.map((chunk) => {
    const from = Math.min(chunk.fromB, doc.length);
    if (chunk.fromB === chunk.toB) {
      const line = doc.lineAt(from).number;
      return { kind: "deleted", fromLine: line, toLine: line };
    }
    const last = Math.min(Math.max(chunk.fromB, chunk.toB - 1), doc.length);
    return { kind: chunk.fromA === chunk.toA ? "added" : "modified", fromLine: doc.lineAt(from).number, toLine: doc.lineAt(last).number };
  });
}

const stateFor = (base: Text | null, doc: Text): GitState => (base ? new GitState(base, LazyChunks.between(base, doc, rules), doc) : noBase);

export const gitField = StateField.define<GitState>({
  create: () => noBase,
  update(value, tr) {
    for (const effect of tr.effects) {
      if (!effect.is(setGitBase)) continue;
      const base = effect.value;
      if (base === null) return noBase;
      if (value.base && value.base.eq(base) && !tr.docChanged) return value;
      return stateFor(base, tr.state.doc);
    }
    if (!tr.docChanged || !value.diff) return value;
    return new GitState(value.base, value.diff.after(tr.changes, tr.state.doc), tr.state.doc);
  },
});

/** The change covering `line`: the last one starting at or before it, or one of the two before that. */
export function changeAtLine(changes: readonly LineChange[], line: number): LineChange | undefined {
  const found = lastAtOrBefore(changes, line, (c) => c.fromLine);
  for (let i = found; i >= 0 && i >= found - 2; i--) if (line <= changes[i]!.toLine) return changes[i];
  return undefined;
}

const titles: Record<ChangeKind, string> = {
  added: "Line added since the last commit",
  modified: "Line changed since the last commit",
  deleted: "Lines deleted here since the last commit",
};

const markers: Record<ChangeKind, TitledMarker> = {
  added: new TitledMarker("cm-git-added", titles.added),
  modified: new TitledMarker("cm-git-modified", titles.modified),
  deleted: new TitledMarker("cm-git-deleted", titles.deleted),
};

export function gitMarks(enabled: () => boolean): Extension {
  return [
    gitField,
    gutter({
      class: "cm-git-gutter",
      lineMarker(view, line) {
        if (!enabled()) return null;
        const changes = view.state.field(gitField).changes;
        const found = changeAtLine(changes, view.state.doc.lineAt(line.from).number);
        return found ? markers[found.kind] : null;
      },
      lineMarkerChange: (update) =>
        update.docChanged || update.transactions.some((tr) => tr.reconfigured || tr.effects.some((e) => e.is(setGitBase) || e.is(marksSwitched))),
    }),
  ];
}

export const baseText = (text: string): Text => Text.of(withLineFeeds(text).split("\n"));

/** The distinct first lines of the changes. */
export const changeLines = (state: EditorState): number[] => [...new Set(state.field(gitField, false)?.changes.map((c) => c.fromLine) ?? [])];

export const hasGitBase = (state: EditorState | null | undefined): boolean => !!state?.field(gitField, false)?.base;

export function goToLine(view: EditorView, line: number): void {
  const at = view.state.doc.line(line).from;
  view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: "center" }) });
  view.focus();
}
