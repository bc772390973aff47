// Menu rows of the areas that join on first use, kept as data, so the menus,
// the command registry with its keys, the palette and macros know them from
// the start. Choosing one loads the waiting areas and runs the area's own
// command of that identifier; the area's install then takes the rows' place.
// deferredRows.data.ts is written by deferredAreas.test.ts from the areas'
// own rows (UPDATE_DEFERRED_ROWS=1 writes it anew).

import { commandId, itemEnabled, type MenuEntry, type MenuItem } from "../commands/menuItem";
import { pageCommands } from "../commands/pageCommands";
import { contributions, type Feature } from "../contributions";
import { deferredRowData } from "./deferredRows.data";
import { menuRows, type RowProvider } from "./model";
import type { MenuTitle } from "./tables";

/** One row as its area gives it under default settings, without its action and tests. */
export interface RowData {
  label: string;
  id?: string;
  children?: Array<RowData | null>;
  configurable?: false;
  editorOnly?: true;
  allowDefaultWhenDisabled?: true;
}

/** A slot's row, a list row's entries, or no row. */
export type SlotData = RowData | Array<RowData | null> | null;

export type AreaRows = Array<{ menu: string; rows: Record<string, SlotData> }>;

/** The row's data: what a stand-in row needs to look and bind like the area's own. */
export function rowData(entry: MenuEntry): RowData | null {
  if (entry === null) return null;
  const data: RowData = { label: entry.label };
  if (entry.id !== undefined && entry.id !== entry.label) data.id = entry.id;
  if (entry.children) data.children = entry.children().map(rowData);
  if (entry.configurable === false) data.configurable = false;
  if (entry.editorOnly) data.editorOnly = true;
  if (entry.allowDefaultWhenDisabled) data.allowDefaultWhenDisabled = true;
  return data;
}

const standIns = new WeakSet<() => unknown>();

/** Loads the waiting areas, then runs the command that took this row's place. */
async function runArrived(id: string): Promise<void> {
  await contributions.loadDeferred();
  const command = pageCommands()
    .commands()
    .find((c) => c.id === id && !(c.action && standIns.has(c.action)));
  if (command?.action && itemEnabled(command)) await command.action();
}

function standIn(data: RowData | null): MenuEntry {
  if (data === null) return null;
  const item: MenuItem = { label: data.label };
  if (data.id !== undefined) item.id = data.id;
  if (data.configurable === false) item.configurable = false;
  if (data.editorOnly) item.editorOnly = true;
  if (data.allowDefaultWhenDisabled) item.allowDefaultWhenDisabled = true;
  if (data.children) {
    const children = data.children;
    item.children = () => children.map(standIn);
  } else {
    const id = commandId(item);
    const action = () => runArrived(id);
    standIns.add(action);
    item.action = action;
  }
  return item;
}

function slotProvider(data: SlotData): RowProvider {
  if (data === null) return () => null;
  if (Array.isArray(data)) return () => data.map(standIn);
  return () => standIn(data);
}

/** The stand-in rows of one waiting area (by its folder name); nothing when it has none. */
export function rowPlaceholder(area: string): Feature {
  return {
    install(c) {
      for (const { menu, rows } of (deferredRowData as unknown as Record<string, AreaRows>)[area] ?? []) {
        c.add(menuRows, {
          menu: menu as MenuTitle,
          rows: Object.fromEntries(Object.entries(rows).map(([slot, data]) => [slot, slotProvider(data)])),
        });
      }
    },
  };
}
