// Keeping bookmarks and folds with a file: the record written when its tab
// closes and read back when the file opens again, and the fields the
// recovery workspace carries for open tabs.

import type { EditorState, StateEffect } from "@codemirror/state";
import { contributions } from "../contributions";
import { showMessage } from "../frame/api";
import { foldAccess, type TabRecordPart } from "../tabs/points";
import { isModified, type Tab } from "../tabs/tab";
import { hasAny, type BookmarkSet } from "./model";
import { readRecord, readSet, readFolds, recordPrefix, storedSet, writeRecord, type Fold, type LayoutRecord, type StoredSet } from "./record";
import { bookmarkFlag, bookmarksOf, changeBookmarks } from "./state";

const storageKey = (path: string) => `brightquill-${recordPrefix}${path}`;

/** Folded ranges of a state, through the folding feature's point (none without it). */
export function foldsOf(state: EditorState): Fold[] {
  return contributions.last(foldAccess)?.folds(state) ?? [];
}

/** The layout fields of a tab record: the bookmark set, folds and the panes' own sets. */
export interface LayoutFields {
  bookmarks: StoredSet;
  folds: Fold[];
  splitBookmarks?: [StoredSet, StoredSet];
}

function tabSets(tab: Tab): { main: BookmarkSet; split?: [BookmarkSet, BookmarkSet] } | undefined {
  if (!tab.state) return undefined;
  const main = bookmarksOf(tab.state);
  const split = tab.splitPanes && bookmarkFlag("independentSplit")
    ? ([bookmarksOf(tab.splitPanes.states[0]), bookmarksOf(tab.splitPanes.states[1])] as [BookmarkSet, BookmarkSet])
    : undefined;
  return { main, split };
}

export function layoutFields(tab: Tab): LayoutFields | undefined {
  const sets = tabSets(tab);
  if (!sets || !tab.state) return undefined;
  return {
    bookmarks: storedSet(sets.main),
    folds: foldsOf(tab.state),
    ...(sets.split ? { splitBookmarks: [storedSet(sets.split[0]), storedSet(sets.split[1])] as [StoredSet, StoredSet] } : {}),
  };
}

/** Puts stored layout fields into a tab's state, each piece checked; a bad piece is left out. */
export function applyLayoutFields(tab: Tab, fields: { bookmarks?: unknown; folds?: unknown; splitBookmarks?: unknown }): void {
  if (!tab.state) return;
  const doc = tab.state.doc;
  const effects: StateEffect<unknown>[] = [];
  const set = readSet(fields.bookmarks, doc);
  if (set) effects.push(changeBookmarks.of({ kind: "replace", set }));
  const folds = readFolds(fields.folds, doc);
  const access = contributions.last(foldAccess);
  if (access && folds.length) effects.push(...access.foldEffects(folds));
  if (effects.length) tab.state = tab.state.update({ effects }).state;
  if (Array.isArray(fields.splitBookmarks) && fields.splitBookmarks.length === 2 && tab.splitPanes) {
    const [a, b] = fields.splitBookmarks.map((s) => readSet(s, doc));
    if (a && b) {
      const [sa, sb] = tab.splitPanes.states;
      tab.splitPanes = {
        ...tab.splitPanes,
        states: [sa.update({ effects: changeBookmarks.of({ kind: "replace", set: a }) }).state, sb.update({ effects: changeBookmarks.of({ kind: "replace", set: b }) }).state],
      };
    }
  }
}

/** The bookmarks and folds of a tab's recovery record: kept while it has any and its edits are kept, back when its layout is kept. */
export const layoutRecordPart: TabRecordPart = {
  save: (tab, dropEdits) => {
    const sets = dropEdits ? undefined : tabSets(tab);
    const fields = sets && layoutFields(tab);
    if (!sets || !fields || !(hasAny(sets.main) || sets.split?.some(hasAny) || fields.folds.length > 0)) return undefined;
    return { ...fields };
  },
  read: (stored) => {
    const fields: Record<string, unknown> = {};
    if (stored.bookmarks !== undefined) fields.bookmarks = stored.bookmarks;
    if (Array.isArray(stored.folds)) fields.folds = stored.folds;
    if (stored.splitBookmarks !== undefined) fields.splitBookmarks = stored.splitBookmarks;
    return fields;
  },
  restore: (tab, fields, { keepLayout }) => {
    if (keepLayout) applyLayoutFields(tab, fields);
  },
};

/** A closing tab's record: written when saving is on and it has a stamp, no unsaved edits and a bookmark or fold. */
export function saveFileLayout(tab: Tab): void {
  if (!tab.path) return;
  const key = storageKey(tab.path);
  try {
    const fields = layoutFields(tab);
    const sets = tabSets(tab);
    const any = !!sets && (hasAny(sets.main) || !!sets.split?.some(hasAny) || (fields?.folds.length ?? 0) > 0);
    if (!bookmarkFlag("save") || !any || !fields || !tab.stamp || isModified(tab)) {
      window.localStorage.removeItem(key);
      return;
    }
    const record: LayoutRecord = { ...fields, stamp: tab.stamp, encoding: tab.encoding, written: Date.now() };
    writeRecord(window.localStorage, key, record);
  } catch (error) {
    showMessage(error instanceof Error ? error.message : String(error));
  }
}

/** A file opened as text gets its stored bookmarks and folds back when the record still fits the file. */
export function restoreFileLayout(tab: Tab): void {
  if (!tab.path || !tab.state) return;
  let text: string | null;
  try {
    text = window.localStorage.getItem(storageKey(tab.path));
  } catch {
    return;
  }
  const restored = readRecord(text, tab.state.doc, tab.stamp, tab.encoding);
  if (!restored) return;
  applyLayoutFields(tab, restored);
}
