// Find next and previous in the document, the search selection or every open
// text tab; counting, Select all and occurrence highlights. Each command
// reads the query of the focused view and runs through the engine.

import { getSearchQuery, openSearchPanel, SearchQuery, searchPanelOpen, closeSearchPanel, setSearchQuery } from "@codemirror/search";
import { EditorSelection, type EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { showMessage } from "../frame/api";
import { readClipboard } from "../documents/clipboards";
import * as ops from "../tabs/operations";
import { focusedView } from "../tabs/render";
import { hasEditableText, type Tab } from "../tabs/tab";
import { grouped } from "../text/numbers";
import { clipboardForMarkers, pageBreakCharacter } from "./dialects";
import type { Found, SearchRange } from "./engine";
import { searchFlag, searchSettings, type Scope } from "./options";
import { macroPlaying, pageBreakCode, quickFind, searchBookmarks, searching, searchStepRecorded } from "./points";
import {
  effectiveQuery,
  invalidSearchText,
  queryNeedsClipboard,
  ScopedSearch,
  searchMove,
  searchSelection,
  stockQueryApplies,
  type EffectiveQuery,
} from "./query";

export const noDocumentText = "Open a text document first.";
export const changedText = "The search changed. Try again.";
export const clipboardChangedText = "The search changed while reading the clipboard.";
export const noSearchSelectionText = "Select text and choose the Selected text scope.";

export const matchCount = (n: number) => (n === 1 ? "1 match" : `${grouped(n)} matches`);

/** The panel's match-count label of a view, when its panel is shown. */
export function countLabel(view: EditorView): HTMLElement | null {
  return view.dom.querySelector<HTMLElement>(".cm-search .find-count");
}

export function setCountLabel(view: EditorView, text: string): void {
  const label = countLabel(view);
  if (label) label.textContent = text;
}

/** Clears every panel's count label of the window. */
export function clearCountLabels(): void {
  for (const label of document.querySelectorAll<HTMLElement>(".cm-search .find-count")) label.textContent = "";
}

export function activeView(): EditorView {
  const view = focusedView();
  if (!view) throw noDocumentText;
  return view;
}

export const currentPageBreak = () => pageBreakCharacter(contributions.last(pageBreakCode)?.() ?? undefined);

/** The clipboard text that markers may stand for (read only when the query needs it). */
async function markerClipboard(view: EditorView, query: SearchQuery, replacing: boolean): Promise<string | undefined> {
  if (!queryNeedsClipboard(query, replacing)) return undefined;
  const before = { doc: view.state.doc, selection: view.state.selection, settings: JSON.stringify(searchSettings()) };
  let text: string | null;
  try {
    text = await readClipboard();
  } catch {
    text = null;
  }
  const now = focusedView();
  if (
    now !== view ||
    !getSearchQuery(view.state).eq(query) ||
    view.state.doc !== before.doc ||
    !view.state.selection.eq(before.selection) ||
    JSON.stringify(searchSettings()) !== before.settings
  ) {
    throw clipboardChangedText;
  }
  return clipboardForMarkers(text);
}

/** The effective query of a view's query; the clipboard is read first when markers need it. */
export async function buildEffective(view: EditorView, query: SearchQuery, replacing: boolean): Promise<EffectiveQuery> {
  if (!query.valid) throw invalidSearchText;
  const clipboard = await markerClipboard(view, query, replacing);
  return effectiveQuery(query, replacing, clipboard, currentPageBreak());
}

/** A scoped search over a state; `ranges` for the selected-text scope. */
export function scoped(state: EditorState, effective: EffectiveQuery, ranges?: readonly SearchRange[]): ScopedSearch {
  const search = ScopedSearch.create(state, effective, searchSettings().columns, ranges);
  if (!search) throw invalidSearchText;
  return search;
}

/** The search-selection ranges of the selected-text scope, or the error when none remain. */
export function scopeRanges(state: EditorState, scope: Scope): readonly SearchRange[] | undefined {
  if (scope !== "selected") return undefined;
  const ranges = state.field(searchSelection, false);
  if (!ranges || ranges.length === 0) throw noSearchSelectionText;
  return ranges;
}

/** Opens the panel in a view and shows a sentence (an invalid query's or a failure's). */
export function openPanelWith(view: EditorView, text: string): void {
  if (!searchPanelOpen(view.state)) openSearchPanel(view);
  showMessage(text);
}

/** The text tabs of a search over open tabs, in tab order (the active one with its live state). */
function textTabs(): { tab: Tab; state: EditorState }[] {
  const active = ops.tabQueries.active();
  const view = focusedView();
  return ops.tabQueries
    .tabs()
    .filter((t) => t.state && !t.hex)
    .map((tab) => ({ tab, state: tab === active && view ? view.state : tab.state! }));
}

// The empty-match memo: a find that selected an empty match skips it next time.
let emptyMemo: { tab: Tab; doc: EditorState["doc"]; at: number; query: SearchQuery } | undefined;

export function forgetEmptyMatch(): void {
  emptyMemo = undefined;
}

function skippedEmpty(tab: Tab, state: EditorState, query: SearchQuery): number | undefined {
  const m = emptyMemo;
  return m && m.tab === tab && m.doc === state.doc && m.query.eq(query) ? m.at : undefined;
}

/** Selecting a match; the selection memory leaves this alone. */
let moving = false;
export const searchIsMoving = () => moving;

export async function selectRange(anchor: number, head: number, origin?: number): Promise<void> {
  moving = true;
  try {
    await ops.goTo(anchor, origin, head);
  } finally {
    moving = false;
  }
}

export interface FindOptions {
  extend?: boolean;
  /** A menu or key command (the selected-text option applies). */
  repeat?: boolean;
  /** A scope other than the chosen one (the toolbar box searches the document). */
  scope?: Scope;
}

function panelHasFocus(view: EditorView): boolean {
  const panel = view.dom.querySelector(".cm-search");
  return !!panel && panel.contains(document.activeElement);
}

function focusPanelField(view: EditorView): void {
  const field = view.dom.querySelector<HTMLInputElement>(".cm-search input[name=search]");
  field?.focus();
}

/** Find next (1) or previous (-1). */
export async function findStep(direction: 1 | -1, options: FindOptions = {}): Promise<void> {
  const view = activeView();
  const tab = ops.tabQueries.active()!;
  const typed = getSearchQuery(view.state);
  let query = typed;
  const main = view.state.selection.main;
  const playing = contributions.any(macroPlaying);
  let selectedQuery = false;
  if (options.repeat && !playing && searchFlag("nextUsesSelection") && !query.regexp && !main.empty) {
    query = new SearchQuery({ search: view.state.sliceDoc(main.from, main.to), caseSensitive: query.caseSensitive, wholeWord: query.wholeWord, literal: true });
    selectedQuery = true;
  }
  if (!query.valid) {
    openPanelWith(view, invalidSearchText);
    return;
  }
  const s = searchSettings();
  const chosen = options.scope ?? s.scope;
  const scope: Scope = options.extend && chosen === "tabs" ? "document" : chosen;
  const simple =
    !options.extend &&
    !selectedQuery &&
    scope === "document" &&
    stockQueryApplies(query) &&
    s.flags.wrap &&
    !s.flags.bookmarkBeforeFind &&
    !s.flags.closeAfterFind &&
    !s.flags.focusEditorAfterFind &&
    !s.flags.bookmarkMatches;
  const hadPanelFocus = panelHasFocus(view);
  const effective = await buildEffective(view, query, false);
  if (focusedView() !== view || !getSearchQuery(view.state).eq(typed)) throw changedText;
  const state = view.state;
  const ranges = scopeRanges(state, scope);
  const active = scoped(state, effective, ranges);
  contributions.notify(searchStepRecorded, direction > 0 ? "Find next" : "Find previous", query);

  // Start position.
  let start: number;
  if (options.extend) start = main.head;
  else if (ranges && sameRanges(state, ranges)) start = direction > 0 ? ranges[0]!.from : ranges[ranges.length - 1]!.to;
  else start = direction > 0 ? main.to : main.from;
  const skip = options.extend ? start : skippedEmpty(tab, state, query);
  const skipAt = skip === start ? start : undefined;

  let found: Found | null = direction > 0 ? active.next(start, skipAt) : active.previous(start, skipAt);
  let foundTab = tab;
  let foundState = state;
  let wrapped = false;
  if (!found && scope === "tabs") {
    const list = textTabs();
    const index = list.findIndex((t) => t.tab === tab);
    for (let step = 1; step < list.length && !found; step++) {
      let i = index + direction * step;
      if (i < 0 || i >= list.length) {
        if (!s.flags.wrap) break;
        i = (i + list.length) % list.length;
      }
      const other = list[i]!;
      const search = scoped(other.state, effective);
      found = direction > 0 ? search.next(0) : search.previous(other.state.doc.length);
      if (found) {
        foundTab = other.tab;
        foundState = other.state;
        wrapped = direction > 0 ? i < index : i > index;
      }
    }
  }
  if (!found && s.flags.wrap) {
    found = direction > 0 ? active.next(0, skipAt === 0 ? 0 : undefined) : active.previous(state.doc.length, skipAt === state.doc.length ? skipAt : undefined);
    if (found) wrapped = true;
  }
  if (!found) {
    const text = !s.flags.wrap
      ? "No further matches in this direction."
      : scope === "tabs"
        ? "No matches in open text tabs."
        : scope === "selected"
          ? "No matches in the selected text."
          : s.columns
            ? "No matches in the search columns."
            : "No matches in this document.";
    showMessage(text);
    setCountLabel(view, "No matches");
    view.dispatch({ selection: EditorSelection.cursor(main.head), annotations: searchMove.of(true) });
    return;
  }

  const bookmarks = contributions.last(searchBookmarks);
  if (bookmarks && s.flags.bookmarkMatches) {
    for (const t of scope === "tabs" ? textTabs() : [{ tab, state }]) bookmarks.bookmarkMatches(t.tab, scoped(t.state, effective, t.tab === tab ? ranges : undefined));
  }
  if (bookmarks && s.flags.bookmarkBeforeFind) bookmarks.bookmarkLine(tab, state, main.head);

  const panelWasOpen = searchPanelOpen(state);
  if (foundTab !== tab) await ops.activate(foundTab);
  const target = focusedView();
  if (!target) return;
  if (foundTab !== tab && (panelWasOpen || hadPanelFocus)) {
    target.dispatch({ effects: setSearchQuery.of(getSearchQuery(state)) });
    openSearchPanel(target);
  }
  const anchor = options.extend ? main.anchor : found.from;
  const head = options.extend ? (direction > 0 ? found.to : found.from) : found.to;
  await searching(direction > 0 ? "next" : "previous", () => selectRange(anchor, head, main.head));
  emptyMemo = found.from === found.to ? { tab: foundTab, doc: foundState.doc, at: found.from, query } : undefined;
  if (!simple || scope !== "document") showMessage(`Match in ${foundTab.name}${wrapped && !simple ? " · Search wrapped" : ""}`);
  if (s.flags.closeAfterFind) {
    closeSearchPanel(target);
    target.focus();
  } else if (hadPanelFocus && !s.flags.focusEditorAfterFind) {
    focusPanelField(target);
  } else target.focus();
}

function sameRanges(state: EditorState, ranges: readonly SearchRange[]): boolean {
  const sel = state.selection.ranges;
  return sel.length === ranges.length && sel.every((r, i) => r.from === ranges[i]!.from && r.to === ranges[i]!.to);
}

/** Menu Find next and previous: Quick Find's repeat when it is open, else the repeat form. */
export async function menuFindStep(direction: 1 | -1): Promise<void> {
  if (!contributions.any(macroPlaying) && contributions.last(quickFind)?.repeat(direction)) return;
  await findStep(direction, { repeat: true });
}

// Counting

/** Count all: the scoped query's matches in every document of the scope, in the count label. */
export async function countAll(view: EditorView = activeView()): Promise<void> {
  try {
    const query = getSearchQuery(view.state);
    const effective = await buildEffective(view, query, false);
    const scope = searchSettings().scope;
    let n = 0;
    if (scope === "tabs") for (const t of textTabs()) n += scoped(t.state, effective).count();
    else n = scoped(view.state, effective, scopeRanges(view.state, scope)).count();
    setCountLabel(view, matchCount(n));
    contributions.notify(searchStepRecorded, "Count all", query);
  } catch (error) {
    setCountLabel(view, typeof error === "string" ? error : String(error));
  }
}

export type CountKind = "document" | "selection" | "tabs";

/** The menu's Count matches: the effective query with the column range. */
export async function countMatches(kind: CountKind): Promise<void> {
  const view = activeView();
  const query = getSearchQuery(view.state);
  if (!query.valid) {
    openPanelWith(view, invalidSearchText);
    return;
  }
  const effective = await buildEffective(view, query, false);
  if (kind === "tabs") {
    const list = textTabs();
    let n = 0;
    for (const t of list) n += scoped(t.state, effective).count();
    showMessage(`${matchCount(n)} in ${grouped(list.length)} open text tab(s).`);
    return;
  }
  if (kind === "selection") {
    const ranges = view.state.selection.ranges.filter((r) => !r.empty);
    if (ranges.length === 0) throw "Select the text to search.";
    showMessage(`${matchCount(scoped(view.state, effective, ranges).count())} in the selection.`);
    return;
  }
  showMessage(`${matchCount(scoped(view.state, effective).count())} in this document.`);
}

// Selecting all matches

export const selectLimit = 1000;

/** Selects all matches in scope ("selected" or "document"); false when there were none or too many. */
export async function selectAllInScope(view: EditorView = activeView()): Promise<boolean> {
  const query = getSearchQuery(view.state);
  if (!query.valid) {
    openPanelWith(view, invalidSearchText);
    return false;
  }
  const effective = await buildEffective(view, query, false);
  const scope = searchSettings().scope === "selected" ? "selected" : "document";
  const found = scoped(view.state, effective, scopeRanges(view.state, scope)).all(selectLimit);
  contributions.notify(searchStepRecorded, "Select all", query);
  if (!found || found.length === 0) {
    showMessage("No selectable matches, or more than 1,000 matches in scope.");
    return false;
  }
  searching("scoped", () =>
    view.dispatch({
      selection: EditorSelection.create(found.map((m) => EditorSelection.range(m.from, m.to))),
      annotations: searchMove.of(true),
      userEvent: "select.search.matches",
      effects: EditorView.scrollIntoView(found[0]!.from, { y: "center" }),
    }),
  );
  return true;
}

// Occurrence highlights

/** The word at a position, or undefined. */
export function wordAt(state: EditorState, pos: number): { from: number; to: number } | undefined {
  const word = state.wordAt(pos);
  return word && !word.empty ? { from: word.from, to: word.to } : undefined;
}

/** "Select all occurrences": Quick Find's matches, the panel's matches in scope, or every copy of the selected word. */
export async function selectAllOccurrences(): Promise<void> {
  const view = activeView();
  const quick = contributions.last(quickFind)?.selectAll(view);
  if (quick !== undefined) {
    if (!quick) showMessage("No selectable Quick Find matches.");
    return;
  }
  const query = getSearchQuery(view.state);
  if (searchPanelOpen(view.state) && searchFlag("highlightMatches") && query.search) {
    await selectAllInScope(view);
    return;
  }
  let state = view.state;
  let main = state.selection.main;
  if (main.empty) {
    const word = wordAt(state, main.head);
    if (!word) return;
    view.dispatch({ selection: EditorSelection.single(word.from, word.to), annotations: searchMove.of(true) });
    state = view.state;
    main = state.selection.main;
  }
  const text = state.sliceDoc(main.from, main.to);
  const search = ScopedSearch.create(state, { query: new SearchQuery({ search: text, caseSensitive: true, literal: true }), pieces: undefined, replacement: "" }, undefined);
  const found = search?.all(selectLimit);
  if (!found || found.length === 0) return;
  const mainIndex = Math.max(0, found.findIndex((m) => m.from === main.from));
  searching("scoped", () =>
    view.dispatch({
      selection: EditorSelection.create(found.map((m) => EditorSelection.range(m.from, m.to)), mainIndex),
      annotations: searchMove.of(true),
      userEvent: "select.search.matches",
    }),
  );
}

export { hasEditableText };
