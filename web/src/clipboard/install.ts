// Cut, Copy and Paste join the Edit menu (and with it the toolbar buttons and
// the registry's keys); the web view's own context menu runs the same Edit
// commands through the shell's event.

import { itemEnabled } from "../commands/menuItem";
import { pageCommands } from "../commands/pageCommands";
import type { Contributions } from "../contributions";
import { frameBuilt, runCommand } from "../frame/api";
import { menuRows } from "../menus/model";
import { listen } from "../shell/bridge";
import { editorActive, editorEditable } from "../tabs/enabling";
import { copy, cut, paste } from "./commands";

export const editCommandEvent = "brightquill://edit-command";

function runEditCommand(id: unknown): void {
  if (typeof id !== "string") return;
  const command = pageCommands().find(id);
  if (command?.action && itemEnabled(command)) void runCommand(command.action);
}

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Edit",
    rows: {
      Cut: () => ({ label: "Cut", enabled: editorEditable, action: cut }),
      Copy: () => ({ label: "Copy", enabled: editorActive, allowDefaultWhenDisabled: true, action: copy }),
      Paste: () => ({ label: "Paste", enabled: editorEditable, action: paste }),
    },
  });
  c.add(frameBuilt, () => {
    listen<unknown>(editCommandEvent, runEditCommand);
  });
}
