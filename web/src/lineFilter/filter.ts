// The line filter of an editor state: the hidden runs of the current query
// as block replacements straight from a state field (block decorations
// cannot come from a view plugin), atomic for the caret, and the document
// kept read-only while it is on.

import { EditorState, RangeSetBuilder, StateEffect, StateField, type Extension, type Transaction } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";
import { paneSync } from "../editor/setup";
import type { ScopedSearch } from "../search/query";
import { hiddenRuns, LineCollector, lineStarts, runRange, visibleLines, type FilterMode, type Run } from "./runs";

export interface FilterQuery {
  /** Builds the search again over a new state (after an edit or a tab size change). */
  search(state: EditorState): ScopedSearch | undefined;
  mode: FilterMode;
}

export interface LineFilter {
  query: FilterQuery;
  runs: Run[];
  visible: number;
  decorations: DecorationSet;
}

export const setLineFilter = StateEffect.define<FilterQuery | null>();

export const filteredTypingText = "Line filter applied. Clear it to edit the document.";

/** The matching lines of a search, ascending. */
export function matchingLines(search: ScopedSearch): number[] {
  const collector = new LineCollector(lineStarts(search.state.doc));
  search.visit(0, search.state.doc.length, (m) => collector.add(m.from, m.to));
  return collector.lines;
}

const hiddenBlock = Decoration.replace({ block: true });

export function computeFilter(state: EditorState, query: FilterQuery): LineFilter {
  const search = query.search(state);
  const lines = search ? matchingLines(search) : [];
  const count = state.doc.lines;
  const runs = hiddenRuns(lines, count, query.mode);
  const starts = lineStarts(state.doc);
  const builder = new RangeSetBuilder<Decoration>();
  for (const run of runs) {
    const { from, to } = runRange(state.doc, starts, run);
    builder.add(from, to, hiddenBlock);
  }
  return { query, runs, visible: visibleLines(lines.length, count, query.mode), decorations: builder.finish() };
}

export const lineFilterField = StateField.define<LineFilter | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setLineFilter)) return e.value ? computeFilter(tr.state, e.value) : null;
    if (value && (tr.docChanged || tr.startState.tabSize !== tr.state.tabSize)) return computeFilter(tr.state, value.query);
    return value;
  },
  provide: (f) => [
    EditorView.decorations.from(f, (v) => v?.decorations ?? Decoration.none),
    EditorView.atomicRanges.of((view) => view.state.field(f)?.decorations ?? Decoration.none),
  ],
});

export const filterOf = (state: EditorState): LineFilter | null => state.field(lineFilterField, false) ?? null;

// The view patches its height map once for each range where the block
// replacements changed, which for many runs over a long document costs far
// more than building the map afresh. One transaction that covers the whole
// text first makes the filter's own transaction a single changed range: one
// pass over the runs. The cover is never drawn (both run before a frame).
const coverText = StateEffect.define<boolean>();
const coverMark = Decoration.replace({});

const coverField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(coverText)) return e.value ? Decoration.set(coverMark.range(0, tr.state.doc.length)) : Decoration.none;
    return value.map(tr.changes);
  },
  provide: (f) => EditorView.decorations.from(f),
});

/** Sets (or, with null, clears) the filter of a view, keeping the view's scroll position on the text. */
export function dispatchFilter(view: EditorView, query: FilterQuery | null): void {
  const scroll = view.scrollSnapshot();
  view.dispatch({ effects: coverText.of(true) });
  view.dispatch({ effects: [setLineFilter.of(query), coverText.of(false), scroll] });
}

const refuseFilteredChanges = EditorState.changeFilter.of((tr: Transaction) => !filterOf(tr.startState) || tr.annotation(paneSync) === true);

export function filterExtensions(report: (text: string) => void): Extension {
  const refused = (view: EditorView, event: Event) => {
    if (!filterOf(view.state)) return false;
    event.preventDefault();
    report(filteredTypingText);
    return true;
  };
  return [
    lineFilterField,
    coverField,
    refuseFilteredChanges,
    EditorView.domEventHandlers({ beforeinput: (e, v) => refused(v, e), paste: (e, v) => refused(v, e), cut: (e, v) => refused(v, e), drop: (e, v) => refused(v, e) }),
  ];
}
