// Advanced sort joins the page through its Edit › Sort lines row.

import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import { editorEditable } from "../tabs/enabling";
import { advancedSort } from "./command";

export function install(c: Contributions): void {
  c.add(menuRows, { menu: "Edit", rows: { "Advanced sort…": () => ({ label: "Advanced sort…", action: advancedSort, enabled: editorEditable }) } });
}
