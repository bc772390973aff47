// Saved searches: named complete queries of the Find panel with their dialect.

import { SearchQuery } from "@codemirror/search";
import { settings } from "../settings/store";
import { readDialect, translatePattern, type Dialect } from "./dialects";

export interface SavedSearch {
  name: string;
  query: Record<string, unknown> & { search: string };
  dialect: Dialect;
}

export const savedSearchLimit = 100;
const key = "saved-searches";

/** The query a saved entry holds, or undefined when it does not make a valid query for its dialect. */
export function savedQuery(entry: { query: Record<string, unknown>; dialect: Dialect }): SearchQuery | undefined {
  const q = entry.query;
  const flag = (name: string) => q[name] === true;
  const search = typeof q.search === "string" ? q.search : "";
  let pattern = search;
  if (flag("regexp") && entry.dialect !== "native") {
    try {
      pattern = translatePattern(search, entry.dialect, "editor");
    } catch {
      return undefined;
    }
  }
  const check = new SearchQuery({ search: pattern, regexp: flag("regexp") });
  if (!check.valid) return undefined;
  return new SearchQuery({
    search,
    replace: typeof q.replace === "string" ? q.replace : "",
    caseSensitive: flag("caseSensitive"),
    regexp: flag("regexp"),
    wholeWord: flag("wholeWord"),
    literal: flag("literal"),
  });
}

function entry(item: unknown): SavedSearch | undefined {
  if (typeof item !== "object" || item === null) return undefined;
  const { name, query, dialect } = item as Record<string, unknown>;
  if (typeof name !== "string" || typeof query !== "object" || query === null) return undefined;
  if (typeof (query as Record<string, unknown>).search !== "string") return undefined;
  const saved = { name, query: query as SavedSearch["query"], dialect: readDialect(dialect) };
  return savedQuery(saved) ? saved : undefined;
}

export function readSavedSearches(): SavedSearch[] {
  return settings().jsonList(key, entry, savedSearchLimit);
}

function write(list: readonly SavedSearch[]): void {
  try {
    settings().setJson(key, list);
  } catch {
    // storage failures are ignored
  }
}

export const tooManySavedText = "Remove a saved search before adding another.";

/** Stores a search: in place of one of the same name, else appended (refused at the limit). */
export function storeSavedSearch(saved: SavedSearch): void {
  const list = readSavedSearches();
  const at = list.findIndex((s) => s.name === saved.name);
  if (at >= 0) list[at] = saved;
  else if (list.length >= savedSearchLimit) throw tooManySavedText;
  else list.push(saved);
  write(list);
}

export function removeSavedSearch(name: string): void {
  write(readSavedSearches().filter((s) => s.name !== name));
}
