// The matching-line commands: setting and clearing the line filter, Filter
// lines… into a new tab, copying matching lines or text, and deleting the
// lines the filter and folds hide.

import { EditorSelection, type EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { effectiveSearch } from "../bookmarks/matching";
import { contributions } from "../contributions";
import { promptDialog, showMessage, type PopupEntry } from "../frame/api";
import { writeClipboard } from "../documents/clipboards";
import { activeView, buildEffective, openPanelWith, scopeRanges } from "../search/find";
import { searchSettings } from "../search/options";
import { invalidSearchText, ScopedSearch, type EffectiveQuery } from "../search/query";
import { SearchQuery, getSearchQuery } from "@codemirror/search";
import { foldAccess } from "../tabs/points";
import * as ops from "../tabs/operations";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { grouped } from "../text/numbers";
import { dispatchFilter, filterOf, matchingLines, setLineFilter, type FilterQuery } from "./filter";
import { deletionRanges, filterTextLines, foldRun, hiddenLineCount, mergeRuns, type FilterMode, type Run } from "./runs";

export const exportLimit = 16 * 1024 * 1024;
export const itemLimit = 200_000;

function filterQuery(effective: EffectiveQuery, mode: FilterMode, ranges?: readonly { from: number; to: number }[]): FilterQuery {
  const columns = searchSettings().columns;
  return { mode, search: (state) => ScopedSearch.create(state, effective, columns, ranges && ranges.every((r) => r.to <= state.doc.length) ? ranges : undefined) };
}

/** Sets a filter in the view (and the other pane); the caret leaves a hidden run. */
export function applyFilter(view: EditorView, query: FilterQuery): void {
  dispatchFilter(view, query);
  for (const pane of win.panes) if (pane !== view) dispatchFilter(pane, query);
  const filter = filterOf(view.state)!;
  if (filter.visible === 0) {
    showMessage("No lines are visible. Clear the line filter to see the document.");
    return;
  }
  const doc = view.state.doc;
  const caretLine = doc.lineAt(view.state.selection.main.head).number;
  const inside = filter.runs.find((r) => caretLine >= r.first && caretLine <= r.last);
  if (inside) {
    const first = filter.runs[0]!;
    const target = first.first === 1 ? doc.line(Math.min(doc.lines, first.last + 1)).from : 0;
    view.dispatch({ selection: EditorSelection.cursor(target), scrollIntoView: true });
  }
  showMessage("Line filter applied. Clear it to edit the document.");
}

/** Clears the filter of every pane of the state's tab. */
export function clearFilter(view: EditorView | null = focusedView(), message = true): void {
  for (const pane of win.panes.length ? win.panes : view ? [view] : []) if (filterOf(pane.state)) dispatchFilter(pane, null);
  const tab = ops.tabQueries.active();
  if (tab?.state && filterOf(tab.state)) tab.state = tab.state.update({ effects: setLineFilter.of(null) }).state;
  if (message) showMessage("Line filter cleared.");
}

export const filterActive = () => {
  const view = focusedView();
  return !!view && !!filterOf(view.state);
};

/** Search › Line filter: the effective query with the column range. */
export async function filterMatching(mode: FilterMode): Promise<void> {
  const view = activeView();
  const query = getSearchQuery(view.state);
  if (!query.valid) {
    openPanelWith(view, invalidSearchText);
    return;
  }
  let effective: EffectiveQuery;
  try {
    effective = await buildEffective(view, query, false);
  } catch (error) {
    openPanelWith(view, typeof error === "string" ? error : invalidSearchText);
    return;
  }
  applyFilter(view, filterQuery(effective, mode));
}

/** The Find panel's Filter lines menu: the scoped query ("tabs" counts as "document"). */
async function filterScoped(view: EditorView, mode: FilterMode): Promise<void> {
  const query = getSearchQuery(view.state);
  if (!query.valid) {
    openPanelWith(view, invalidSearchText);
    return;
  }
  const effective = await buildEffective(view, query, false);
  const scope = searchSettings().scope === "selected" ? "selected" : "document";
  applyFilter(view, filterQuery(effective, mode, scopeRanges(view.state, scope)));
}

export function panelFilterMenu(view: EditorView): PopupEntry[] {
  return [
    { label: "Show only matching lines", action: () => filterScoped(view, "show") },
    { label: "Hide matching lines", action: () => filterScoped(view, "hide") },
    { label: "Clear line filter", action: () => clearFilter(view), enabled: () => !!filterOf(view.state) },
  ];
}

/** "Filter on selection": the lines holding the selected text (literal, with the panel's Match case). */
export function filterOnSelection(): void {
  const view = activeView();
  const main = view.state.selection.main;
  if (main.empty) throw "Select the text you want to filter on.";
  const search = new SearchQuery({ search: view.state.sliceDoc(main.from, main.to), caseSensitive: getSearchQuery(view.state).caseSensitive, literal: true });
  const effective: EffectiveQuery = { query: search, pieces: undefined, replacement: "" };
  applyFilter(view, { mode: "show", search: (state) => ScopedSearch.create(state, effective, undefined) });
}

/** A jump into a hidden run clears the filter first. */
export function revealRange(from: number, to: number): void {
  const view = focusedView();
  if (!view || !filterOf(view.state)) return;
  const filter = filterOf(view.state)!;
  const first = view.state.doc.lineAt(Math.min(from, view.state.doc.length)).number;
  const last = view.state.doc.lineAt(Math.min(to, view.state.doc.length)).number;
  if (filter.runs.some((r) => r.first <= last && r.last >= first)) clearFilter(view, false);
}

// Filter lines… into a new tab

export const compileError = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function filterLinesToNewTab(): Promise<void> {
  const view = activeView();
  const pattern = await promptDialog({ title: "Filter lines to a new tab", label: "Regular expression", accept: "Filter" });
  if (pattern === undefined) return;
  let lines: string[];
  try {
    lines = filterTextLines(view.state.doc.toString(), pattern);
  } catch (error) {
    throw compileError(error);
  }
  await openInNewTab(lines.join("\n"));
  showMessage(`${grouped(lines.length)} matching line(s) copied to a new document.`);
}

export async function openInNewTab(text: string): Promise<void> {
  await ops.newDocument();
  const target = focusedView();
  target?.dispatch({ changes: { from: 0, insert: text } });
}

// Copying

const tooLargeText = "The search output is too large to copy. Narrow the search first.";

export async function copyMatching(kind: "lines" | "text"): Promise<void> {
  const view = activeView();
  const search = await effectiveSearch(view);
  if (!search) return;
  const state = search.state;
  const eol = ops.tabQueries.active()?.eol ?? "\n";
  const items: string[] = [];
  let size = 0;
  const over = () => items.length > itemLimit || size > exportLimit;
  if (kind === "lines") {
    for (const n of matchingLines(search)) {
      const text = state.doc.line(n).text;
      items.push(text);
      size += text.length + eol.length;
      if (over()) throw tooLargeText;
    }
  } else {
    let stop = false;
    search.visit(0, state.doc.length, (m) => {
      if (stop || m.from === m.to) return;
      const text = state.sliceDoc(m.from, m.to).replace(/\n/g, eol);
      items.push(text);
      size += text.length + eol.length;
      stop = over();
    });
    if (stop) throw tooLargeText;
  }
  if (items.length === 0) throw kind === "lines" ? "No matching lines." : "No nonempty search matches to copy.";
  await writeClipboard(items.join(eol));
  showMessage(kind === "lines" ? `Copied ${grouped(items.length)} matching line(s).` : `Copied ${items.length === 1 ? "1 match" : `${grouped(items.length)} matches`}.`);
}

// Delete hidden lines

/** The lines hidden by the filter and by folds, merged. */
export function hiddenLines(state: EditorState): Run[] {
  const runs: Run[] = [...(filterOf(state)?.runs ?? [])];
  for (const fold of contributions.last(foldAccess)?.folds(state) ?? []) {
    const run = foldRun(state.doc, fold);
    if (run) runs.push(run);
  }
  return mergeRuns(runs);
}

export const canDeleteHidden = () => {
  const view = focusedView();
  return !!view && !win.active?.readOnly && (!!filterOf(view.state) || (contributions.last(foldAccess)?.folds(view.state).length ?? 0) > 0);
};

export function deleteHiddenLines(): void {
  const view = activeView();
  const runs = hiddenLines(view.state);
  if (runs.length === 0) throw "There are no hidden lines to delete.";
  const n = hiddenLineCount(runs);
  const changes = deletionRanges(view.state.doc, runs);
  clearFilter(view, false);
  const access = contributions.last(foldAccess);
  const unfold = access?.unfoldEffects?.(access.folds(view.state)) ?? [];
  view.dispatch({ changes, effects: unfold, userEvent: "delete.hiddenLines" });
  showMessage(n === 1 ? "Deleted 1 hidden line." : `Deleted ${grouped(n)} hidden lines.`);
}

