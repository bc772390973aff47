// Convert selected text joins the page through its Advanced menu rows (the
// palette and macros reach them through the command registry).

import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import { convertRows } from "./menu";

export function install(c: Contributions): void {
  c.add(menuRows, { menu: "Advanced", rows: convertRows });
}
