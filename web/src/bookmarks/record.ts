// The stored form of a file's bookmarks and folds: writing a record and
// reading one back piece by piece, each piece checked against the document.

import type { Text } from "@codemirror/state";
import { emptySet, type BookmarkSet } from "./model";
import { readJson, readJsonRecord } from "../settings/readers";

export const recordPrefix = "file-bookmarks:";

export interface StoredSet {
  manual: number[];
  search: number[];
  names: { position: number; name: string }[];
  anchors: { position: number; caret: number }[];
}

export interface Fold {
  from: number;
  to: number;
}

export interface LayoutRecord {
  bookmarks: StoredSet;
  folds: Fold[];
  splitBookmarks?: [StoredSet, StoredSet];
  stamp: string;
  encoding: string;
  /** When the record was written (ms since 1970); readers ignore it. */
  written: number;
}

export const storedSet = (set: BookmarkSet): StoredSet => ({
  manual: [...set.manual],
  search: [...set.search],
  names: [...set.names].map(([position, name]) => ({ position, name })),
  anchors: [...set.anchors].map(([position, caret]) => ({ position, caret })),
});

/** A stored stamp matches when equal, or when a stamp without "|" equals the current one's part before its first "|". */
export function stampMatches(stored: string, current: string): boolean {
  if (stored === current) return true;
  if (stored.includes("|")) return false;
  const bar = current.indexOf("|");
  return bar >= 0 && current.slice(0, bar) === stored;
}

const isPosition = (value: unknown, doc: Text): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= doc.length;

const isLineStart = (value: unknown, doc: Text): value is number => isPosition(value, doc) && doc.lineAt(value).from === value;

const record = (value: unknown): Record<string, unknown> | undefined =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;

/** A stored set checked against the document; undefined when its lists are missing. */
export function readSet(value: unknown, doc: Text): BookmarkSet | undefined {
  const r = record(value);
  if (!r || !Array.isArray(r.manual) || !Array.isArray(r.search)) return undefined;
  const starts = (list: unknown[]) => [...new Set(list.filter((p): p is number => isLineStart(p, doc)))].sort((a, b) => a - b);
  const manual = starts(r.manual);
  const search = starts(r.search);
  const inManual = new Set(manual);
  const names = new Map<number, string>();
  for (const item of Array.isArray(r.names) ? r.names : []) {
    const n = record(item);
    if (!n || !isPosition(n.position, doc) || !inManual.has(n.position)) continue;
    if (typeof n.name !== "string" || !n.name.trim()) continue;
    if (!names.has(n.position)) names.set(n.position, n.name);
  }
  const anchors = new Map<number, number>();
  for (const item of Array.isArray(r.anchors) ? r.anchors : []) {
    const a = record(item);
    if (!a || !isPosition(a.position, doc) || !inManual.has(a.position) || !isPosition(a.caret, doc)) continue;
    const line = doc.lineAt(a.position);
    if (a.caret <= line.from || a.caret > line.to) continue;
    anchors.set(a.position, a.caret);
  }
  return { manual, search, names, anchors };
}

export function readFolds(value: unknown, doc: Text): Fold[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((item) => {
    const f = record(item);
    return f && isPosition(f.from, doc) && isPosition(f.to, doc) && f.from < f.to ? [{ from: f.from, to: f.to }] : [];
  });
}

export interface RestoredLayout {
  bookmarks: BookmarkSet;
  folds: Fold[];
  splitBookmarks?: [BookmarkSet, BookmarkSet];
}

/** A stored record for a file opened with `stamp` and `encoding`; undefined when it does not apply. */
export function readRecord(text: string | null | undefined, doc: Text, stamp: string | null, encoding: string): RestoredLayout | undefined {
  if (!text || !stamp) return undefined;
  const r = record(readJson(text));
  if (!r || typeof r.stamp !== "string" || !stampMatches(r.stamp, stamp) || r.encoding !== encoding) return undefined;
  const bookmarks = readSet(r.bookmarks, doc) ?? emptySet;
  const folds = readFolds(r.folds, doc);
  let splitBookmarks: [BookmarkSet, BookmarkSet] | undefined;
  if (Array.isArray(r.splitBookmarks) && r.splitBookmarks.length === 2) {
    const a = readSet(r.splitBookmarks[0], doc);
    const b = readSet(r.splitBookmarks[1], doc);
    if (a && b) splitBookmarks = [a, b];
  }
  return { bookmarks, folds, splitBookmarks };
}

export interface RecordStorage {
  setItem(key: string, value: string): void;
  getItem(key: string): string | null;
  removeItem(key: string): void;
  key(index: number): string | null;
  readonly length: number;
}

const isQuotaError = (error: unknown) =>
  error instanceof DOMException && (error.name === "QuotaExceededError" || error.code === 22);

/**
 * Writes a record; only when storage is full are the oldest records of this
 * kind (by their `written` time) removed, and the write tried once more.
 */
export function writeRecord(storage: RecordStorage, key: string, value: LayoutRecord, dropShare = 0.25): void {
  const text = JSON.stringify(value);
  try {
    storage.setItem(key, text);
    return;
  } catch (error) {
    if (!isQuotaError(error)) throw error;
  }
  const records: { key: string; written: number }[] = [];
  for (let i = 0; i < storage.length; i++) {
    const k = storage.key(i);
    if (!k || !k.startsWith(`brightquill-${recordPrefix}`) || k === key) continue;
    const w = readJsonRecord(storage.getItem(k) ?? undefined)?.written;
    const written = typeof w === "number" ? w : 0;
    records.push({ key: k, written });
  }
  records.sort((a, b) => a.written - b.written);
  const count = Math.max(1, Math.ceil(records.length * dropShare));
  for (const r of records.slice(0, count)) storage.removeItem(r.key);
  storage.setItem(key, text);
}
