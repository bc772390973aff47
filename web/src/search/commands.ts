// The Search menu's find and replace rows, the Settings rows of Find
// navigation and the special search marker, and the saved-search commands.

import { getSearchQuery, openSearchPanel, setSearchQuery } from "@codemirror/search";
import { radioLabel, toggleLabel } from "../commands/menuItem";
import { confirmDialog, promptDialog, showMessage } from "../frame/api";
import type { MenuRows, RowProvider } from "../menus/model";
import { editorActive, editorEditable } from "../tabs/enabling";
import { listPicker } from "../tabs/points";
import { contributions } from "../contributions";
import { invalidMarkerText, isValidMarker } from "./dialects";
import { activeView, buildEffective, countMatches, findStep, menuFindStep, openPanelWith, selectAllOccurrences, wordAt } from "./find";
import { clearOccurrences, occurrenceQuery, refreshSearchViews, toggleOccurrences } from "./highlight";
import { clearHistories } from "./history";
import { searchFlag, searchSettings, setMarker, setSearchFlag, type Scope, type SearchFlag } from "./options";
import { chooseDialect } from "./panel";
import { invalidSearchText, queryFields } from "./query";
import { replaceAllCommand, replaceAllInSelection, replaceInOpenTabs, replaceNext } from "./replaceCommands";
import { readSavedSearches, removeSavedSearch, savedQuery, storeSavedSearch } from "./savedSearches";
import { chooseScope, openFind, searchColumnsPrompt, searchSelectedColumns } from "./scope";

const row = (label: string, action: () => unknown, enabled: () => boolean = editorActive): RowProvider => () => ({ label, enabled, action });

const toggle = (flag: SearchFlag, text: string, enabled?: () => boolean): RowProvider => () => ({
  label: toggleLabel(searchFlag(flag), text),
  id: text,
  enabled,
  action: () => {
    setSearchFlag(flag, !searchFlag(flag));
    refreshSearchViews();
  },
});

const scopeRow = (scope: Scope, text: string): RowProvider => () => ({
  label: radioLabel(searchSettings().scope === scope, text),
  id: text,
  enabled: editorActive,
  action: () => chooseScope(scope),
});

/** "Highlight all occurrences": the selection, or the word at the caret as a whole word. */
async function highlightOccurrences(): Promise<void> {
  const view = activeView();
  const main = view.state.selection.main;
  if (!main.empty) {
    toggleOccurrences(view.state.sliceDoc(main.from, main.to), false);
    return;
  }
  const word = wordAt(view.state, main.head);
  if (word) toggleOccurrences(view.state.sliceDoc(word.from, word.to), true);
}

// Saved searches

async function saveCurrentSearch(): Promise<void> {
  const view = activeView();
  const query = getSearchQuery(view.state);
  try {
    await buildEffective(view, query, true);
  } catch {
    openPanelWith(view, invalidSearchText);
    return;
  }
  if (!savedQuery({ query: queryFields(query), dialect: searchSettings().dialect })) {
    openPanelWith(view, invalidSearchText);
    return;
  }
  const name = await promptDialog({ title: "Save search", label: "Search name", initial: query.search.slice(0, 80), accept: "Save" });
  if (name === undefined || !name.trim()) return;
  if (readSavedSearches().some((s) => s.name === name)) {
    if (!(await confirmDialog(`Replace the saved search named ${name}?`, "Save search"))) return;
  }
  storeSavedSearch({ name, query: queryFields(query), dialect: searchSettings().dialect });
  showMessage("Search saved.");
}

async function pickSaved(title: string) {
  const list = readSavedSearches();
  if (list.length === 0) {
    showMessage("No searches saved.");
    return undefined;
  }
  const picker = contributions.last(listPicker);
  const chosen = picker ? await picker(title, list.map((s) => ({ label: s.name, detail: s.query.search }))) : undefined;
  return chosen === undefined ? undefined : list[chosen];
}

/** Opens a saved search: its dialect (for a regular expression), the panel, and the query in the focused view. */
export async function openSavedSearch(): Promise<void> {
  activeView();
  const saved = await pickSaved("Open saved search");
  if (!saved) return;
  const query = savedQuery(saved)!;
  if (query.regexp) chooseDialect(saved.dialect);
  const view = activeView();
  view.dispatch({ effects: setSearchQuery.of(query) });
  await openFind(query.replace !== "", false);
}

async function removeSaved(): Promise<void> {
  const saved = await pickSaved("Remove saved search");
  if (!saved) return;
  if (!(await confirmDialog(`Remove the saved search named ${saved.name}?`, "Remove saved search"))) return;
  removeSavedSearch(saved.name);
  showMessage("Saved search removed.");
}

async function specialMarkerPrompt(): Promise<void> {
  const text = await promptDialog({
    title: "Special search marker",
    label: "Marker character",
    initial: searchSettings().marker,
    accept: "Apply",
    hint: "Choose one visible character, such as ^ or |. Double the marker to find or insert it literally.",
  });
  if (text === undefined) return;
  if (!isValidMarker(text) || !setMarker(text)) throw invalidMarkerText;
  refreshSearchViews();
}

export const searchRows: MenuRows = {
  menu: "Search",
  rows: {
    Find: row("Find", () => openFind(false)),
    "Find next": row("Find next", () => menuFindStep(1)),
    "Find previous": row("Find previous", () => menuFindStep(-1)),
    Replace: row("Replace", () => openFind(true), editorEditable),
    "Replace next": row("Replace next", replaceNext, editorEditable),
    "Replace all": row("Replace all", replaceAllCommand, editorEditable),
    "Preserve replacement case": toggle("preserveCase", "Preserve replacement case"),
    "Find in current document": scopeRow("document", "Find in current document"),
    "Use selected text as find scope": scopeRow("selected", "Use selected text as find scope"),
    "Find across open tabs": scopeRow("tabs", "Find across open tabs"),
    "Search columns…": row("Search columns…", searchColumnsPrompt),
    "Search in selected columns": row("Search in selected columns", searchSelectedColumns),
    "Highlight search matches": () => ({
      label: searchFlag("highlightMatches") ? "Hide search highlights" : "Highlight search matches",
      id: "Highlight search matches",
      action: () => {
        setSearchFlag("highlightMatches", !searchFlag("highlightMatches"));
        refreshSearchViews();
      },
    }),
    "Select to next match": row("Select to next match", () => findStep(1, { extend: true })),
    "Select to previous match": row("Select to previous match", () => findStep(-1, { extend: true })),
    "Select all occurrences": row("Select all occurrences", selectAllOccurrences),
    "Highlight all occurrences": row("Highlight all occurrences", highlightOccurrences),
    "Clear occurrence highlights": row("Clear occurrence highlights", clearOccurrences, () => occurrenceQuery() !== undefined),
    "Count matches in this document": row("Count matches in this document", () => countMatches("document")),
    "Count matches in selection": row("Count matches in selection", () => countMatches("selection")),
    "Count matches in open tabs": row("Count matches in open tabs", () => countMatches("tabs")),
    "Replace in open tabs…": row("Replace in open tabs…", replaceInOpenTabs),
    "Replace all in selection…": row("Replace all in selection…", replaceAllInSelection, editorEditable),
    "Save current search…": row("Save current search…", saveCurrentSearch),
    "Open saved search…": row("Open saved search…", openSavedSearch),
    "Remove saved search…": row("Remove saved search…", removeSaved, () => true),
    "Clear find and replace history": row(
      "Clear find and replace history",
      () => {
        clearHistories();
        showMessage("Find and replace history cleared.");
      },
      () => true,
    ),
  },
};

export const settingsRows: MenuRows = {
  menu: "Settings",
  rows: {
    "Wrap editor searches": toggle("wrap", "Wrap editor searches"),
    "Bookmark the starting line on Find": toggle("bookmarkBeforeFind", "Bookmark the starting line on Find"),
    "Close Find after a match": toggle("closeAfterFind", "Close Find after a match"),
    "Start Find with the word at the caret": toggle("wordAtCaret", "Start Find with the word at the caret"),
    "Use selected text for Find next and previous": toggle("nextUsesSelection", "Use selected text for Find next and previous"),
    "Focus the editor after finding a match": toggle("focusEditorAfterFind", "Focus the editor after finding a match"),
    "Use column selection when opening Find": toggle("columnsFromSelection", "Use column selection when opening Find"),
    "Special search marker…": row("Special search marker…", specialMarkerPrompt, () => true),
  },
};

export { openSearchPanel };
