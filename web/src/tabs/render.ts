// Showing the active tab: editor panes for text, the large-text and hex views
// for the others, the start panel without a tab; and the strip, status bar
// and title that follow every change.

import { Transaction, type ChangeSet, type EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { encodingLabel } from "../documents/encodings";
import { el } from "../frame/dom";
import { refreshStatusBar, refreshToolbarState, refreshWindowTitle } from "../frame/frameState";
import { setStartPanelShown } from "../frame/page";
import type { TabStatus } from "../frame/statusText";
import { paneSync } from "../editor/setup";
import { features, type ViewHost } from "./features";
import { hasEditableText, isModified, type Tab } from "./tab";
import { win } from "./window";

const grouping = new Intl.NumberFormat("en-US");

let viewCleanup: (() => void) | undefined;
let lastFocusedPane = 0;

/** What a document change of a pane means to its tab (set by the lifecycle). */
let onDocumentChange: (tab: Tab, changes: ChangeSet) => void = () => undefined;

export function setDocumentChangeHandler(handler: typeof onDocumentChange): void {
  onDocumentChange = handler;
}

function surface(): HTMLElement | null {
  return document.getElementById("surface");
}

/** The active tab's focused pane, while the active tab shows text. */
export function focusedView(): EditorView | null {
  return hasEditableText(win.active) ? (win.panes[win.focusedPane] ?? null) : null;
}

function diskState(tab: Tab): "changed" | "unavailable" | undefined {
  const change = tab.external;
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
  const selection =
    ranges.length > 1
      ? { kind: "multiple" as const, count: ranges.length }
      : { kind: "range" as const, characters: main.to - main.from };
  return {
    kind: "text",
    line: line.number,
    column: main.head - line.from,
    selection,
    chosenLanguage: tab.syntax === "" ? "Plain text" : tab.syntax,
    guessedLanguage: features.guessLanguage(tab.name),
    size: tab.size,
    lineEnding: tab.eol === "\r\n" ? "crlf" : tab.eol === "\r" ? "cr" : "lf",
    mixedLineEndings: tab.mixedEol,
    encoding: tab.encoding,
    following: tab.follow !== undefined,
    persistentSelection: false,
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

/** The plain strip: one entry per tab with its name, a modified mark and a close button. */
function renderPlainStrip(): void {
  const list = document.getElementById("tabs");
  if (!list) return;
  const entries: HTMLElement[] = [];
  for (const tab of win.tabs) {
    const active = tab === win.active;
    const modified = isModified(tab);
    const label = el("button", {
      className: "tab-label",
      text: tab.name,
      attrs: {
        type: "button",
        role: "tab",
        "aria-selected": String(active),
        "aria-label": modified ? `${tab.name}, Unsaved changes` : tab.name,
      },
    });
    if (modified) label.append(el("span", { className: "tab-mark modified", text: "●", attrs: { "aria-hidden": "true" } }));
    if (tab.saving) label.append(el("span", { className: "tab-mark saving", text: "…", attrs: { "aria-hidden": "true" } }));
    label.addEventListener("click", () => void stripActions.activate(tab));
    const close = el("button", {
      className: "tab-close-button",
      text: "×",
      attrs: { type: "button", title: `Close ${tab.name}`, "aria-label": `Close ${tab.name}` },
    });
    close.addEventListener("click", () => void stripActions.close(tab));
    const entry = el("div", { className: active ? "tab active" : "tab", attrs: { role: "presentation" } }, label, close);
    entry.dataset.tabId = String(tab.id);
    entries.push(entry);
  }
  list.replaceChildren(...entries);
}

/** What the plain strip's clicks do (set by the lifecycle). */
export const stripActions = {
  activate: (_tab: Tab): unknown => undefined,
  close: (_tab: Tab): unknown => undefined,
};

const shownModified = new WeakMap<Tab, boolean>();

/** Whether the strip as last rendered marks the tab modified. */
export function stripShowsModified(tab: Tab): boolean {
  return shownModified.get(tab) ?? false;
}

export function refreshStrip(): void {
  for (const tab of win.tabs) shownModified.set(tab, isModified(tab));
  (features.renderStrip ?? renderPlainStrip)();
  refreshActiveState();
}

function placeholder(className: string, label: string, text: string): (tab: Tab, host: ViewHost) => () => void {
  return (_tab, host) => {
    const section = el("section", { className: `view-placeholder ${className}`, attrs: { "aria-label": label } });
    section.append(el("p", { text }));
    host.container.append(section);
    return () => section.remove();
  };
}

function largeTextPlaceholder(tab: Tab, host: ViewHost): () => void {
  const text =
    `${tab.name} is a large text file (${grouping.format(tab.size)} bytes, ${encodingLabel(tab.largeTextEncoding ?? "utf8")}). ` +
    "It is too large to edit whole, and the page-by-page large-text view is not part of this build yet.";
  return placeholder("large-text-placeholder", "Large text file", text)(tab, host);
}

function hexPlaceholder(tab: Tab, host: ViewHost): () => void {
  const text = tab.state
    ? `${tab.name} is shown as bytes. The hex view is not part of this build yet.`
    : `${tab.name} has bytes that aren’t text, such as NUL. The hex view that shows them is not part of this build yet.`;
  return placeholder("hex-placeholder", "Hexadecimal file contents", text)(tab, host);
}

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
    onDocumentChange(tab, changes);
  }
  if (changes || transactions.some((tr) => tr.selection)) {
    refreshActiveState(false);
    features.checkpoint();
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
    features.checkpoint();
  });
  return view;
}

/** Shows the active tab on the surface; after every activation, view change, reload, split change and close. */
export function renderActive(): void {
  features.beforeRender();
  features.stopMacroRecording();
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
    const host: ViewHost = { container: area, current: () => win.renderGeneration === generation && win.active === tab };
    if (!tab.state && tab.largeTextEncoding && !tab.hex && tab.path && tab.stamp) {
      viewCleanup = (features.renderLargeText ?? largeTextPlaceholder)(tab, host);
    } else if (tab.hex || !tab.state) {
      viewCleanup = (features.renderHex ?? hexPlaceholder)(tab, host);
    } else {
      renderText(tab, tab.state, area);
    }
  }
  features.afterRender();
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

