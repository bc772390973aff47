// The Matching lines panel (the lines holding matches, 100 a page, with
// copy, new-tab and bookmark actions) and the pickers of matches in open
// tabs or in the selection.

import { getSearchQuery } from "@codemirror/search";
import type { EditorState, Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { changeInTab } from "../bookmarks/commands";
import { panelButton } from "../bookmarks/viewer";
import { contributions } from "../contributions";
import { el, runCommand, showMessage } from "../frame/api";
import { activeView, buildEffective, openPanelWith, scopeRanges, scoped } from "../search/find";
import { addToHistory } from "../search/history";
import { searchSettings } from "../search/options";
import { invalidSearchText, type ScopedSearch } from "../search/query";
import { writeClipboard } from "../documents/clipboards";
import { listPicker } from "../tabs/points";
import * as ops from "../tabs/operations";
import { focusedView } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { grouped } from "../text/numbers";
import { exportLimit, openInNewTab } from "./commands";
import { LineCollector, lineStarts } from "./runs";

export const rowLimit = 200_000;
export const panelPageSize = 100;

export interface LineRow {
  line: number;
  from: number;
  to: number;
  matchFrom: number;
  matchTo: number;
}

/** The rows of a search: each covered line once, with the part its first match covers. */
export function lineRows(search: ScopedSearch): { rows: LineRow[]; truncated: boolean } {
  const doc = search.state.doc;
  const rows: LineRow[] = [];
  const collector = new LineCollector(lineStarts(doc));
  let truncated = false;
  search.visit(0, doc.length, (m) => {
    if (truncated) return;
    const before = collector.lines.length;
    collector.add(m.from, m.to);
    for (let i = before; i < collector.lines.length; i++) {
      if (rows.length >= rowLimit) {
        truncated = true;
        return;
      }
      const line = doc.line(collector.lines[i]!);
      rows.push({ line: line.number, from: line.from, to: line.to, matchFrom: Math.max(m.from, line.from), matchTo: Math.min(m.to, line.to) });
    }
  });
  return { rows, truncated };
}

/** The excerpt of a row: from 45 characters before its match (not before the line start), at most 280, with "…" where cut. */
export function excerpt(doc: Text, row: LineRow): { text: string; from: number; to: number; cutStart: boolean; cutEnd: boolean } {
  const from = Math.max(row.from, row.matchFrom - 45);
  const to = Math.min(row.to, from + 280);
  return { text: doc.sliceString(from, to), from, to, cutStart: from > row.from, cutEnd: to < row.to };
}

interface PanelState {
  tab: Tab;
  build: (state: EditorState) => ScopedSearch | undefined;
  doc: Text;
  rows: LineRow[];
  truncated: boolean;
  page: number;
}

let panel: PanelState | undefined;
let section: HTMLElement | null = null;
let ui: {
  status: HTMLElement;
  results: HTMLElement;
  refresh: HTMLButtonElement;
  copy: HTMLButtonElement;
  open: HTMLButtonElement;
  bookmark: HTMLButtonElement;
  numbers: HTMLInputElement;
  highlight: HTMLInputElement;
  previous: HTMLButtonElement;
  next: HTMLButtonElement;
};

const sourceState = (tab: Tab): EditorState | null => {
  if (!win.tabs.includes(tab) || tab.hex) return null;
  if (tab === win.shown && win.panes.length) return (win.panes[win.focusedPane] ?? win.panes[0]!).state;
  return tab.state;
};

const button = panelButton;

function build(): HTMLElement | null {
  if (section) return section;
  const host = document.getElementById("find-lines-panel");
  if (!host) return null;
  host.setAttribute("aria-label", "Matching lines");
  const box = (text: string) => {
    const input = el("input", { attrs: { type: "checkbox" } });
    input.checked = true;
    input.addEventListener("change", render);
    return { input, label: el("label", {}, input, ` ${text}`) };
  };
  const numbers = box("Line numbers");
  const highlight = box("Highlight");
  ui = {
    status: el("span", { attrs: { role: "status" } }),
    results: el("div", { className: "matching-line-results", attrs: { role: "group", "aria-label": "Matching line results" } }),
    refresh: button("Refresh", refreshPanel),
    copy: button("Copy", () => exportRows("copy")),
    open: button("Open in new tab", () => exportRows("tab")),
    bookmark: button("Bookmark all", bookmarkAll),
    numbers: numbers.input,
    highlight: highlight.input,
    previous: button("Previous page", () => turn(-1)),
    next: button("Next page", () => turn(1)),
  };
  host.replaceChildren(
    el("header", { className: "matching-lines-header" }, el("h2", { text: "Matching lines" }), ui.status, ui.refresh, ui.copy, ui.open, ui.bookmark, numbers.label, highlight.label,
      button("×", hidePanel, "Hide matching lines")),
    ui.results,
    el("footer", {}, ui.previous, ui.next),
  );
  host.addEventListener("keydown", (event) => {
    const rows = [...ui.results.querySelectorAll<HTMLElement>("button")];
    const at = rows.indexOf(document.activeElement as HTMLElement);
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      if (at < 0) return;
      rows[Math.max(0, Math.min(rows.length - 1, at + (event.key === "ArrowDown" ? 1 : -1)))]?.focus();
      event.preventDefault();
    } else if (event.key === "PageDown" || event.key === "PageUp") {
      turn(event.key === "PageDown" ? 1 : -1);
      ui.results.querySelector<HTMLElement>("button")?.focus();
      event.preventDefault();
    }
  });
  section = host;
  return host;
}

const pages = () => Math.max(1, Math.ceil((panel?.rows.length ?? 0) / panelPageSize));

function turn(by: number): void {
  if (!panel) return;
  panel.page = Math.max(0, Math.min(pages() - 1, panel.page + by));
  render();
}

function render(): void {
  if (!section || !panel) return;
  const state = sourceState(panel.tab);
  const { rows, page } = panel;
  const first = page * panelPageSize;
  const shown = rows.slice(first, first + panelPageSize);
  if (!state) ui.status.textContent = "Source document is closed or in hex view.";
  else if (rows.length === 0) ui.status.textContent = `${panel.tab.name} · No matching lines`;
  else ui.status.textContent = `${panel.tab.name} · ${grouped(first + 1)}–${grouped(first + shown.length)} of ${grouped(rows.length)}${panel.truncated ? "+" : ""}`;
  const search = state && state.doc === panel.doc ? panel.build(state) : undefined;
  ui.results.replaceChildren(
    ...shown.map((row) => {
      const part = excerpt(panel!.doc, row);
      const b = el("button", { className: "matching-line", attrs: { type: "button" } });
      if (ui.numbers.checked) b.append(el("span", { className: "matching-line-number", text: String(row.line) }));
      const text = el("span", { className: "matching-line-text" });
      if (part.cutStart) text.append("…");
      const marks: { from: number; to: number }[] = [];
      if (ui.highlight.checked) {
        search?.visit(part.from, part.to, (m) => {
          if (m.from < m.to && marks.length < 100 && m.from >= part.from && m.to <= part.to) marks.push(m);
        });
        if (marks.length === 0 && row.matchTo > row.matchFrom) marks.push({ from: row.matchFrom, to: Math.min(row.matchTo, part.to) });
      }
      let at = part.from;
      for (const m of marks) {
        if (m.from < at) continue;
        text.append(panel!.doc.sliceString(at, m.from), el("mark", { text: panel!.doc.sliceString(m.from, m.to) }));
        at = m.to;
      }
      text.append(panel!.doc.sliceString(at, part.to));
      if (part.cutEnd) text.append("…");
      b.append(text);
      b.addEventListener("click", () => void runCommand(() => jump(row)));
      return b;
    }),
  );
  ui.previous.disabled = page === 0;
  ui.next.disabled = page >= pages() - 1;
  ui.refresh.disabled = ui.bookmark.disabled = !state;
  ui.copy.disabled = ui.open.disabled = rows.length === 0;
}

async function jump(row: LineRow): Promise<void> {
  if (!panel) return;
  const state = sourceState(panel.tab);
  if (!state || state.doc !== panel.doc) throw "The source changed. Refresh the matching lines before jumping.";
  if (win.active !== panel.tab) await ops.activate(panel.tab);
  await ops.goTo(row.matchFrom, undefined, row.matchTo);
}

function compute(): void {
  if (!panel) return;
  const state = sourceState(panel.tab);
  if (!state) return;
  const search = panel.build(state);
  const { rows, truncated } = search ? lineRows(search) : { rows: [], truncated: false };
  panel.rows = rows;
  panel.truncated = truncated;
  panel.doc = state.doc;
  panel.page = 0;
}

function refreshPanel(): void {
  compute();
  render();
}

/** "List matching lines…" and the panel's List lines button. */
export async function listMatchingLines(from: EditorView | null, _fromPanel: boolean): Promise<void> {
  const view = from ?? activeView();
  const tab = ops.tabQueries.active();
  const query = getSearchQuery(view.state);
  if (!query.valid || !tab) {
    openPanelWith(view, invalidSearchText);
    return;
  }
  const effective = await buildEffective(view, query, false);
  const scope = searchSettings().scope === "selected" ? "selected" : "document";
  const ranges = scopeRanges(view.state, scope);
  addToHistory("find", query.search);
  if (!build()) return;
  panel = { tab, build: (state) => scoped(state, effective, ranges), doc: view.state.doc, rows: [], truncated: false, page: 0 };
  compute();
  section!.hidden = false;
  render();
  ui.results.querySelector<HTMLElement>("button")?.focus();
}

function rowsText(): string {
  if (!panel) return "";
  const eol = panel.tab.eol;
  const parts: string[] = [];
  let size = 0;
  for (const row of panel.rows) {
    const line = panel.doc.sliceString(row.from, row.to);
    const text = ui.numbers.checked ? `${row.line}\t${line}` : line;
    size += text.length + eol.length;
    if (size > exportLimit) throw "The matching lines are too large to export. Narrow the search first.";
    parts.push(text);
  }
  return parts.join(eol);
}

async function exportRows(to: "copy" | "tab"): Promise<void> {
  const text = rowsText();
  if (to === "copy") {
    await writeClipboard(text);
    showMessage("Copied matching lines.");
  } else await openInNewTab(text);
}

function bookmarkAll(): void {
  if (!panel) return;
  const state = sourceState(panel.tab);
  if (!state || state.doc !== panel.doc) throw "The source changed. Refresh the matching lines before bookmarking.";
  changeInTab(panel.tab, { kind: "addSearch", lines: panel.rows.map((r) => r.from) });
  showMessage(`Bookmarked ${grouped(panel.rows.length)} matching lines.`);
}

function hidePanel(): void {
  if (section) section.hidden = true;
  focusedView()?.focus();
}

export function toggleMatchingPanel(): void {
  if (!build()) return;
  if (!section!.hidden) hidePanel();
  else {
    section!.hidden = false;
    render();
  }
}

// Matches in open tabs or in the selection

export async function matchesInPicker(kind: "tabs" | "selection"): Promise<void> {
  const view = activeView();
  const query = getSearchQuery(view.state);
  if (!query.valid) {
    openPanelWith(view, invalidSearchText);
    return;
  }
  const effective = await buildEffective(view, query, false);
  let sources: { tab: Tab; state: EditorState; ranges?: { from: number; to: number }[] }[];
  if (kind === "tabs") {
    sources = win.tabs.flatMap((tab) => {
      const state = sourceState(tab);
      return state ? [{ tab, state }] : [];
    });
  } else {
    const ranges = view.state.selection.ranges.filter((r) => !r.empty).map((r) => ({ from: r.from, to: r.to }));
    if (ranges.length === 0) throw "Select the text to search.";
    sources = [{ tab: ops.tabQueries.active()!, state: view.state, ranges }];
  }
  const found: { tab: Tab; doc: Text; from: number; to: number; line: number; detail: string }[] = [];
  for (const s of sources) {
    const search = scoped(s.state, effective, s.ranges);
    search.visit(0, s.state.doc.length, (m) => {
      if (found.length > 100) return;
      const line = s.state.doc.lineAt(m.from);
      const start = Math.max(line.from, m.from - 30);
      found.push({ tab: s.tab, doc: s.state.doc, from: m.from, to: m.to, line: line.number, detail: s.state.sliceDoc(start, Math.min(line.to, start + 180)) });
    });
    if (found.length > 100) break;
  }
  if (found.length === 0) throw "No matches.";
  const title = `${kind === "tabs" ? "Find in open tabs" : "Matches in selection"}${found.length > 100 ? " · first 100 results" : ""}`;
  const list = found.slice(0, 100);
  const picker = contributions.last(listPicker);
  if (!picker) return;
  const chosen = await picker(title, list.map((f) => ({ label: `${f.tab.name} · Line ${f.line}`, detail: f.detail })));
  if (chosen === undefined) return;
  const target = list[chosen]!;
  const state = sourceState(target.tab);
  if (!state || state.doc !== target.doc) throw "The document changed. Run the search again.";
  if (win.active !== target.tab) await ops.activate(target.tab);
  await ops.goTo(target.from, undefined, target.to);
}
