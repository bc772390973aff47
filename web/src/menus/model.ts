// Menu contents: the tables' rows filled by the features that provide them.

import { commandId, type MenuEntry, type MenuItem } from "../commands/menuItem";
import { platformLabels } from "../shell/platformWords";
import { menuTables, type MenuTitle, type TableRow } from "./tables";

/** One row's item (or several for a list row); nothing hides the row for now. */
export type RowProvider = () => MenuItem | MenuEntry[] | null | undefined;

/** A submenu's own rule: its enabled test and a label that changes with state. */
export interface SubmenuRule {
  enabled?: () => boolean;
  label?: () => string;
}

const providers = new Map<string, RowProvider>();
const submenuRules = new Map<string, SubmenuRule>();
const slotKey = (menu: string, slot: string) => `${menu}\u0000${slot}`;
const changeListeners = new Set<() => void>();

/** Called whenever a feature fills rows (the registry refreshes its keys). */
export function onRowsProvided(listener: () => void): void {
  changeListeners.add(listener);
}

const changed = () => {
  for (const listener of changeListeners) listener();
};

/** Fills rows of a menu table; the key is the row's identifier (or "*name" for a list row). */
export function provideRows(menu: MenuTitle, rows: Record<string, RowProvider>): void {
  for (const [slot, provider] of Object.entries(rows)) providers.set(slotKey(menu, slot), provider);
  changed();
}

export function provideSubmenu(menu: MenuTitle, label: string, rule: SubmenuRule): void {
  submenuRules.set(slotKey(menu, label), rule);
  changed();
}

function provided(menu: string, rows: readonly TableRow[]): boolean {
  return rows.some((row) =>
    Array.isArray(row) ? submenuRules.has(slotKey(menu, row[0] as string)) || provided(menu, row.slice(1)) : providers.has(slotKey(menu, row)),
  );
}

/** Drops leading, trailing and repeated dividers. */
export function tidyDividers(entries: MenuEntry[]): MenuEntry[] {
  const out: MenuEntry[] = [];
  for (const entry of entries) {
    if (entry === null && (out.length === 0 || out[out.length - 1] === null)) continue;
    out.push(entry);
  }
  while (out.length > 0 && out[out.length - 1] === null) out.pop();
  return out;
}

function build(menu: string, rows: readonly TableRow[]): MenuEntry[] {
  const entries: MenuEntry[] = [];
  for (const row of rows) {
    if (row === "-") {
      entries.push(null);
    } else if (Array.isArray(row)) {
      const label = row[0] as string;
      const children = row.slice(1);
      if (!provided(menu, children) && !submenuRules.has(slotKey(menu, label))) continue;
      const rule = submenuRules.get(slotKey(menu, label)) ?? {};
      const item: MenuItem = { label: rule.label?.() ?? label, children: () => build(menu, children) };
      if (rule.enabled) item.enabled = rule.enabled;
      entries.push(item);
    } else {
      const made = providers.get(slotKey(menu, row))?.();
      if (made === null || made === undefined) continue;
      if (Array.isArray(made)) entries.push(...made);
      else if (row.startsWith("*")) entries.push(made);
      else {
        // A label that names a Windows facility shows the platform's words; the identifier stays.
        const label = made.label === row ? (platformLabels.get(row) ?? row) : made.label;
        entries.push(label === row && commandId(made) === row ? made : { ...made, label, id: row });
      }
    }
  }
  return tidyDividers(entries);
}

/** The current items of a menu, built anew on each call. */
export function menuItems(menu: MenuTitle): MenuEntry[] {
  return build(menu, menuTables[menu]);
}

/** The identifiers every table row names, for checks of the contract. */
export function tableSlots(menu: MenuTitle): string[] {
  const slots: string[] = [];
  const walk = (rows: readonly TableRow[]) => {
    for (const row of rows) {
      if (Array.isArray(row)) {
        slots.push(row[0] as string);
        walk(row.slice(1));
      } else if (row !== "-") slots.push(row);
    }
  };
  walk(menuTables[menu]);
  return slots;
}

/** Whether a row is filled by its feature. */
export function rowProvided(menu: MenuTitle, slot: string): boolean {
  return providers.has(slotKey(menu, slot));
}
