// Builds the menu bar, the toolbar and the key routing of the page from the
// rows and commands the features contributed.

import type { MenuEntry } from "../commands/menuItem";
import { pageCommands } from "../commands/pageCommands";
import { groupOrder, type Group } from "../commands/registry";
import { installKeyRouting } from "../commands/routing";
import { contributions } from "../contributions";
import { runCommand } from "../frame/api";
import { buildMenuBar, type MenuBar } from "./menuBar";
import { menuItems } from "./model";
import { workAreaFocus } from "./points";
import { menuTitles, type MenuTitle } from "./tables";
import { buildToolbar, type Toolbar } from "./toolbar";
import "./menus.css";

let menuBar: MenuBar | undefined;
let toolbar: Toolbar | undefined;

const menuAccess = (): MenuEntry[] =>
  menuTitles.map((title) => ({ label: `${title} menu`, action: () => menuBar?.open(title) }));

/** The command groups: each menu's rows, and the "Menu access" entries that open the menus. */
export function menuGroups(): Group[] {
  return groupOrder.map((name) => ({
    name,
    items: name === "Menu access" ? menuAccess : () => menuItems(name as MenuTitle),
  }));
}

/** Focus after a menu or toolbar choice: the first feature that takes it, else the start panel's first button. */
export function focusWorkArea(): void {
  if (contributions.any(workAreaFocus)) return;
  const target = document.querySelector<HTMLElement>("#surface .hex-data, #surface .welcome button");
  target?.focus();
}

export function refreshToolbar(): void {
  toolbar?.refresh();
}

/** Builds the bar over `menu-bar`, the toolbar over `icon-toolbar`, and the key routing. */
export function buildMenus(): void {
  const nav = document.getElementById("menu-bar");
  const rowsArriving = () => (contributions.pending ? contributions.loadDeferred() : undefined);
  if (nav) menuBar = buildMenuBar(nav, { registry: pageCommands, items: menuItems, run: runCommand, focusWorkArea, rowsArriving });
  const host = document.getElementById("icon-toolbar");
  if (host) toolbar = buildToolbar(host, pageCommands, runCommand, focusWorkArea);
  installKeyRouting(pageCommands, runCommand);
}
