// The line filter and matching-line tools join the page: the filter in
// every text state, its status field, the Search and Edit rows, the Find
// panel's Filter lines menu, and clearing the filter before a jump.

import type { Contributions } from "../contributions";
import { editorExtensions } from "../editor/setup";
import { el, showMessage, statusBarItems } from "../frame/api";
import { menuRows, type RowProvider } from "../menus/model";
import { panelLineTools } from "../search/points";
import { editorActive } from "../tabs/enabling";
import { rangeRevealed } from "../tabs/points";
import { focusedView } from "../tabs/render";
import { EditorView } from "@codemirror/view";
import { grouped } from "../text/numbers";
import {
  canDeleteHidden,
  clearFilter,
  copyMatching,
  deleteHiddenLines,
  filterActive,
  filterLinesToNewTab,
  filterMatching,
  filterOnSelection,
  panelFilterMenu,
  revealRange,
} from "./commands";
import { filterExtensions, filterOf } from "./filter";
import { listMatchingLines, matchesInPicker, toggleMatchingPanel } from "./matchingPanel";

const row = (label: string, action: () => unknown, enabled: () => boolean = editorActive): RowProvider => () => ({ label, enabled, action });

let field: HTMLElement | undefined;

function refreshField(): void {
  if (!field) return;
  const view = focusedView();
  const filter = view ? filterOf(view.state) : null;
  const text = filter && view ? `  ·  ${grouped(filter.visible)} of ${grouped(view.state.doc.lines)} lines shown` : "";
  if (field.textContent !== text) field.textContent = text;
  if (field.hidden !== !filter) field.hidden = !filter;
}

export function install(c: Contributions): void {
  c.add(editorExtensions, [
    filterExtensions((text) => showMessage(text)),
    EditorView.updateListener.of((u) => {
      if (u.docChanged || u.transactions.some((tr) => tr.effects.length > 0)) refreshField();
    }),
  ]);
  c.add(statusBarItems, {
    element: () => (field = el("span", { id: "filter", className: "status-filter", hidden: true })),
    refresh: refreshField,
  });
  c.add(rangeRevealed, (_tab, from, to) => revealRange(from, to));
  c.add(panelLineTools, { listLines: (view) => listMatchingLines(view, true), filterMenu: panelFilterMenu });
  c.add(menuRows, {
    menu: "Search",
    rows: {
      "Show only matching lines": row("Show only matching lines", () => filterMatching("show")),
      "Hide matching lines": row("Hide matching lines", () => filterMatching("hide")),
      "Filter on selection": row("Filter on selection", filterOnSelection),
      "Clear line filter": row("Clear line filter", () => clearFilter(), filterActive),
      "Filter lines…": row("Filter lines…", filterLinesToNewTab),
      "List matching lines…": row("List matching lines…", () => listMatchingLines(null, false)),
      "Find in open tabs…": row("Find in open tabs…", () => matchesInPicker("tabs")),
      "Find in selection…": row("Find in selection…", () => matchesInPicker("selection")),
      "Copy matching lines": row("Copy matching lines", () => copyMatching("lines")),
      "Copy matching text": row("Copy matching text", () => copyMatching("text")),
    },
  });
  c.add(menuRows, { menu: "Edit", rows: { "Delete hidden lines": row("Delete hidden lines", deleteHiddenLines, canDeleteHidden) } });
  c.add(menuRows, { menu: "View", rows: { "Matching lines panel": row("Matching lines panel", toggleMatchingPanel, () => true) } });
}
