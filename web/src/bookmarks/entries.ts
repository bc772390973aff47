// Bookmark entries across tabs for the viewer and the pickers: the entry
// rows, their sort orders, the viewer's column settings and its pages.

import { countColumn, type EditorState } from "@codemirror/state";
import { collator } from "../text/collation";
import { grouped } from "../text/numbers";
import { bookmarkedStarts, type BookmarkSet } from "./model";

export interface EntrySource {
  tabId: number;
  tabIndex: number;
  name: string;
  path: string;
  state: EditorState;
  set: BookmarkSet;
}

export interface BookmarkEntry {
  id: string;
  tabId: number;
  name: string;
  tab: number;
  file: string;
  path: string;
  line: number;
  column: number;
  text: string;
  lineStart: number;
  position: number;
  label: string;
  detail: string;
}

/** Where a bookmarked line leads and how it reads: the remembered caret when `withColumn`, else the line start. */
export interface BookmarkTarget {
  line: number;
  column: number;
  name: string;
  position: number;
  label: string;
}

/** The target of the bookmark on the line starting at `start`; the column is the display column plus 1. */
export function bookmarkTarget(state: EditorState, set: BookmarkSet, start: number, withColumn: boolean): BookmarkTarget {
  const line = state.doc.lineAt(start);
  const position = withColumn ? (set.anchors.get(start) ?? start) : start;
  const column = countColumn(line.text.slice(0, position - line.from), state.tabSize) + 1;
  const name = set.names.get(start) ?? "";
  return { line: line.number, column, name, position, label: `${name ? `${name} · ` : ""}Line ${line.number}, column ${column}` };
}

/** The entries of the given tabs, in tab order and line order. */
export function buildEntries(sources: readonly EntrySource[], allTabs: boolean, withColumn: boolean): BookmarkEntry[] {
  const out: BookmarkEntry[] = [];
  for (const s of sources) {
    for (const start of bookmarkedStarts(s.set)) {
      if (start > s.state.doc.length) continue;
      const line = s.state.doc.lineAt(start);
      const { column, name, position, label } = bookmarkTarget(s.state, s.set, start, withColumn);
      const trimmed = line.text.trim().slice(0, 100);
      out.push({
        id: `${s.tabId}:${start}`,
        tabId: s.tabId,
        name,
        tab: s.tabIndex,
        file: s.name,
        path: s.path,
        line: line.number,
        column,
        text: line.text,
        lineStart: start,
        position,
        label: allTabs ? `${s.name} · ${label}` : label,
        detail: allTabs ? `${trimmed} · ${s.path}` : trimmed,
      });
    }
  }
  return out;
}

type Compare = (a: BookmarkEntry, b: BookmarkEntry) => number;

const byText = (a: string, b: string) => collator("labels").compare(a, b);
const tabOrder: Compare = (a, b) => a.tab - b.tab || a.line - b.line;

/** The pickers' seven sort orders. */
export const entrySorts: { label: string; compare: Compare }[] = [
  { label: "Tab order", compare: tabOrder },
  { label: "Name", compare: (a, b) => (a.name ? 0 : 1) - (b.name ? 0 : 1) || byText(a.name, b.name) || tabOrder(a, b) },
  { label: "File", compare: (a, b) => byText(a.file, b.file) || tabOrder(a, b) },
  { label: "Path", compare: (a, b) => byText(a.path, b.path) || tabOrder(a, b) },
  { label: "Line", compare: (a, b) => a.line - b.line || tabOrder(a, b) },
  { label: "Column", compare: (a, b) => a.column - b.column || tabOrder(a, b) },
  { label: "Line text", compare: (a, b) => byText(a.text, b.text) || tabOrder(a, b) },
];

// The viewer's columns

export type ColumnKey = "name" | "file" | "line" | "column" | "text";
export const columnKeys: readonly ColumnKey[] = ["name", "file", "line", "column", "text"];
export const columnHeadings: Record<ColumnKey, string> = { name: "Name", file: "File", line: "Line", column: "Column", text: "Line text" };

export interface ColumnConfig {
  order: ColumnKey[];
  visible: ColumnKey[];
}

export const defaultColumns = (): ColumnConfig => ({ order: [...columnKeys], visible: [...columnKeys] });

/** A stored configuration, used only when `order` holds each key once and `visible` is a non-empty list of keys without repeats. */
export function readColumns(value: unknown): ColumnConfig {
  const r = value as { order?: unknown; visible?: unknown } | null;
  if (!r || typeof r !== "object" || !Array.isArray(r.order) || !Array.isArray(r.visible)) return defaultColumns();
  const isKey = (k: unknown): k is ColumnKey => columnKeys.includes(k as ColumnKey);
  const order = r.order;
  const visible = r.visible;
  if (order.length !== columnKeys.length || !order.every(isKey) || new Set(order).size !== order.length) return defaultColumns();
  if (visible.length === 0 || !visible.every(isKey) || new Set(visible).size !== visible.length) return defaultColumns();
  return { order: [...order], visible: [...visible] };
}

/** The columns shown: the visible keys in order, without `file` unless all tabs are listed; `line` when none remains. */
export function shownColumns(config: ColumnConfig, allTabs: boolean): ColumnKey[] {
  const shown = config.order.filter((k) => config.visible.includes(k) && (allTabs || k !== "file"));
  return shown.length ? shown : ["line"];
}

export const viewerPageSize = 100;

export const pageCount = (total: number) => Math.max(1, Math.ceil(total / viewerPageSize));

export const clampPage = (page: number, total: number) => Math.max(0, Math.min(page, pageCount(total) - 1));

export function viewerStatus(total: number, page: number): string {
  if (total === 0) return "No bookmarks";
  const pages = pageCount(total);
  return `${grouped(total)} bookmarks${pages > 1 ? ` · Page ${page + 1} of ${pages}` : ""}`;
}

export function cellText(entry: BookmarkEntry, key: ColumnKey): string {
  switch (key) {
    case "name":
      return entry.name;
    case "file":
      return entry.file;
    case "line":
      return String(entry.line);
    case "column":
      return String(entry.column);
    case "text":
      return entry.text;
  }
}
