// The menus join the page: their groups feed the command registry, and the
// bar and toolbar are built once the frame exists.

import { commandGroups } from "../commands/pageCommands";
import type { Contributions } from "../contributions";
import { frameBuilt, toolbarRefresh } from "../frame/api";
import { buildMenus, menuGroups, refreshToolbar } from "./setup";

export function install(c: Contributions): void {
  for (const group of menuGroups()) c.add(commandGroups, group);
  c.add(frameBuilt, buildMenus);
  c.add(toolbarRefresh, refreshToolbar);
}
