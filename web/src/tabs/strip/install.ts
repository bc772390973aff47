// The tab strip joins the page: its rendering, menu rows, the switcher's
// keys and the sort after a file opens.

import { keyStepsBefore } from "../../commands/routing";
import type { Contributions } from "../../contributions";
import { failureText, showMessage } from "../../frame/api";
import { menuRows } from "../../menus/model";
import { sortOnOpen, tabStrip } from "../points";
import { sortBySetting } from "./operations";
import { stripRows } from "./rows";
import { switcherKeys } from "./switcher";
import { fullStrip } from "./view";

export function install(c: Contributions): void {
  c.add(tabStrip, fullStrip);
  for (const rows of stripRows) c.add(menuRows, rows);
  c.add(keyStepsBefore, switcherKeys);
  c.add(sortOnOpen, async () => {
    try {
      await sortBySetting();
    } catch (error) {
      showMessage(failureText(error));
    }
  });
}
