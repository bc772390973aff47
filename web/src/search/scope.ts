// Choosing what Find searches: the scope and the column range, and opening
// the panel from the menu (word at the caret, columns from the selection).

import { getSearchQuery, openSearchPanel, SearchQuery, setSearchQuery } from "@codemirror/search";
import type { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { promptDialog, showMessage } from "../frame/api";
import { escapeRegex } from "./dialects";
import { activeView, clearCountLabels, forgetEmptyMatch, wordAt } from "./find";
import { refreshSearchViews } from "./highlight";
import { searchFlag, searchSettings, setColumns, setScope, type Scope } from "./options";
import { quickFind } from "./points";
import { columnsFromSelection, columnsHint, columnText, parseColumns, setSearchSelection } from "./query";

export const selectFirstText = "Select the text you want to search first.";

function scopeChanged(): void {
  forgetEmptyMatch();
  clearCountLabels();
  refreshSearchViews();
}

/** Chooses a scope; "selected" captures the selection's ranges (refused without any). */
export async function chooseScope(scope: Scope, view: EditorView | null = null): Promise<void> {
  if (scope === "selected") {
    const target = view ?? activeView();
    const ranges = target.state.selection.ranges.filter((r) => !r.empty).map((r) => ({ from: r.from, to: r.to }));
    if (ranges.length === 0) {
      showMessage(selectFirstText);
      refreshSearchViews();
      return;
    }
    target.dispatch({ effects: setSearchSelection.of(ranges) });
  }
  setScope(scope);
  scopeChanged();
}

function columnsSet(): void {
  const columns = searchSettings().columns;
  showMessage(columns ? `Search limited to columns ${columnText(columns)}.` : "Searching all columns.");
  scopeChanged();
}

/** "Search columns…": the column range from a typed text. */
export async function searchColumnsPrompt(): Promise<void> {
  const current = searchSettings().columns;
  const text = await promptDialog({
    title: "Search columns",
    label: "Columns to search",
    initial: current ? columnText(current) : "",
    accept: "Apply",
    hint: columnsHint,
  });
  if (text === undefined) return;
  setColumns(parseColumns(text));
  columnsSet();
}

export const noColumnSelectionText = "Select text within one line or make a column selection first.";

/** "Search in selected columns": the column range from the selection. */
export async function searchSelectedColumns(): Promise<void> {
  const columns = columnsFromSelection(activeView().state);
  if (!columns) throw noColumnSelectionText;
  setColumns(columns);
  columnsSet();
}

/** Opens the Find panel (for Replace with its replace field focused). */
export async function openFind(replace: boolean, fromMenu = true): Promise<void> {
  contributions.last(quickFind)?.close();
  const view = activeView();
  const main = view.state.selection.main;
  if (fromMenu && searchFlag("wordAtCaret") && main.empty) {
    const word = wordAt(view.state, main.head);
    if (word) {
      const query = getSearchQuery(view.state);
      const text = view.state.sliceDoc(word.from, word.to);
      view.dispatch({
        effects: setSearchQuery.of(
          new SearchQuery({ ...query, search: query.regexp ? escapeRegex(text) : text, replace: query.replace, test: undefined }),
        ),
      });
    }
  }
  if (fromMenu && searchFlag("columnsFromSelection") && view.state.selection.ranges.length > 1) {
    const columns = columnsFromSelection(view.state);
    if (columns) {
      setColumns(columns);
      columnsSet();
    }
  }
  openSearchPanel(view);
  const field = view.dom.querySelector<HTMLInputElement>(`.cm-search input[name=${replace ? "replace" : "search"}]`);
  const target = replace && field && !field.closest<HTMLElement>(".find-replace-side")?.hidden ? field : view.dom.querySelector<HTMLInputElement>(".cm-search input[name=search]");
  target?.focus();
  target?.select();
}
