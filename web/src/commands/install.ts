// The command area joins the page: Help › Keyboard shortcuts… opens the shortcut editor.

import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import { pageCommands } from "./pageCommands";
import { openShortcutEditor } from "./shortcutEditor";

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Help",
    rows: { "Keyboard shortcuts…": () => ({ label: "Keyboard shortcuts…", action: () => openShortcutEditor(pageCommands()) }) },
  });
}
