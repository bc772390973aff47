// The symbol panel in the sidebar: the active document's symbols with a
// filter, groups, name or file order, a tree of nested symbols and a mark on
// the symbol at the caret.

import type { Text } from "@codemirror/state";
import { writeClipboard } from "../documents/clipboards";
import { el, failureText, showMessage } from "../frame/api";
import { settings } from "../settings/store";
import { focusedView } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { applyFrame, general, mode, toggleSetting } from "../view/options";
import { extensionOf, scanDocument } from "./client";
import type { DocumentSymbol, ScanResult } from "./scan";
import { symbolListText } from "./goToSymbol";
import { inOrder, narrowed, panelRows, type RowOptions } from "./rows";
import { jumpToProjectSymbol, projectIdentity, scanProject, type ProjectResult, type ProjectSymbol } from "./project";

interface Scanned {
  tab: Tab;
  text: Text;
  result?: ScanResult;
  error?: string;
  running?: AbortController;
}

interface Parts {
  section: HTMLElement;
  scope: HTMLSelectElement;
  filter: HTMLInputElement;
  order: HTMLSelectElement;
  layout: HTMLSelectElement;
  group: HTMLSelectElement;
  copy: HTMLButtonElement;
  bulk: HTMLButtonElement;
  expandLabel: HTMLElement;
  expand: HTMLInputElement;
  status: HTMLElement;
  list: HTMLElement;
}

interface ProjectScan {
  project: string;
  result?: ProjectResult;
  error?: string;
  running?: AbortController;
}

let parts: Parts | undefined;
let scanned: Scanned | undefined;
let projectScan: ProjectScan | undefined;
let collapsed = new Set<number>();
let marked: DocumentSymbol | undefined;
let timer: ReturnType<typeof setTimeout> | undefined;

/** The panel shows while its setting is on, or in Coding mode. */
export function symbolPanelShown(): boolean {
  return mode() === "coding" || settings().flag("symbol-panel", false);
}

function option(value: string, text: string): HTMLOptionElement {
  return el("option", { text, attrs: { value } });
}

export function buildSymbolPanel(): void {
  const section = document.getElementById("symbol-panel");
  if (!section) return;
  section.setAttribute("aria-label", "Document symbols");
  const close = el("button", { text: "×", attrs: { type: "button", "aria-label": "Hide document symbols", title: "Hide document symbols" } });
  close.addEventListener("click", () => showSymbolPanel(false));
  const filter = el("input", { attrs: { type: "search", placeholder: "Filter symbols", "aria-label": "Filter symbols" } });
  const scope = el("select", { attrs: { "aria-label": "Symbol scope" } }, option("document", "Current document"), option("project", "All project files"));
  const order = el("select", { attrs: { "aria-label": "Symbol order" } }, option("file", "File order"), option("name", "Name order"));
  order.value = settings().text("symbol-order") === "name" ? "name" : "file";
  const layout = el("select", { attrs: { "aria-label": "Symbol layout" } }, option("tree", "Tree view"), option("flat", "Flat list"));
  layout.value = settings().text("symbol-layout") === "flat" ? "flat" : "tree";
  const group = el("select", { attrs: { "aria-label": "Symbol group" } });
  const refreshButton = el("button", { text: "Refresh", attrs: { type: "button" } });
  const copy = el("button", { text: "Copy list", attrs: { type: "button", "aria-label": "Copy full symbol list" } });
  const bulk = el("button", { text: "Collapse all", attrs: { type: "button" } });
  const expand = el("input", { attrs: { type: "checkbox" } });
  expand.checked = settings().text("symbol-auto-expand") === "true";
  const expandLabel = el("label", { className: "symbol-expand" }, expand, " Expand at caret");
  const status = el("p", { className: "symbol-status", attrs: { role: "status" } });
  const list = el("div", { className: "symbol-list", attrs: { role: "list" } });
  section.replaceChildren(
    el("header", {}, el("h2", { className: "section-title", text: "Document symbols" }), close),
    filter,
    el("div", { className: "symbol-controls" }, scope, order, layout, group),
    el("div", { className: "symbol-controls" }, refreshButton, copy, bulk, expandLabel),
    status,
    list,
  );
  parts = { section, scope, filter, order, layout, group, copy, bulk, expandLabel, expand, status, list };
  filter.addEventListener("input", draw);
  filter.addEventListener("keydown", (event) => {
    const first = list.querySelector<HTMLElement>(".symbol-row");
    if (event.key === "ArrowDown" && first) {
      event.preventDefault();
      first.focus();
    } else if (event.key === "Enter" && first) {
      event.preventDefault();
      first.click();
    }
  });
  order.addEventListener("change", () => {
    settings().setText("symbol-order", order.value);
    draw();
  });
  layout.addEventListener("change", () => {
    settings().setText("symbol-layout", layout.value);
    draw();
  });
  group.addEventListener("change", draw);
  scope.addEventListener("change", () => refreshSymbols());
  refreshButton.addEventListener("click", () => refreshSymbols(true));
  copy.addEventListener("click", () => void copyList());
  bulk.addEventListener("click", () => {
    const parents = parentIds();
    collapsed = [...parents].some((id) => collapsed.has(id)) ? new Set() : new Set(parents);
    draw();
  });
  expand.addEventListener("change", () => {
    settings().setText("symbol-auto-expand", String(expand.checked));
    refreshSymbols();
  });
  list.addEventListener("keydown", (event) => {
    if (event.altKey || event.metaKey || event.shiftKey) return;
    const rows = [...list.querySelectorAll<HTMLElement>(".symbol-row")];
    const at = rows.indexOf(document.activeElement as HTMLElement);
    if (at < 0) return;
    if (event.key === "ArrowDown" && at + 1 < rows.length) {
      event.preventDefault();
      rows[at + 1]!.focus();
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      (at === 0 ? filter : rows[at - 1]!).focus();
    } else if (event.key === "Enter") {
      event.preventDefault();
      choose(rows[at]!, !event.ctrlKey);
    }
  });
  applyShown();
}

function applyShown(): void {
  if (parts) parts.section.hidden = !symbolPanelShown();
}

/** View › Panels › Show or Hide document symbols. */
export function showSymbolPanel(show: boolean): void {
  settings().setFlag("symbol-panel", show);
  if (show && general().hideSidebar) toggleSetting("hide-sidebar", true, false);
  applyFrame();
  applyShown();
  if (show) {
    refreshSymbols(true);
    parts?.filter.focus();
  } else {
    dropScan();
    (focusedView() ?? win.panes[0])?.focus();
  }
}

function dropScan(): void {
  scanned?.running?.abort(new DOMException("Document symbol scan canceled.", "AbortError"));
  scanned = undefined;
}

function dropProject(): void {
  projectScan?.running?.abort(new DOMException("Document symbol scan canceled.", "AbortError"));
  projectScan = undefined;
}

const projectScope = () => parts?.scope.value === "project" && projectIdentity() !== undefined;

function refreshProject(force: boolean): void {
  dropScan();
  const project = projectIdentity()!;
  if (!force && projectScan?.project === project) {
    draw();
    return;
  }
  dropProject();
  const running = new AbortController();
  const mine: ProjectScan = { project, running };
  projectScan = mine;
  draw();
  scanProject(running.signal).then(
    (result) => {
      if (projectScan !== mine) return;
      mine.running = undefined;
      mine.result = result;
      draw();
    },
    (error: unknown) => {
      if (projectScan !== mine || running.signal.aborted) return;
      mine.running = undefined;
      mine.error = failureText(error);
      draw();
    },
  );
}

/** A refresh 100 ms after the last call, only while the panel shows. */
export function scheduleSymbols(): void {
  clearTimeout(timer);
  if (!symbolPanelShown()) return;
  timer = setTimeout(() => refreshSymbols(), 100);
}

export function refreshSymbols(force = false): void {
  applyShown();
  if (!parts) return;
  if (!symbolPanelShown()) {
    dropScan();
    dropProject();
    draw();
    return;
  }
  parts.scope.hidden = projectIdentity() === undefined;
  if (projectIdentity() === undefined) parts.scope.value = "document";
  if (projectScan && projectScan.project !== projectIdentity()) dropProject();
  if (projectScope()) {
    refreshProject(force);
    return;
  }
  dropProject();
  const tab = win.active;
  const view = focusedView() ?? win.panes[0];
  const text = tab && view && tab.state ? view.state.doc : undefined;
  if (!force && scanned && tab && scanned.tab === tab && scanned.text === text) {
    draw();
    return;
  }
  dropScan();
  if (!tab || !text) {
    draw();
    return;
  }
  const running = new AbortController();
  const mine: Scanned = { tab, text, running };
  scanned = mine;
  draw();
  scanDocument(text.toString(), extensionOf(tab.name), running.signal).then(
    (result) => {
      if (scanned !== mine) return;
      mine.running = undefined;
      mine.result = result;
      draw();
    },
    (error: unknown) => {
      if (scanned !== mine || running.signal.aborted) return;
      mine.running = undefined;
      mine.error = failureText(error);
      draw();
    },
  );
}

function parentIds(): Set<number> {
  const ids = new Set<number>();
  for (const s of scanned?.result?.symbols ?? []) if (s.parentId !== undefined) ids.add(s.parentId);
  return ids;
}

/** The last symbol at or before the caret; a scan gives its symbols ordered by position. */
function caretSymbol(symbols: readonly DocumentSymbol[]): DocumentSymbol | undefined {
  const head = (focusedView() ?? win.panes[0])?.state.selection.main.head ?? 0;
  let found: DocumentSymbol | undefined;
  for (const s of symbols) {
    if (s.position > head) break;
    found = s;
  }
  return found;
}

function draw(): void {
  const p = parts;
  if (!p) return;
  const project = projectScope();
  const symbols: DocumentSymbol[] = (project ? projectScan?.result?.symbols : scanned?.result?.symbols) ?? [];
  const groups = [...new Set(symbols.map((s) => s.group).filter((g): g is string => !!g))];
  const chosenGroup = groups.includes(p.group.value) ? p.group.value : "";
  p.group.replaceChildren(option("", "All groups"), ...groups.map((g) => option(g, g)));
  p.group.value = chosenGroup;
  p.group.hidden = groups.length === 0;
  p.group.disabled = !!(project ? projectScan?.running : scanned?.running);
  const hasParents = symbols.some((s) => s.parentId !== undefined);
  p.layout.hidden = !hasParents;
  const options: RowOptions = {
    filter: p.filter.value.trim().toLowerCase(),
    group: chosenGroup,
    byName: p.order.value === "name",
    tree: hasParents && p.layout.value === "tree",
    collapsed,
    pathOf: project ? (s) => (s as ProjectSymbol).path : undefined,
  };
  const { tree } = options;
  const isNarrowed = narrowed(options);
  marked = project ? undefined : caretSymbol(symbols);
  if (tree && p.expand.checked && !isNarrowed && marked) {
    const byId = new Map(symbols.map((s) => [s.id, s]));
    for (let up = marked.parentId; up !== undefined; up = byId.get(up)?.parentId) collapsed.delete(up);
  }
  const rows = panelRows(symbols, options);
  const parents = parentIds();
  p.bulk.hidden = !tree || parents.size === 0 || isNarrowed;
  p.bulk.textContent = [...parents].some((id) => collapsed.has(id)) ? "Expand all" : "Collapse all";
  p.expandLabel.hidden = !tree || parents.size === 0;
  p.copy.disabled = symbols.length === 0;
  p.list.replaceChildren(
    ...rows.map(({ symbol, depth }) => {
      const row = el("button", {
        className: `symbol-row${symbol === marked ? " symbol-current" : ""}`,
        attrs: {
          type: "button",
          role: "listitem",
          title: [symbol.group, symbol.name, project ? (symbol as ProjectSymbol).path : undefined, `Line ${symbol.number}`].filter((x) => x).join(" · "),
        },
      });
      row.style.paddingInlineStart = `${8 + depth * 12}px`;
      if (symbol === marked) row.setAttribute("aria-current", "location");
      row.dataset.position = String(symbol.position);
      rowSymbols.set(row, symbol);
      if (tree && !isNarrowed && parents.has(symbol.id!)) {
        const open = !collapsed.has(symbol.id!);
        const toggle = el("span", { className: "symbol-toggle", text: open ? "▾" : "▸", attrs: { role: "button", "aria-label": `${open ? "Collapse" : "Expand"} ${symbol.name}` } });
        toggle.addEventListener("click", (event) => {
          event.stopPropagation();
          if (open) collapsed.add(symbol.id!);
          else collapsed.delete(symbol.id!);
          draw();
        });
        row.append(toggle);
      }
      const where = project ? `${(symbol as ProjectSymbol).file}:${symbol.number}` : String(symbol.number);
      row.append(el("span", { className: "symbol-name", text: symbol.name }), el("small", { text: where }));
      row.addEventListener("click", () => choose(row, true));
      return row;
    }),
  );
  p.status.textContent = project ? projectStatus(rows.length) : statusText(rows.length);
}

const rowSymbols = new WeakMap<HTMLElement, DocumentSymbol>();

function projectStatus(shownRows: number): string {
  if (!projectScan || projectScan.running) return "Indexing project symbols…";
  if (projectScan.error) return projectScan.error;
  const r = projectScan.result!;
  const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
  return [
    shownRows === 0 ? "No matching symbols." : "",
    r.truncated ? "Showing partial results." : "",
    r.unavailable > 0 ? `${plural(r.unavailable, "project entry", "project entries")} unavailable.` : "",
    r.skipped > 0 ? `${plural(r.skipped, "file", "files")} skipped.` : "",
  ]
    .filter((x) => x)
    .join(" ");
}

function statusText(shownRows: number): string {
  if (scanned?.running) return "Indexing document symbols…";
  if (scanned?.error) return scanned.error;
  if (!scanned) return "Open a text document.";
  if (shownRows === 0) return "No matching symbols.";
  if (scanned.result?.truncated) return "Showing symbols from part of the document.";
  return "";
}

function choose(row: HTMLElement, focusEditor: boolean): void {
  if (projectScope()) {
    const symbol = rowSymbols.get(row) as ProjectSymbol | undefined;
    const project = projectScan?.project;
    if (!symbol || !project || project !== projectIdentity()) return;
    void jumpToProjectSymbol(symbol, project).then((problem) => {
      if (problem) showMessage(problem);
    });
    return;
  }
  const view = focusedView() ?? win.panes[0];
  if (!scanned || !view || win.active !== scanned.tab || view.state.doc !== scanned.text) {
    refreshSymbols(true);
    return;
  }
  const position = Math.min(Number(row.dataset.position), view.state.doc.length);
  view.dispatch({ selection: { anchor: position }, scrollIntoView: true });
  if (focusEditor) view.focus();
}

async function copyList(): Promise<void> {
  const byName = parts?.order.value === "name";
  let text: string;
  let count: number;
  let partial: boolean;
  if (projectScope()) {
    const result = projectScan?.result;
    if (!result || projectScan?.project !== projectIdentity()) {
      refreshSymbols(true);
      return;
    }
    const symbols = inOrder(result.symbols, byName);
    text = symbols.map((s) => `${s.name}\t${s.path}\t${s.number}`).join("\r\n");
    count = symbols.length;
    partial = result.truncated || result.skipped > 0 || result.unavailable > 0;
  } else {
    const view = focusedView() ?? win.panes[0];
    if (!scanned?.result || !view || win.active !== scanned.tab || view.state.doc !== scanned.text) {
      refreshSymbols(true);
      return;
    }
    const symbols = inOrder(scanned.result.symbols, byName);
    text = symbolListText({ symbols, truncated: scanned.result.truncated });
    count = symbols.length;
    partial = scanned.result.truncated;
  }
  try {
    await writeClipboard(text);
    showMessage(`Copied ${count} symbols.${partial ? " The list contains partial results." : ""}`);
  } catch (error) {
    showMessage(failureText(error));
  }
}
