// Find and Replace join the page: the search state, panel and highlighters
// of every text state, the Search and Settings rows, and the toolbar's find box.

import { search } from "@codemirror/search";
import "./search.css";
import type { Contributions } from "../contributions";
import { editorExtensions } from "../editor/setup";
import { frameBuilt } from "../frame/api";
import { menuRows } from "../menus/model";
import { afterRender, literalSearchText } from "../tabs/points";
import { searchRows, settingsRows } from "./commands";
import { searchIsMoving } from "./find";
import { highlightExtensions, refreshSearchViews } from "./highlight";
import { onSearchSettings, searchFlag, searchSettings } from "./options";
import { createFindPanel } from "./panel";
import { queryExtensions, selectionMemoryPaused } from "./query";
import { showToolbarPattern, toolbarPatternSync, wireToolbarFind } from "./toolbarFind";

export function install(c: Contributions): void {
  c.add(literalSearchText, (text) => {
    const marker = searchSettings().marker;
    return searchFlag("special") ? text.split(marker).join(marker + marker) : text;
  });
  selectionMemoryPaused(searchIsMoving);
  c.add(editorExtensions, [search({ createPanel: createFindPanel }), queryExtensions, highlightExtensions, toolbarPatternSync]);
  c.add(menuRows, searchRows);
  c.add(menuRows, settingsRows);
  c.add(frameBuilt, () => {
    wireToolbarFind();
    onSearchSettings(refreshSearchViews);
  });
  c.add(afterRender, showToolbarPattern);
}
