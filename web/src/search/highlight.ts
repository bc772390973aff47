// Painting matches: the scoped highlighter that takes the stock one's place
// while a scope, a column range, special markers or a dialect apply, and the
// occurrence highlights of "Highlight all occurrences".

import { getSearchQuery, SearchQuery, searchPanelOpen, setSearchQuery } from "@codemirror/search";
import { RangeSetBuilder, StateEffect, type EditorState, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { searchFlag, searchSettings } from "./options";
import { effectiveQuery, ScopedSearch, searchSelection, stockQueryApplies } from "./query";

/** Asks every view to paint its matches again (after a change of the search settings). */
export const searchRefresh = StateEffect.define<null>();

/** Every editor view of the window. */
export function editorViews(): EditorView[] {
  return [...document.querySelectorAll<HTMLElement>(".cm-editor")].map((dom) => EditorView.findFromDOM(dom)).filter((v): v is EditorView => !!v);
}

export function refreshSearchViews(): void {
  for (const view of editorViews()) view.dispatch({ effects: searchRefresh.of(null) });
}

let markerClipboardText: string | undefined;

/** The clipboard text last read for a marker, which the highlighter reuses. */
export function rememberMarkerClipboard(text: string | undefined): void {
  markerClipboardText = text;
}

/** Whether the program paints the panel's matches (and the stock marks are hidden). */
export function scopedHighlighting(state: EditorState): boolean {
  return searchPanelOpen(state) && (!searchFlag("highlightMatches") || !stockQueryApplies(getSearchQuery(state)));
}

const scopedMark = Decoration.mark({ class: "cm-searchMatch brightquill-scoped-match" });
const scopedSelectedMark = Decoration.mark({ class: "cm-searchMatch cm-searchMatch-selected brightquill-scoped-match" });

export function visibleWindows(view: EditorView, reach: number): { from: number; to: number }[] {
  const out: { from: number; to: number }[] = [];
  const length = view.state.doc.length;
  for (const r of view.visibleRanges) {
    const from = Math.max(0, r.from - reach);
    const to = Math.min(length, r.to + reach);
    const last = out[out.length - 1];
    if (last && from <= last.to) last.to = Math.max(last.to, to);
    else out.push({ from, to });
  }
  return out;
}

function scopedDecorations(view: EditorView): DecorationSet {
  const state = view.state;
  if (!scopedHighlighting(state) || !searchFlag("highlightMatches")) return Decoration.none;
  const query = getSearchQuery(state);
  if (!query.valid) return Decoration.none;
  try {
    const effective = effectiveQuery(query, false, markerClipboardText);
    const ranges = searchSettings().scope === "selected" ? (state.field(searchSelection, false) ?? []) : undefined;
    const search = ScopedSearch.create(state, effective, searchSettings().columns, ranges);
    if (!search) return Decoration.none;
    const builder = new RangeSetBuilder<Decoration>();
    const selection = state.selection.ranges;
    let last = -1;
    for (const window of visibleWindows(view, Math.max(250, query.search.length))) {
      search.visit(window.from, window.to, (m) => {
        if (m.from === m.to || m.from < last) return;
        last = m.to;
        const selected = selection.some((r) => r.from === m.from && r.to === m.to);
        builder.add(m.from, m.to, selected ? scopedSelectedMark : scopedMark);
      });
    }
    return builder.finish();
  } catch {
    return Decoration.none;
  }
}

const needsRepaint = (u: ViewUpdate) =>
  u.docChanged ||
  u.viewportChanged ||
  u.selectionSet ||
  u.transactions.some((tr) => tr.effects.some((e) => e.is(searchRefresh) || e.is(setSearchQuery))) ||
  searchPanelOpen(u.startState) !== searchPanelOpen(u.state);

const scopedHighlighter = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = scopedDecorations(view);
      view.dom.classList.toggle("suppress-unscoped-search", scopedHighlighting(view.state));
    }
    update(u: ViewUpdate) {
      if (!needsRepaint(u)) return;
      this.decorations = scopedDecorations(u.view);
      u.view.dom.classList.toggle("suppress-unscoped-search", scopedHighlighting(u.state));
    }
  },
  { decorations: (p) => p.decorations },
);

// Occurrence highlights

let occurrence: SearchQuery | undefined;

export const occurrenceQuery = () => occurrence;

/** Highlights the text's occurrences in every view, or removes them when they are of the same text. */
export function toggleOccurrences(text: string, wholeWord: boolean): void {
  occurrence = occurrence && occurrence.search === text ? undefined : new SearchQuery({ search: text, caseSensitive: true, literal: true, wholeWord });
  refreshSearchViews();
}

export function clearOccurrences(): void {
  occurrence = undefined;
  refreshSearchViews();
}

const occurrenceMark = Decoration.mark({ class: "brightquill-occurrence-highlight" });

function occurrenceDecorations(view: EditorView): DecorationSet {
  if (!occurrence) return Decoration.none;
  const search = ScopedSearch.create(view.state, { query: occurrence, pieces: undefined, replacement: "" }, undefined);
  if (!search) return Decoration.none;
  const builder = new RangeSetBuilder<Decoration>();
  let last = -1;
  for (const window of visibleWindows(view, occurrence.search.length)) {
    search.visit(window.from, window.to, (m) => {
      if (m.from < last) return;
      last = m.to;
      builder.add(m.from, m.to, occurrenceMark);
    });
  }
  return builder.finish();
}

const occurrenceHighlighter = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = occurrenceDecorations(view);
    }
    update(u: ViewUpdate) {
      if (u.docChanged || u.viewportChanged || u.transactions.some((tr) => tr.effects.some((e) => e.is(searchRefresh)))) {
        this.decorations = occurrenceDecorations(u.view);
      }
    }
  },
  { decorations: (p) => p.decorations },
);

export const highlightExtensions: Extension = [scopedHighlighter, occurrenceHighlighter];
