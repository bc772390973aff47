// The search settings of the window: the on/off options of Find and Replace,
// the scope, the column range, the dialect and the special search marker.
// Every change is stored (where it is stored at all) and announced, so each
// panel, menu row and highlighter follows it.

import { settings } from "../settings/store";
import { isValidMarker, readDialect, readMarker, type Dialect } from "./dialects";

export const flagSettings = {
  wrap: ["wrap-editor-search", true],
  bookmarkBeforeFind: ["bookmark-before-find", false],
  closeAfterFind: ["close-after-find", false],
  wordAtCaret: ["find-word-at-caret", false],
  nextUsesSelection: ["find-next-uses-selection", false],
  focusEditorAfterFind: ["focus-editor-after-find", false],
  columnsFromSelection: ["find-columns-from-selection", false],
  bookmarkMatches: ["bookmark-search-matches", false],
  highlightMatches: ["highlight-search-matches", true],
  special: ["editor-special-search", false],
  preserveCase: ["preserve-replacement-case", false],
  replaceFromCaret: ["replace-from-caret", false],
  closeAfterReplaceAll: ["close-after-replace-all", false],
} as const satisfies Record<string, readonly [string, boolean]>;

export type SearchFlag = keyof typeof flagSettings;
export type Scope = "document" | "selected" | "tabs";

/** A column range in visual columns from 1; no end reaches the line's end. */
export interface ColumnRange {
  start: number;
  end?: number;
}

interface SearchSettings {
  flags: Record<SearchFlag, boolean>;
  scope: Scope;
  columns: ColumnRange | undefined;
  dialect: Dialect;
  marker: string;
}

let current: SearchSettings | undefined;
const listeners = new Set<() => void>();

function read(): SearchSettings {
  const store = settings();
  const flags = {} as Record<SearchFlag, boolean>;
  for (const [name, [key, initial]] of Object.entries(flagSettings)) flags[name as SearchFlag] = store.flag(key, initial);
  return {
    flags,
    scope: store.choice("find-scope", ["document", "tabs"] as const, "document"),
    columns: undefined,
    dialect: readDialect(store.text("regex-dialect")),
    marker: readMarker(store.text("special-search-marker")),
  };
}

/** The settings in force, read from storage on first use. */
export function searchSettings(): Readonly<SearchSettings> {
  current ??= read();
  return current;
}

export const searchFlag = (flag: SearchFlag): boolean => searchSettings().flags[flag];

/** Runs after every change of the search settings; the result stops listening. */
export function onSearchSettings(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function changed(): void {
  for (const listener of [...listeners]) listener();
}

/** Writes a setting, ignoring a storage failure (the value holds for this page). */
function store(write: () => void): void {
  try {
    write();
  } catch {
    // storage full or unavailable
  }
}

export function setSearchFlag(flag: SearchFlag, on: boolean): void {
  const s = searchSettings() as SearchSettings;
  if (s.flags[flag] === on) return;
  s.flags[flag] = on;
  store(() => settings().setFlag(flagSettings[flag][0], on));
  changed();
}

export function setScope(scope: Scope): void {
  const s = searchSettings() as SearchSettings;
  s.scope = scope;
  if (scope !== "selected") store(() => settings().setText("find-scope", scope));
  changed();
}

export function setColumns(columns: ColumnRange | undefined): void {
  (searchSettings() as SearchSettings).columns = columns;
  changed();
}

export function setDialect(dialect: Dialect): void {
  const s = searchSettings() as SearchSettings;
  s.dialect = dialect;
  store(() => settings().setText("regex-dialect", dialect));
  changed();
}

/** Sets a valid marker (true), or refuses another (false). */
export function setMarker(marker: string): boolean {
  if (!isValidMarker(marker)) return false;
  (searchSettings() as SearchSettings).marker = marker;
  store(() => settings().setText("special-search-marker", marker));
  changed();
  return true;
}

/** What a macro's playback may change, to be put back when it ends. */
export function snapshotSearchSettings(): SearchSettings {
  const s = searchSettings();
  return { ...s, flags: { ...s.flags }, columns: s.columns && { ...s.columns } };
}

export function restoreSearchSettings(saved: SearchSettings): void {
  current = { ...saved, flags: { ...saved.flags } };
  changed();
}
