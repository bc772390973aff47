// Showing the active tab: editor panes for text, the large-text and hex views
// for the others, the start panel without a tab; and the strip, status bar
// and title that follow every change.

import { Transaction, type ChangeSet, type EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { encodingLabel } from "../documents/encodings";
import { el, refreshStatusBar, refreshToolbarState, refreshWindowTitle, setStartPanelShown, type TabStatus } from "../frame/api";
import { persistentSelectionOn } from "../editor/persistentSelection";
import { followAppend, paneSync } from "../editor/setup";
import { grouped } from "../text/numbers";
import {
  afterRender,
  beforeRender,
  checkpoint,
  chosenLanguage,
  documentChanged,
  followingStop,
  hexView,
  languageGuess,
  largeTextView,
  macroRecordingStop,
  rectangleStatus,
  tabStrip,
  type TabView,
} from "./points";
import { detectedChange } from "./detectedChanges";
import { followingOf } from "./following";
import { captureRender } from "./stillCurrent";
import { hasEditableText, isModified, type Tab } from "./tab";
import { win } from "./window";

let viewCleanup: (() => void) | undefined;
let lastFocusedPane = 0;

function surface(): HTMLElement | null {
  return document.getElementById("surface");
}

/** The active tab's focused pane, while the active tab shows text. */
export function focusedView(): EditorView | null {
  return hasEditableText(win.active) ? (win.panes[win.focusedPane] ?? null) : null;
}

function diskState(tab: Tab): "changed" | "unavailable" | undefined {
  const change = detectedChange(tab);
  if (!change || change.path !== tab.path || change.base !== tab.stamp) return undefined;
  return change.version === null ? "unavailable" : "changed";
}

export function tabStatus(tab: Tab): TabStatus {
  const disk = diskState(tab);
  if (!tab.state && tab.largeTextEncoding && !tab.hex) {
    return { kind: "large", size: tab.size, encoding: tab.largeTextEncoding, disk };
  }
  if (!tab.state || tab.hex) return { kind: "bytes", size: tab.size, offset: tab.hexCursor, readOnly: tab.readOnly, disk };
  const state = tab.state;
  const main = state.selection.main;
  const line = state.doc.lineAt(main.head);
  const ranges = state.selection.ranges;
  const rect = contributions.ask(rectangleStatus, state);
  const selection =
    rect && rect.columns > 0
      ? { kind: "column" as const, columns: rect.columns, rows: rect.rows }
      : ranges.length > 1
        ? { kind: "multiple" as const, count: ranges.length }
        : { kind: "range" as const, characters: main.to - main.from };
  return {
    kind: "text",
    line: rect ? rect.line : line.number,
    column: rect ? rect.column : main.head - line.from,
    selection,
    chosenLanguage: contributions.ask(chosenLanguage, tab),
    guessedLanguage: contributions.ask(languageGuess, tab.name),
    size: tab.size,
    lineEnding: tab.eol === "\r\n" ? "crlf" : tab.eol === "\r" ? "cr" : "lf",
    mixedLineEndings: tab.mixedEol,
    encoding: tab.encoding,
    following: followingOf(tab) !== undefined,
    persistentSelection: persistentSelectionOn(state),
    readOnly: tab.readOnly,
    disk,
  };
}

/**
 * Status bar and window title for the active tab; the toolbar too after a
 * change of the active tab, the tab list or a tab's state (not for every keystroke).
 */
export function refreshActiveState(toolbar = true): void {
  const tab = win.active;
  refreshStatusBar(tab ? tabStatus(tab) : null);
  refreshWindowTitle(tab ? { name: tab.name, modified: isModified(tab) } : null);
  if (toolbar) refreshToolbarState(hasEditableText(tab));
}

const shownModified = new WeakMap<Tab, boolean>();

/** Whether the strip as last rendered marks the tab modified. */
export function stripShowsModified(tab: Tab): boolean {
  return shownModified.get(tab) ?? false;
}

export function refreshStrip(): void {
  for (const tab of win.tabs) shownModified.set(tab, isModified(tab));
  contributions.last(tabStrip)?.render();
  refreshActiveState();
}

/** A document change of a pane moves the tab's navigation entries and refreshes the strip. */
function afterDocumentChange(tab: Tab, changes: ChangeSet, followed: boolean): void {
  if (followingOf(tab) && !followed) contributions.notify(followingStop, tab, "File following stopped because you edited the document.");
  for (const entry of win.history) {
    if (entry.tabId === tab.id) entry.position = changes.mapPos(entry.position);
  }
  // A followed append is clean once the follow step takes it, and that step refreshes the strip itself.
  if (!followed && stripShowsModified(tab) !== isModified(tab)) refreshStrip();
  contributions.notify(documentChanged, tab);
}

function placeholder(className: string, label: string, text: string): TabView {
  return (_tab, host) => {
    const section = el("section", { className: `view-placeholder ${className}`, attrs: { "aria-label": label } });
    section.append(el("p", { text }));
    host.container.append(section);
    return () => section.remove();
  };
}

const largeTextPlaceholder: TabView = (tab, host) => {
  const text =
    `${tab.name} is a large text file (${grouped(tab.size)} bytes, ${encodingLabel(tab.largeTextEncoding ?? "utf8")}). ` +
    "It is too large to edit whole, and the page-by-page large-text view is not part of this build yet.";
  return placeholder("large-text-placeholder", "Large text file", text)(tab, host);
};

const hexPlaceholder: TabView = (tab, host) => {
  const text = tab.state
    ? `${tab.name} is shown as bytes. The hex view is not part of this build yet.`
    : `${tab.name} has bytes that aren’t text, such as NUL. The hex view that shows them is not part of this build yet.`;
  return placeholder("hex-placeholder", "Hexadecimal file contents", text)(tab, host);
};

function rememberSplitPanes(): void {
  const shown = win.shown;
  if (!shown || win.panes.length < 2 || !shown.state) return;
  const states = win.panes.map((p) => p.state) as [EditorState, EditorState];
  shown.splitPanes = { states, focus: win.focusedPane === 1 ? 1 : 0 };
}

function destroyPanes(): void {
  for (const pane of win.panes) pane.destroy();
  win.panes = [];
  viewCleanup?.();
  viewCleanup = undefined;
}

function paneTransactions(view: EditorView, transactions: readonly Transaction[]): void {
  view.update(transactions);
  const index = win.panes.indexOf(view);
  const tab = win.active;
  if (index < 0 || !tab || !tab.state) return;
  if (transactions.every((tr) => tr.annotation(paneSync) === true)) return;
  const changed = transactions.some((tr) => tr.docChanged || tr.selection);
  if (index !== win.focusedPane) {
    // Scrolling the other pane leaves the tab alone; an edit there makes it the tab's pane.
    if (!changed) return;
    win.focusedPane = index;
  }
  tab.state = view.state;
  let changes: ChangeSet | undefined;
  for (const tr of transactions) if (tr.docChanged) changes = changes ? changes.compose(tr.changes) : tr.changes;
  if (changes) {
    for (const other of win.panes) {
      if (other === view) continue;
      other.dispatch({ changes, annotations: [paneSync.of(true), Transaction.addToHistory.of(false)] });
    }
    afterDocumentChange(tab, changes, transactions.every((tr) => !tr.docChanged || tr.annotation(followAppend) === true));
  }
  if (changes || transactions.some((tr) => tr.selection)) {
    // A follow step refreshes the status bar and title once it takes its append as clean;
    // doing it here too would set the window title to modified and back on every step.
    if (!transactions.every((tr) => tr.annotation(followAppend) === true)) refreshActiveState(false);
    contributions.notify(checkpoint);
  }
}

function createPane(state: EditorState, parent: HTMLElement, index: number): EditorView {
  const view = new EditorView({
    state,
    parent,
    dispatchTransactions: (transactions, v) => paneTransactions(v, transactions),
  });
  view.dom.classList.add("editor-pane");
  view.dom.addEventListener("focusin", () => {
    const tab = win.active;
    if (!tab || win.panes[index] !== view || !tab.state) return;
    win.focusedPane = index;
    lastFocusedPane = index;
    tab.state = view.state;
    refreshActiveState(false);
    contributions.notify(checkpoint);
  });
  return view;
}

/** Shows the active tab on the surface; after every activation, view change, reload, split change and close. */
export function renderActive(): void {
  contributions.notify(beforeRender);
  contributions.notify(macroRecordingStop);
  const generation = ++win.renderGeneration;
  rememberSplitPanes();
  destroyPanes();
  const area = surface();
  if (!area) return;
  area.classList.remove("single", "vertical", "horizontal");
  area.classList.add(win.layout);
  for (const child of [...area.children]) if (child.id !== "welcome") child.remove();
  const tab = win.active;
  win.shown = tab;
  setStartPanelShown(tab === null);
  refreshStrip();
  if (tab) {
    const rendered = captureRender(tab, generation);
    const host = { container: area, current: () => rendered.unchanged() };
    if (!tab.state && tab.largeTextEncoding && !tab.hex && tab.path && tab.stamp) {
      viewCleanup = (contributions.last(largeTextView) ?? largeTextPlaceholder)(tab, host);
    } else if (tab.hex || !tab.state) {
      viewCleanup = (contributions.last(hexView) ?? hexPlaceholder)(tab, host);
    } else {
      renderText(tab, tab.state, area);
    }
  }
  contributions.notify(afterRender);
  refreshActiveState();
}

function renderText(tab: Tab, state: EditorState, area: HTMLElement): void {
  const split = win.layout !== "single";
  let states: EditorState[] = [state];
  let focus = 0;
  const remembered = tab.splitPanes;
  if (split && remembered && remembered.states[remembered.focus] === state) {
    states = remembered.states;
    focus = remembered.focus;
  } else if (split) {
    states = [state, state];
  }
  tab.splitPanes = undefined;
  const panes = el("div", { className: `editor-panes ${win.layout}` });
  area.append(panes);
  win.panes = states.map((state, i) => createPane(state, panes, i));
  win.focusedPane = focus;
  lastFocusedPane = focus;
  for (const pane of win.panes) pane.dispatch({ effects: EditorView.scrollIntoView(pane.state.selection.main.head, { y: "center" }) });
  const toolbarFind = document.getElementById("toolbar-find") as HTMLInputElement | null;
  if (toolbarFind) toolbarFind.value = "";
  win.panes[focus]?.focus();
}

/** Focuses the active tab's focused pane. */
export function focusActivePane(): void {
  (win.panes[win.focusedPane] ?? win.panes[lastFocusedPane])?.focus();
}

