// The bookmark set of an editor state: user and search bookmarks as sorted
// line starts, their names and remembered columns, the changes made to it,
// and how it follows the text through edits.

import type { ChangeDesc, Text } from "@codemirror/state";

export interface BookmarkSet {
  /** Line starts of the user's bookmarks, ascending. */
  readonly manual: readonly number[];
  /** Line starts of search bookmarks, ascending. */
  readonly search: readonly number[];
  /** Names by line start (never empty). */
  readonly names: ReadonlyMap<number, string>;
  /** Remembered carets by line start (only where the caret is not the line start). */
  readonly anchors: ReadonlyMap<number, number>;
}

export const emptySet: BookmarkSet = { manual: [], search: [], names: new Map(), anchors: new Map() };

export type BookmarkChange =
  | { kind: "toggle"; position: number }
  | { kind: "addSearch"; lines: readonly number[] }
  | { kind: "clearSearch" }
  | { kind: "clear" }
  | { kind: "remove"; lines: readonly number[] }
  | { kind: "replace"; set: BookmarkSet }
  | { kind: "name"; position: number; name: string };

/** Index of the first element not below `value`. */
export function lowerBound(list: readonly number[], value: number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid]! < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export const has = (list: readonly number[], value: number) => list[lowerBound(list, value)] === value;

function inserted(list: readonly number[], value: number): number[] {
  const i = lowerBound(list, value);
  if (list[i] === value) return [...list];
  return [...list.slice(0, i), value, ...list.slice(i)];
}

const without = (list: readonly number[], drop: ReadonlySet<number>) => list.filter((p) => !drop.has(p));

function mergeSorted(a: readonly number[], b: readonly number[]): number[] {
  const out: number[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    const next = j >= b.length || (i < a.length && a[i]! <= b[j]!) ? a[i++]! : b[j++]!;
    if (out[out.length - 1] !== next) out.push(next);
  }
  return out;
}

/** The bookmarked lines' starts: both lists, ascending, without repeats. */
export const bookmarkedStarts = (set: BookmarkSet): number[] => mergeSorted(set.manual, set.search);

export const isBookmarked = (set: BookmarkSet, lineStart: number) => has(set.manual, lineStart) || has(set.search, lineStart);

export const hasAny = (set: BookmarkSet) => set.manual.length > 0 || set.search.length > 0;

/** The set after one change; `doc` gives the line of a position. */
export function applyChange(set: BookmarkSet, change: BookmarkChange, doc: Text): BookmarkSet {
  switch (change.kind) {
    case "toggle": {
      const position = Math.max(0, Math.min(change.position, doc.length));
      const start = doc.lineAt(position).from;
      if (isBookmarked(set, start)) return removeLines(set, [start]);
      const anchors = new Map(set.anchors);
      if (position !== start) anchors.set(start, position);
      return { ...set, manual: inserted(set.manual, start), anchors };
    }
    case "addSearch":
      return { ...set, search: mergeSorted(set.search, [...new Set(change.lines)].sort((a, b) => a - b)) };
    case "clearSearch":
      return set.search.length === 0 ? set : { ...set, search: [] };
    case "clear":
      return emptySet;
    case "remove":
      return removeLines(set, change.lines);
    case "replace":
      return change.set;
    case "name": {
      const start = doc.lineAt(Math.max(0, Math.min(change.position, doc.length))).from;
      if (!isBookmarked(set, start)) return set;
      const names = new Map(set.names);
      names.delete(start);
      const name = change.name;
      if (!name) return { ...set, names };
      names.set(start, name);
      return { ...set, names, manual: inserted(set.manual, start) };
    }
  }
}

function removeLines(set: BookmarkSet, lines: readonly number[]): BookmarkSet {
  const drop = new Set(lines);
  const names = new Map([...set.names].filter(([p]) => !drop.has(p)));
  const anchors = new Map([...set.anchors].filter(([p]) => !drop.has(p)));
  return { manual: without(set.manual, drop), search: without(set.search, drop), names, anchors };
}

/**
 * The set after a document change: each position (an anchor's caret where
 * there is one) is mapped and snapped to the start of the line it lands in;
 * on a shared line the first bookmark and its name win.
 */
export function mapSet(set: BookmarkSet, changes: ChangeDesc, doc: Text): BookmarkSet {
  if (!hasAny(set)) return set;
  const manual: number[] = [];
  const names = new Map<number, string>();
  const anchors = new Map<number, number>();
  const seen = new Set<number>();
  for (const start of set.manual) {
    const caret = set.anchors.get(start);
    const mapped = changes.mapPos(caret ?? start);
    const line = doc.lineAt(mapped).from;
    if (seen.has(line)) continue;
    seen.add(line);
    manual.push(line);
    const name = set.names.get(start);
    if (name !== undefined) names.set(line, name);
    if (caret !== undefined && mapped !== line) anchors.set(line, mapped);
  }
  const search: number[] = [];
  const seenSearch = new Set<number>();
  for (const start of set.search) {
    const line = doc.lineAt(changes.mapPos(start)).from;
    if (seenSearch.has(line)) continue;
    seenSearch.add(line);
    search.push(line);
    const name = set.names.get(start);
    if (name !== undefined && !names.has(line)) names.set(line, name);
  }
  manual.sort((a, b) => a - b);
  search.sort((a, b) => a - b);
  return { manual, search, names, anchors };
}

/** The bookmark after the caret's line (wrapping), or before it; undefined without bookmarks. */
export function neighbour(set: BookmarkSet, lineStart: number, direction: 1 | -1): number | undefined {
  const lines = bookmarkedStarts(set);
  if (lines.length === 0) return undefined;
  if (direction > 0) {
    const i = lowerBound(lines, lineStart + 1);
    return lines[i < lines.length ? i : 0];
  }
  const i = lowerBound(lines, lineStart) - 1;
  return lines[i >= 0 ? i : lines.length - 1];
}

export interface LineRun {
  /** 1-based first and last line. */
  first: number;
  last: number;
}

/** Consecutive line numbers as runs. */
export function runsOf(lines: readonly number[]): LineRun[] {
  const runs: LineRun[] = [];
  for (const n of lines) {
    const last = runs[runs.length - 1];
    if (last && n === last.last + 1) last.last = n;
    else if (!last || n > last.last) runs.push({ first: n, last: n });
  }
  return runs;
}

export interface Removal {
  from: number;
  to: number;
}

/** The ranges that delete whole line runs: a run before the last line up to the next line's start, a final run from the break before it. */
export function runRemovals(doc: Text, runs: readonly LineRun[]): Removal[] {
  return runs.map(({ first, last }) => {
    if (last < doc.lines) return { from: doc.line(first).from, to: doc.line(last + 1).from };
    return { from: first > 1 ? doc.line(first).from - 1 : 0, to: doc.length };
  });
}

/**
 * Delete all unbookmarked lines: everything before, between and after the
 * kept lines goes; each kept line keeps its own break, except that the last
 * one loses it when the document's last line is not empty.
 */
export function unbookmarkedRemovals(doc: Text, kept: readonly number[]): Removal[] {
  const out: Removal[] = [];
  let from = 0;
  for (const n of kept) {
    const line = doc.line(n);
    if (line.from > from) out.push({ from, to: line.from });
    from = Math.min(doc.length, line.to + 1);
  }
  const lastKept = doc.line(kept[kept.length - 1]!);
  const lastLineEmpty = doc.line(doc.lines).length === 0;
  const tailFrom = lastLineEmpty ? from : lastKept.to;
  if (doc.length > tailFrom) out.push({ from: tailFrom, to: doc.length });
  return out;
}
