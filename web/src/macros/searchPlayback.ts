// The Find panel's search as a macro step holds it: read from the panel's
// settings while recording, set on the panel while a command step plays, and
// the panel's own settings put back when the playback ends.

import { getSearchQuery, SearchQuery, setSearchQuery } from "@codemirror/search";
import type { StateEffect } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { translatePattern } from "../search/dialects";
import { restoreSearchSettings, searchSettings, snapshotSearchSettings } from "../search/options";
import { columnText, parseColumns, searchSelection, setSearchSelection } from "../search/query";
import type { SearchRecord } from "./steps";

/** The search record of a query run through the Find panel now. */
export function searchRecordOf(query: SearchQuery): SearchRecord {
  const s = searchSettings();
  const record: SearchRecord = {
    search: query.search, replace: query.replace, caseSensitive: query.caseSensitive, regexp: query.regexp, wholeWord: query.wholeWord,
  };
  if (query.literal) record.literal = true;
  if (s.scope !== "document") record.scope = s.scope;
  if (s.columns) record.columns = columnText(s.columns);
  if (s.flags.preserveCase) record.preserveCase = true;
  if (query.regexp && s.dialect !== "native") record.dialect = s.dialect;
  if (!query.regexp && s.flags.special) record.special = true;
  return record;
}

function validPattern(record: SearchRecord, query: SearchQuery): boolean {
  if (!record.regexp || !record.dialect) return query.valid;
  try {
    new RegExp(translatePattern(record.search, record.dialect, "editor"), "u");
    return true;
  } catch {
    return false;
  }
}

interface Saved {
  settings: ReturnType<typeof snapshotSearchSettings>;
  view: EditorView;
  query: SearchQuery;
  scoped: boolean;
}

let saved: Saved | undefined;

/** Sets the recorded search on the panel before its command runs. */
export function applySearchRecord(view: EditorView, record: SearchRecord): void {
  const query = new SearchQuery({
    search: record.search, replace: record.replace, caseSensitive: record.caseSensitive, regexp: record.regexp,
    wholeWord: record.wholeWord, literal: record.literal ?? false,
  });
  if (!validPattern(record, query)) throw new Error(`The macro’s search “${record.search}” isn’t a valid regular expression.`);
  saved ??= { settings: snapshotSearchSettings(), view, query: getSearchQuery(view.state), scoped: false };
  const effects: StateEffect<unknown>[] = [setSearchQuery.of(query)];
  if (record.scope === "selected" && !saved.scoped) {
    const ranges = view.state.selection.ranges.filter((r) => !r.empty).map((r) => ({ from: r.from, to: r.to }));
    if (ranges.length > 0) effects.push(setSearchSelection.of(ranges));
    else if ((view.state.field(searchSelection, false)?.length ?? 0) === 0) throw new Error("The macro searches the selected text. Select the text first.");
    saved.scoped = true;
  }
  view.dispatch({ effects });
  const now = snapshotSearchSettings();
  restoreSearchSettings({
    ...now,
    scope: record.scope ?? "document",
    columns: record.columns ? parseColumns(record.columns) : undefined,
    dialect: record.dialect ?? "native",
    flags: { ...now.flags, preserveCase: record.preserveCase === true, special: record.special === true },
  });
}

/** Puts the panel's own settings and query back after a playback. */
export function restorePanelSearch(): void {
  const was = saved;
  saved = undefined;
  if (!was) return;
  restoreSearchSettings(was.settings);
  if (was.view.dom.isConnected) was.view.dispatch({ effects: setSearchQuery.of(was.query) });
}
