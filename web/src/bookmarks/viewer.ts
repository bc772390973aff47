// The bookmark viewer under the editor: a paged table of the bookmarks of
// the active tab or of every tab, with row selection, a column editor and
// the bookmarked-line commands; and the bookmark pickers.

import { contributions } from "../contributions";
import { el, runCommand, showPopupMenu, type PopupEntry } from "../frame/api";
import { openPicker, type PickerEntry } from "../pickers/picker";
import { settings } from "../settings/store";
import { checkpoint } from "../tabs/points";
import * as ops from "../tabs/operations";
import { focusedView } from "../tabs/render";
import { hasEditableText, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { activeHasBookmarks, bookmarkedLinesCommand, changeInTab, editBookmarkName } from "./commands";
import {
  buildEntries,
  cellText,
  clampPage,
  columnHeadings,
  entrySorts,
  pageCount,
  readColumns,
  shownColumns,
  viewerPageSize,
  viewerStatus,
  type BookmarkEntry,
  type ColumnConfig,
  type ColumnKey,
} from "./entries";
import { bookmarkFlag, bookmarksOf } from "./state";

export const changedDocumentText = "The document changed. Choose the bookmark again.";

function tabState(tab: Tab) {
  if (tab === win.shown && win.panes.length > 0) return (win.panes[win.focusedPane] ?? win.panes[0]!).state;
  if (tab.splitPanes && bookmarkFlag("independentSplit") && tab !== win.active) return tab.splitPanes.states[0];
  return tab.state;
}

/** The entries of the active tab or of every text tab. */
export function currentEntries(allTabs: boolean): BookmarkEntry[] {
  const tabs = allTabs ? win.tabs : win.active ? [win.active] : [];
  const sources = tabs.flatMap((tab) => {
    const state = tab.hex ? null : tabState(tab);
    return state ? [{ tabId: tab.id, tabIndex: win.tabs.indexOf(tab), name: tab.name, path: tab.path ?? "", state, set: bookmarksOf(state) }] : [];
  });
  return buildEntries(sources, allTabs, bookmarkFlag("column"));
}

const entryDocs = new WeakMap<BookmarkEntry, unknown>();

function remember(entries: BookmarkEntry[]): BookmarkEntry[] {
  for (const e of entries) {
    const tab = win.tabs.find((t) => t.id === e.tabId);
    if (tab) entryDocs.set(e, tabState(tab)?.doc);
  }
  return entries;
}

function entryTab(entry: BookmarkEntry): Tab | undefined {
  const tab = win.tabs.find((t) => t.id === entry.tabId);
  if (!tab || tabState(tab)?.doc !== entryDocs.get(entry)) return undefined;
  return tab;
}

/** Switches to the entry's tab (out of hex view) and jumps to its position. */
export async function visitEntry(entry: BookmarkEntry): Promise<void> {
  const tab = entryTab(entry);
  if (!tab) throw changedDocumentText;
  if (tab.hex) tab.hex = false;
  if (win.active !== tab || !focusedView()) await ops.activate(tab);
  await ops.goTo(entry.position);
}

async function renameEntry(entry: BookmarkEntry): Promise<void> {
  const tab = entryTab(entry);
  if (!tab) throw changedDocumentText;
  if (win.active !== tab) await ops.activate(tab);
  await editBookmarkName(entry.lineStart);
}

function removeEntries(entries: readonly BookmarkEntry[]): void {
  for (const e of entries) {
    const tab = win.tabs.find((t) => t.id === e.tabId);
    if (tab) changeInTab(tab, { kind: "remove", lines: [e.lineStart] });
  }
  contributions.notify(checkpoint);
}

// Pickers

export async function bookmarkPicker(kind: "active" | "tabs" | "names"): Promise<void> {
  const entries = remember(currentEntries(kind !== "active"));
  if (entries.length === 0) throw kind === "active" ? "No bookmarks in this document." : "No bookmarks in open tabs.";
  const title = kind === "active" ? "Bookmarks" : kind === "tabs" ? "Bookmarks in open tabs" : "Bookmarks by name";
  const byItem = new Map<PickerEntry, BookmarkEntry>();
  const items = entries.map((e) => {
    const item: PickerEntry = { label: e.label, detail: e.detail, action: () => visitEntry(e) };
    byItem.set(item, e);
    return item;
  });
  const choices = entrySorts.map((s) => ({ label: s.label, compare: (a: PickerEntry, b: PickerEntry) => s.compare(byItem.get(a)!, byItem.get(b)!) }));
  await openPicker(title, items, runCommand, { choices, initial: kind === "names" ? 1 : 0 });
}

// The viewer

const viewerKey = "bookmark-viewer";
const allKey = "bookmark-viewer-all";
const columnsKey = "bookmark-viewer-columns";

let section: HTMLElement | null = null;
let entries: BookmarkEntry[] = [];
let selected = new Set<string>();
let page = 0;
let queued = false;
let parts: {
  all: HTMLInputElement;
  rename: HTMLButtonElement;
  remove: HTMLButtonElement;
  copy: HTMLButtonElement;
  cut: HTMLButtonElement;
  del: HTMLButtonElement;
  columnsList: HTMLElement;
  table: HTMLTableElement;
  status: HTMLElement;
  previous: HTMLButtonElement;
  next: HTMLButtonElement;
};

export const viewerShown = () => !!section && !section.hidden;

const columns = (): ColumnConfig => readColumns(settings().json(columnsKey));
const allTabs = () => settings().flag(allKey, false);

/** A panel button whose action runs through the command runner. */
export function panelButton(text: string, action: () => unknown, label?: string): HTMLButtonElement {
  const b = el("button", { text, attrs: { type: "button", ...(label ? { "aria-label": label } : {}) } });
  b.addEventListener("click", () => void runCommand(action));
  return b;
}

const button = panelButton;

function build(): HTMLElement | null {
  if (section) return section;
  const host = document.getElementById("bookmark-viewer");
  if (!host) return null;
  host.setAttribute("aria-label", "Bookmark viewer");
  const all = el("input", { attrs: { type: "checkbox" } });
  all.addEventListener("change", () => {
    settings().setFlag(allKey, all.checked);
    page = 0;
    selected = new Set();
    refreshViewer();
  });
  const rename = button("Rename", () => {
    const first = entries.find((e) => selected.has(e.id));
    return first && renameEntry(first);
  });
  const remove = button("Remove", () => {
    removeEntries(entries.filter((e) => selected.has(e.id)));
    selected = new Set();
    refreshViewer();
  });
  const copy = button("Copy", () => bookmarkedLinesCommand("copy"));
  const cut = button("Cut", () => bookmarkedLinesCommand("cut"));
  const del = button("Delete", () => bookmarkedLinesCommand("delete"));
  const columnsList = el("ul", { className: "bookmark-columns" });
  const table = el("table", { attrs: { "aria-label": "Bookmarks" } });
  const status = el("span", { attrs: { role: "status" } });
  const previous = button("Previous page", () => {
    page = Math.max(0, page - 1);
    render();
  });
  const next = button("Next page", () => {
    page += 1;
    render();
  });
  host.replaceChildren(
    el(
      "header",
      { className: "bookmark-viewer-header" },
      el("h2", { text: "Bookmarks" }),
      el("label", {}, all, " All open files"),
      rename,
      remove,
      el("details", {}, el("summary", { text: "Bookmarked lines" }), copy, cut, del),
      el("details", {}, el("summary", { text: "Columns" }), columnsList),
      button("×", () => hideViewer(), "Close bookmark viewer"),
    ),
    el("div", { className: "bookmark-table-wrap" }, table),
    el("footer", { className: "bookmark-viewer-footer" }, status, previous, next),
  );
  host.addEventListener("contextmenu", (event) => {
    const row = (event.target as Element).closest<HTMLElement>("tr[data-id]");
    if (!row) return;
    event.preventDefault();
    const id = row.dataset.id!;
    if (!selected.has(id)) selected = new Set([id]);
    render();
    rowMenu(event, row);
  });
  parts = { all, rename, remove, copy, cut, del, columnsList, table, status, previous, next };
  section = host;
  return host;
}

function rowMenu(event: MouseEvent, anchor: HTMLElement): void {
  const chosen = entries.filter((e) => selected.has(e.id));
  const items: PopupEntry[] = [
    { label: "Go to bookmark", action: () => chosen[0] && visitEntry(chosen[0]), enabled: () => chosen.length > 0 },
    { label: "Rename bookmark…", action: () => chosen[0] && renameEntry(chosen[0]), enabled: () => chosen.length === 1 },
    { label: "Remove selected bookmarks", action: () => { removeEntries(chosen); selected = new Set(); refreshViewer(); }, enabled: () => chosen.length > 0 },
    null,
    { label: "Copy all bookmarked lines", action: () => bookmarkedLinesCommand("copy"), enabled: activeHasBookmarks },
    { label: "Cut all bookmarked lines", action: () => bookmarkedLinesCommand("cut"), enabled: editableWithBookmarks },
    { label: "Delete all bookmarked lines", action: () => bookmarkedLinesCommand("delete"), enabled: editableWithBookmarks },
  ];
  showPopupMenu(event, anchor, items, { label: "Bookmark viewer actions", placement: "pointer" });
}

const editableWithBookmarks = () => activeHasBookmarks() && hasEditableText(win.active) && !win.active?.readOnly;

function focusKey(): { id?: string; kind?: string } {
  const active = document.activeElement as HTMLElement | null;
  const row = active?.closest<HTMLElement>("tr[data-id]");
  return row ? { id: row.dataset.id, kind: active!.tagName } : {};
}

function render(): void {
  if (!section) return;
  const all = allTabs();
  const config = columns();
  const shown = shownColumns(config, all);
  page = clampPage(page, entries.length);
  const focus = focusKey();
  const rows = entries.slice(page * viewerPageSize, (page + 1) * viewerPageSize);
  const head = el("tr", {}, el("th", { attrs: { "aria-label": "Select bookmarks" } }), ...shown.map((k) => el("th", { text: columnHeadings[k] })));
  const body = rows.map((entry) => {
    const box = el("input", { attrs: { type: "checkbox", "aria-label": `Select ${entry.file}, line ${entry.line}, column ${entry.column}` } });
    box.checked = selected.has(entry.id);
    box.addEventListener("change", () => {
      if (box.checked) selected.add(entry.id);
      else selected.delete(entry.id);
      render();
    });
    const cells = shown.map((key, i) => {
      const value = cellText(entry, key);
      const td = el("td", value ? { attrs: { title: value } } : {});
      if (i === 0) {
        const go = el("button", { text: value || `Line ${entry.line}`, attrs: { type: "button", "aria-label": `Go to ${entry.file}, line ${entry.line}, column ${entry.column}` } });
        go.addEventListener("click", () => void runCommand(() => visitEntry(entry)));
        td.append(go);
      } else td.textContent = value;
      return td;
    });
    return el("tr", { attrs: { "data-id": entry.id } }, el("td", {}, box), ...cells);
  });
  parts.table.replaceChildren(el("thead", {}, head), el("tbody", {}, ...body));
  const pages = pageCount(entries.length);
  parts.status.textContent = viewerStatus(entries.length, page);
  parts.previous.hidden = parts.next.hidden = pages <= 1;
  parts.previous.disabled = page === 0;
  parts.next.disabled = page >= pages - 1;
  parts.all.checked = all;
  const count = entries.filter((e) => selected.has(e.id)).length;
  parts.rename.disabled = count !== 1;
  parts.remove.disabled = count === 0;
  parts.copy.disabled = !activeHasBookmarks();
  parts.cut.disabled = parts.del.disabled = !editableWithBookmarks();
  renderColumnEditor(config);
  if (focus.id) {
    const row = parts.table.querySelector<HTMLElement>(`tr[data-id="${CSS.escape(focus.id)}"]`);
    (row?.querySelector<HTMLElement>(focus.kind === "INPUT" ? "input" : "button") ?? undefined)?.focus();
  }
}

function renderColumnEditor(config: ColumnConfig, focusOn?: { key: ColumnKey; control: string }): void {
  const store = (next: ColumnConfig, key: ColumnKey, control: string) => {
    settings().setJson(columnsKey, next);
    render();
    renderColumnEditor(next, { key, control });
  };
  const items = config.order.map((key, i) => {
    const box = el("input", { attrs: { type: "checkbox", "data-control": "box" } });
    box.checked = config.visible.includes(key);
    box.disabled = box.checked && config.visible.length === 1;
    box.addEventListener("change", () => {
      const visible = box.checked ? [...config.visible, key] : config.visible.filter((k) => k !== key);
      store({ order: config.order, visible }, key, "box");
    });
    const move = (by: number) => {
      const order = [...config.order];
      [order[i], order[i + by]] = [order[i + by]!, order[i]!];
      store({ order, visible: config.visible }, key, by < 0 ? "up" : "down");
    };
    const up = el("button", { text: "↑", attrs: { type: "button", "aria-label": `Move ${columnHeadings[key]} up`, "data-control": "up" } });
    const down = el("button", { text: "↓", attrs: { type: "button", "aria-label": `Move ${columnHeadings[key]} down`, "data-control": "down" } });
    up.disabled = i === 0;
    down.disabled = i === config.order.length - 1;
    up.addEventListener("click", () => move(-1));
    down.addEventListener("click", () => move(1));
    return el("li", { attrs: { "data-key": key } }, el("label", {}, box, ` ${columnHeadings[key]}`), up, down);
  });
  parts.columnsList.replaceChildren(...items);
  if (focusOn) {
    const item = parts.columnsList.querySelector(`li[data-key="${focusOn.key}"]`);
    const target = item?.querySelector<HTMLElement>(`[data-control="${focusOn.control}"]`);
    (target && !(target as HTMLButtonElement).disabled ? target : item?.querySelector<HTMLElement>("input"))?.focus();
  }
}

/** Rebuilds the entries and the table (only while shown). */
export function refreshViewer(): void {
  if (!viewerShown()) return;
  entries = remember(currentEntries(allTabs()));
  const ids = new Set(entries.map((e) => e.id));
  selected = new Set([...selected].filter((id) => ids.has(id)));
  render();
}

/** Asks for a refresh once per burst of changes. */
export function queueViewerRefresh(): void {
  if (queued || !viewerShown()) return;
  queued = true;
  queueMicrotask(() => {
    queued = false;
    refreshViewer();
  });
}

export function showViewer(): void {
  if (!build()) return;
  settings().setFlag(viewerKey, true);
  section!.hidden = false;
  refreshViewer();
  section!.querySelector<HTMLElement>("input, button")?.focus();
}

export function hideViewer(): void {
  if (!section) return;
  settings().setFlag(viewerKey, false);
  section.hidden = true;
  focusedView()?.focus();
}

/** At page start: the viewer as it was left. */
export function restoreViewer(): void {
  if (settings().flag(viewerKey, false)) {
    if (!build()) return;
    section!.hidden = false;
    refreshViewer();
  }
}
