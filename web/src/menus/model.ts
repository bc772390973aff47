// Menu contents: the tables' rows filled by the features that contribute them.

import { commandId, type MenuEntry, type MenuItem } from "../commands/menuItem";
import { contributions, point, type Contributions } from "../contributions";
import { platformLabels } from "../shell/platformWords";
import { menuTables, type MenuTitle, type TableRow } from "./tables";

/** One row's item (or several for a list row); nothing hides the row for now. */
export type RowProvider = () => MenuItem | MenuEntry[] | null | undefined;

/** A submenu's own rule: its enabled test and a label that changes with state. */
export interface SubmenuRule {
  enabled?: () => boolean;
  label?: () => string;
}

/** Rows of one menu table; the key is the row's identifier (or "*name" for a list row). */
export interface MenuRows {
  menu: MenuTitle;
  rows: Record<string, RowProvider>;
}

export interface MenuSubmenu {
  menu: MenuTitle;
  /** The submenu's label in the table. */
  label: string;
  rule: SubmenuRule;
}

/** Features' menu rows; for a row given twice the later provider wins. */
export const menuRows = point<MenuRows>("menu rows");
export const menuSubmenus = point<MenuSubmenu>("menu submenus");

/**
 * The provider of a row installed before `mine`, if any: a feature that takes
 * a row over only while its view is shown hands it back to this one.
 */
export function earlierRow(c: Contributions, mine: MenuRows, menu: string, slot: string): RowProvider | undefined {
  let found: RowProvider | undefined;
  for (const rows of c.all(menuRows)) {
    if (rows === mine) break;
    if (rows.menu === menu && rows.rows[slot]) found = rows.rows[slot];
  }
  return found;
}

const slotKey = (menu: string, slot: string) => `${menu}\u0000${slot}`;

interface RowIndex {
  owner: Contributions;
  generation: number;
  providers: Map<string, RowProvider>;
  submenuRules: Map<string, SubmenuRule>;
}

let index: RowIndex | undefined;

/** The contributed rows by menu and slot, built again after every change of the contributions. */
function rowIndex(owner: Contributions = contributions): RowIndex {
  if (index && index.owner === owner && index.generation === owner.generation) return index;
  const providers = new Map<string, RowProvider>();
  const submenuRules = new Map<string, SubmenuRule>();
  for (const { menu, rows } of owner.all(menuRows)) {
    for (const [slot, provider] of Object.entries(rows)) providers.set(slotKey(menu, slot), provider);
  }
  for (const { menu, label, rule } of owner.all(menuSubmenus)) submenuRules.set(slotKey(menu, label), rule);
  index = { owner, generation: owner.generation, providers, submenuRules };
  return index;
}

/** Fills rows of a menu table. */
export function provideRows(menu: MenuTitle, rows: Record<string, RowProvider>, to: Contributions = contributions): void {
  to.add(menuRows, { menu, rows });
}

export function provideSubmenu(menu: MenuTitle, label: string, rule: SubmenuRule, to: Contributions = contributions): void {
  to.add(menuSubmenus, { menu, label, rule });
}

function provided(at: RowIndex, menu: string, rows: readonly TableRow[]): boolean {
  return rows.some((row) =>
    Array.isArray(row)
      ? at.submenuRules.has(slotKey(menu, row[0] as string)) || provided(at, menu, row.slice(1))
      : at.providers.has(slotKey(menu, row)),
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
  const at = rowIndex();
  const entries: MenuEntry[] = [];
  for (const row of rows) {
    if (row === "-") {
      entries.push(null);
    } else if (Array.isArray(row)) {
      const label = row[0] as string;
      const children = row.slice(1);
      if (!provided(at, menu, children) && !at.submenuRules.has(slotKey(menu, label))) continue;
      const rule = at.submenuRules.get(slotKey(menu, label)) ?? {};
      const item: MenuItem = { label: rule.label?.() ?? label, children: () => build(menu, children) };
      if (rule.enabled) item.enabled = rule.enabled;
      entries.push(item);
    } else {
      const made = at.providers.get(slotKey(menu, row))?.();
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
