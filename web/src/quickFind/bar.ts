// The Quick Find bar over the editor: it searches while the user types from
// where it was opened, paints the matches in sight, counts them in slices
// and hands its search to F3 or the Find panel.

import { closeSearchPanel, getSearchQuery, openSearchPanel, SearchQuery, searchPanelOpen, setSearchQuery } from "@codemirror/search";
import { EditorSelection, RangeSetBuilder, StateEffect, StateField, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { contributions } from "../contributions";
import { el, showMessage } from "../frame/api";
import { readClipboard } from "../documents/clipboards";
import { settings } from "../settings/store";
import { editorText, needsClipboard, onlyText, resolveTokens, tokenize, clipboardForMarkers } from "../search/dialects";
import { Searcher, type EngineQuery } from "../search/engine";
import { selectAllOccurrences } from "../search/find";
import { visibleWindows } from "../search/highlight";
import { searchFlag, searchSettings, setSearchFlag } from "../search/options";
import { searching } from "../search/points";
import { quickFindMove, searchMove } from "../search/query";
import { listPicker, rangeRevealed } from "../tabs/points";
import * as ops from "../tabs/operations";
import { focusedView } from "../tabs/render";
import {
  committedQuery,
  countText,
  historyEntry,
  historyLimit,
  plainCommit,
  quickStep,
  SlicedCounter,
  statusText,
  suggestions,
  withHistoryEntry,
  type CommitQuery,
  type QuickFlags,
  type StatusEnd,
} from "./model";

const historyKey = "quick-find-history";

export const readQuickHistory = (): string[] => settings().jsonList(historyKey, historyEntry, historyLimit);

function addQuickHistory(text: string): void {
  try {
    settings().setJson(historyKey, withHistoryEntry(readQuickHistory(), text));
  } catch {
    // a storage failure keeps the old history
  }
}

// The highlight: a per-view query painted in the visible ranges.

const setQuickQuery = StateEffect.define<EngineQuery | null>();

const quickQuery = StateField.define<EngineQuery | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setQuickQuery)) return e.value;
    return value;
  },
});

const quickMark = Decoration.mark({ class: "brightquill-quick-match" });

function quickDecorations(view: EditorView): DecorationSet {
  const query = view.state.field(quickQuery, false);
  if (!query) return Decoration.none;
  const searcher = Searcher.create(view.state, query);
  if (!searcher) return Decoration.none;
  const builder = new RangeSetBuilder<Decoration>();
  let last = -1;
  for (const w of visibleWindows(view, Math.max(250, query.search.length))) {
    searcher.scan(w.from, w.to, (m) => {
      if (m.from === m.to || m.from < last) return;
      last = m.to;
      builder.add(m.from, m.to, quickMark);
    });
  }
  return builder.finish();
}

const quickHighlighter = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = quickDecorations(view);
    }
    update(u: ViewUpdate) {
      const changed = u.transactions.some((tr) => tr.effects.some((e) => e.is(setQuickQuery)));
      if (changed || u.docChanged || u.viewportChanged) this.decorations = quickDecorations(u.view);
    }
  },
  { decorations: (p) => p.decorations },
);

// The bar's state

interface LastRun {
  raw: string;
  resolved: string;
  hasMarkers: boolean;
  flags: QuickFlags;
}

let view: EditorView | null = null;
let origin = 0;
let selectedAtOpen: string | undefined;
let request = 0;
let lastWithMatches: LastRun | undefined;
let lastRun: LastRun | undefined;
let lastStatus: string | undefined;
let shownSuggestions: string[] = [];
let highlighted = -1;
const counter = new SlicedCounter();
/** How long typing or editing must pause before the whole document is counted, in ms. */
const countPause = 100;

let section: HTMLElement | null = null;
let input: HTMLInputElement;
let list: HTMLElement;
let countLabel: HTMLElement;
let historyButton: HTMLButtonElement;

export const quickFindShown = () => !!section && !section.hidden;

function button(text: string, label: string | undefined, action: () => void): HTMLButtonElement {
  const b = el("button", { text, attrs: { type: "button", ...(label ? { "aria-label": label } : {}) } });
  b.addEventListener("mousedown", (e) => e.preventDefault());
  b.addEventListener("click", action);
  return b;
}

function build(): HTMLElement | null {
  if (section) return section;
  const host = document.getElementById("quick-find");
  if (!host) return null;
  host.setAttribute("aria-label", "Quick Find");
  host.className = "quick-find";
  input = el("input", {
    className: "quick-find-input",
    attrs: {
      type: "text", placeholder: "Quick Find", "aria-label": "Quick Find text", role: "combobox",
      "aria-expanded": "false", "aria-controls": "quick-find-suggestions", "aria-autocomplete": "list",
      spellcheck: "false", autocomplete: "off",
    },
  });
  list = el("ul", { id: "quick-find-suggestions", className: "quick-find-suggestions", hidden: true, attrs: { role: "listbox", "aria-label": "Past searches" } });
  countLabel = el("span", { className: "quick-find-count", attrs: { "aria-live": "polite" } });
  historyButton = button("History", "Quick Find history", () => void pickQuickHistory());
  host.append(
    el("div", { className: "quick-find-field" }, input, list),
    countLabel,
    historyButton,
    button("↑", "Previous match", () => enter(-1)),
    button("↓", "Next match", () => enter(1)),
    button("Open Find", undefined, () => openFindFromBar()),
    button("×", "Close Quick Find", () => closeQuickFind({ commit: true, focus: true })),
  );
  input.addEventListener("input", typed);
  input.addEventListener("blur", () => showSuggestions([]));
  list.addEventListener("mousedown", (e) => e.preventDefault());
  list.addEventListener("click", (e) => {
    const item = (e.target as Element).closest<HTMLElement>("li");
    if (item) useSuggestion(item.textContent ?? "");
  });
  document.addEventListener(
    "pointerdown",
    (e) => {
      if (!quickFindShown() || !(e.target instanceof Node)) return;
      if (host.contains(e.target) || (e.target instanceof Element && e.target.closest("dialog"))) return;
      closeQuickFind({ commit: true, focus: false });
    },
    { capture: true },
  );
  section = host;
  return host;
}

interface Place {
  top: number;
  right: number;
}

/** Where the bar goes: just below the attached view's top panels (the breadcrumbs), at the view's right edge. */
function barPlace(): Place | undefined {
  const host = section?.parentElement;
  if (!view || !host || !quickFindShown()) return undefined;
  const area = host.getBoundingClientRect();
  const scroller = view.scrollDOM.getBoundingClientRect();
  const editor = view.dom.getBoundingClientRect();
  return { top: Math.max(0, scroller.top - area.top) + 4, right: Math.max(0, area.right - editor.right) + 18 };
}

function applyPlace(place: Place | undefined): void {
  if (!place || !section) return;
  section.style.top = `${place.top}px`;
  section.style.right = `${place.right}px`;
}

function showSuggestions(items: string[]): void {
  shownSuggestions = items;
  highlighted = -1;
  list.replaceChildren(...items.map((text, i) => el("li", { text, attrs: { role: "option", id: `quick-find-option-${i}`, "aria-selected": "false" } })));
  list.hidden = items.length === 0;
  input.setAttribute("aria-expanded", String(items.length > 0));
  input.removeAttribute("aria-activedescendant");
}

function highlight(index: number): void {
  highlighted = index;
  list.querySelectorAll("li").forEach((li, i) => li.setAttribute("aria-selected", String(i === index)));
  if (index >= 0) input.setAttribute("aria-activedescendant", `quick-find-option-${index}`);
}

function refreshHistoryButton(): void {
  historyButton.disabled = readQuickHistory().length === 0;
}

function setStatus(text: string | undefined): void {
  if (text === undefined) {
    if (lastStatus !== undefined && document.getElementById("message")?.textContent === lastStatus) showMessage("");
    lastStatus = undefined;
    return;
  }
  lastStatus = text;
  showMessage(text, input);
}

function markInvalid(on: boolean): void {
  input.classList.toggle("invalid", on);
  input.setAttribute("aria-invalid", String(on));
}

function clearHighlight(): void {
  if (view && view.state.field(quickQuery, false)) view.dispatch({ effects: setQuickQuery.of(null) });
}

const currentFlags = (v: EditorView): QuickFlags => {
  const q = getSearchQuery(v.state);
  return { regexp: q.regexp, caseSensitive: q.caseSensitive, wholeWord: q.wholeWord };
};

/** One search: resolve, compile, step (with a direction), highlight and count. */
export async function runSearch(direction: 1 | -1 | 0, incremental: boolean): Promise<void> {
  const v = view;
  if (!v || !section) return;
  const mine = ++request;
  counter.cancel();
  const raw = input.value;
  const flags = currentFlags(v);
  let resolved: string;
  let hasMarkers: boolean;
  try {
    const marker = searchSettings().marker;
    const tokens = tokenize(raw, marker);
    hasMarkers = !onlyText(tokens);
    let clipboard: string | undefined;
    if (needsClipboard(tokens)) {
      clipboard = clipboardForMarkers(await readClipboard());
      if (mine !== request) return;
    }
    resolved = editorText(resolveTokens(tokens, marker, selectedAtOpen, clipboard));
  } catch (error) {
    clearHighlight();
    markInvalid(true);
    countLabel.textContent = "";
    setStatus(typeof error === "string" ? error : String(error));
    return;
  }
  if (!resolved) {
    clearHighlight();
    markInvalid(false);
    countLabel.textContent = "";
    setStatus(undefined);
    return;
  }
  const query: EngineQuery = { search: resolved, regexp: flags.regexp, caseSensitive: flags.caseSensitive, wholeWord: flags.wholeWord, literal: true };
  const searcher = Searcher.create(v.state, query);
  if (!searcher) {
    clearHighlight();
    markInvalid(true);
    countLabel.textContent = "Invalid regex";
    setStatus("Find: not a valid regular expression. Turn off Regex in the Find panel to search for the text as typed.");
    return;
  }
  lastRun = { raw, resolved, hasMarkers, flags };
  let end: StatusEnd;
  let none = false;
  if (direction !== 0) {
    const main = v.state.selection.main;
    const step = quickStep(searcher, direction, incremental, origin, main, searchFlag("wrap"));
    if (step.found) {
      const tab = ops.tabQueries.active();
      if (tab) contributions.notify(rangeRevealed, tab, step.found.from, step.found.to);
      v.dispatch({
        selection: EditorSelection.single(step.found.from, step.found.to),
        annotations: [searchMove.of(true), quickFindMove.of({ query, direction, incremental })],
        effects: [EditorView.scrollIntoView(step.found.to, { y: "center" }), setQuickQuery.of(query)],
      });
      if (step.wrapped) end = "wrapped";
      // A match found is proof enough of matches before the count says how many.
      lastWithMatches = lastRun;
      markInvalid(false);
    } else {
      v.dispatch({ effects: setQuickQuery.of(query) });
      if (!incremental) end = direction > 0 ? "end" : "start";
      // A search that went round the whole document found none: nothing to count.
      none = searchFlag("wrap");
    }
  } else v.dispatch({ effects: setQuickQuery.of(query) });
  const show = (n: number) => {
    if (mine !== request || view !== v) return;
    if (n > 0) lastWithMatches = lastRun;
    markInvalid(n === 0);
    countLabel.textContent = countText(n);
    setStatus(statusText(raw, flags, n, n > 0 || end === "wrapped" ? end : undefined));
  };
  if (none) {
    show(0);
    return;
  }
  // Typing and edits count the whole document once they pause, off the key's frame.
  const wait = incremental || direction === 0 ? countPause : 0;
  counter.count(searcher, `${query.regexp}${query.caseSensitive}${query.wholeWord}\u0000${resolved}`, show, wait);
}

function typed(): void {
  showSuggestions(suggestions(readQuickHistory(), input.value));
  void runSearch(1, true);
}

function useSuggestion(text: string): void {
  input.value = text;
  showSuggestions([]);
  void runSearch(1, true);
}

function enter(direction: 1 | -1): void {
  if (input.value) {
    addQuickHistory(input.value);
    refreshHistoryButton();
  }
  void runSearch(direction, false);
}

async function pickQuickHistory(): Promise<void> {
  const items = readQuickHistory();
  const picker = contributions.last(listPicker);
  if (!picker || items.length === 0) return;
  const chosen = await picker("Quick Find history", items.map((label) => ({ label })));
  if (chosen === undefined || !quickFindShown()) return;
  input.focus();
  useSuggestion(items[chosen]!);
}

/** The bar's keys; true when it took the key. */
export function barKey(event: KeyboardEvent): boolean {
  if (!quickFindShown() || event.target !== input) return false;
  const take = () => {
    event.preventDefault();
    event.stopPropagation();
    return true;
  };
  const listOpen = shownSuggestions.length > 0;
  switch (event.key) {
    case "Escape":
      if (listOpen) showSuggestions([]);
      else closeQuickFind({ commit: true, focus: true });
      return take();
    case "ArrowDown":
      if (!listOpen) showSuggestions(suggestions(readQuickHistory(), input.value));
      else highlight((highlighted + 1) % shownSuggestions.length);
      return take();
    case "ArrowUp":
      if (!listOpen) return false;
      highlight(highlighted <= 0 ? shownSuggestions.length - 1 : highlighted - 1);
      return take();
    case "Enter":
      if (listOpen && highlighted >= 0) useSuggestion(shownSuggestions[highlighted]!);
      else {
        showSuggestions([]);
        enter(event.ctrlKey || event.shiftKey ? -1 : 1);
      }
      return take();
    case ",":
      if (!event.ctrlKey) return false;
      void selectAllOccurrences();
      return take();
  }
  return false;
}

function applyCommit(target: EditorView, commit: CommitQuery): void {
  if (commit.special && !searchFlag("special")) setSearchFlag("special", true);
  const old = getSearchQuery(target.state);
  target.dispatch({
    effects: setSearchQuery.of(
      new SearchQuery({ search: commit.search, replace: old.replace, regexp: commit.regexp, caseSensitive: commit.caseSensitive, wholeWord: commit.wholeWord, literal: commit.literal }),
    ),
  });
}

export interface CloseOptions {
  commit: boolean;
  focus: boolean;
}

/** Hides the bar; the last search with matches becomes the Find query when committing. */
export function closeQuickFind(options: CloseOptions): void {
  if (!quickFindShown() || !section) return;
  const v = view;
  section.hidden = true;
  request++;
  counter.cancel();
  showSuggestions([]);
  setStatus(undefined);
  clearHighlight();
  const run = lastWithMatches;
  if (options.commit && v && run && input.value === run.raw) {
    applyCommit(v, committedQuery(run.raw, run.resolved, run.hasMarkers, run.flags, searchSettings().dialect === "native"));
  }
  if (options.focus) v?.focus();
}

function detach(): void {
  closeQuickFind({ commit: true, focus: false });
  view = null;
}

function openFindFromBar(): void {
  const v = view;
  const raw = input.value;
  const markers = lastRun?.raw === raw ? lastRun.hasMarkers : false;
  closeQuickFind({ commit: false, focus: false });
  if (!v) return;
  applyCommit(v, plainCommit(raw, markers));
  openSearchPanel(v);
  const field = v.dom.querySelector<HTMLInputElement>(".cm-search input[name=search]");
  field?.focus();
  field?.select();
}

/** "Quick Find" (Ctrl+F). */
export async function quickFindCommand(openFind: () => Promise<void>): Promise<void> {
  const target = focusedView();
  if (!target) {
    await openFind();
    return;
  }
  if (!build()) return;
  if (quickFindShown() && view === target) {
    if (document.activeElement === input) openFindFromBar();
    else input.focus();
    return;
  }
  if (quickFindShown()) detach();
  if (searchPanelOpen(target.state)) closeSearchPanel(target);
  view = target;
  const main = target.state.selection.main;
  origin = main.from;
  selectedAtOpen = main.empty ? undefined : target.state.sliceDoc(main.from, main.to);
  lastWithMatches = undefined;
  lastRun = undefined;
  input.value = "";
  markInvalid(false);
  countLabel.textContent = "";
  refreshHistoryButton();
  section!.hidden = false;
  applyPlace(barPlace());
  input.focus();
}

/** "Switch between Quick Find and the document" (Alt+Q). */
export function toggleQuickFindFocus(): void {
  if (!quickFindShown()) return;
  if (document.activeElement === input) view?.focus();
  else input.focus();
}

/** Find next and previous while the bar is shown with text. */
export function repeatQuickFind(direction: 1 | -1): boolean {
  if (!quickFindShown() || !input.value) return false;
  void runSearch(direction, false);
  return true;
}

/** Selects every Quick Find match while it highlights some. */
export function selectQuickMatches(target: EditorView): boolean | undefined {
  const query = quickFindShown() && view === target ? target.state.field(quickQuery, false) : null;
  if (!query) return undefined;
  const searcher = Searcher.create(target.state, query);
  const found = searcher?.all(0, target.state.doc.length, 1000);
  if (!found || found.length === 0) return false;
  // Quick Find's own query is not the editor's, so the command's step replays this.
  searching("scoped", () =>
    target.dispatch({
      selection: EditorSelection.create(found.map((m) => EditorSelection.range(m.from, m.to))),
      annotations: searchMove.of(true),
      userEvent: "select.search.matches",
    }),
  );
  return true;
}

/** Before the editor is rebuilt: commit and detach; without an editor view close plainly. */
export function beforeRebuild(): void {
  if (!quickFindShown()) return;
  detach();
}

/**
 * Recount and repaint after an edit of the attached view, and keep the bar
 * below its panels as they change; another pane taking the focus detaches the bar.
 */
const recountOnEdit = EditorView.updateListener.of((u) => {
  if (!quickFindShown()) return;
  if (u.focusChanged && u.view.hasFocus && view && u.view !== view) {
    queueMicrotask(detach);
    return;
  }
  if (u.view === view && (u.geometryChanged || u.heightChanged)) u.view.requestMeasure({ read: barPlace, write: applyPlace });
  if (!u.docChanged || u.view !== view || !input.value) return;
  queueMicrotask(() => void runSearch(0, false));
});

export const quickFindExtensions: Extension = [quickQuery, quickHighlighter, recountOnEdit];
