// The text tools join the page: their Edit, Search and Advanced menu rows
// (the palette and macros reach them through the command registry).

import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import { advancedRows, editRows, searchRows } from "./menus";

export function install(c: Contributions): void {
  c.add(menuRows, { menu: "Edit", rows: editRows });
  c.add(menuRows, { menu: "Search", rows: searchRows });
  c.add(menuRows, { menu: "Advanced", rows: advancedRows });
}
