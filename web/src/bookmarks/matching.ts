// The effective query of the focused view with the column range, as the
// matching-line tools use it, and "Bookmark matching lines".

import { getSearchQuery } from "@codemirror/search";
import type { EditorView } from "@codemirror/view";
import { activeView, buildEffective, openPanelWith, scoped } from "../search/find";
import { invalidSearchText, type ScopedSearch } from "../search/query";
import * as ops from "../tabs/operations";
import { bookmarkSearchLines } from "./commands";

/** The view's effective search; an invalid one opens the Find panel with its sentence and gives undefined. */
export async function effectiveSearch(view: EditorView): Promise<ScopedSearch | undefined> {
  const query = getSearchQuery(view.state);
  try {
    if (!query.valid) throw invalidSearchText;
    const effective = await buildEffective(view, query, false);
    return scoped(view.state, effective);
  } catch (error) {
    openPanelWith(view, typeof error === "string" && error !== invalidSearchText ? error : invalidSearchText);
    return undefined;
  }
}

export async function bookmarkMatchingLines(): Promise<void> {
  const view = activeView();
  const tab = ops.tabQueries.active();
  const search = await effectiveSearch(view);
  if (!search || !tab) return;
  bookmarkSearchLines(tab, search);
}
