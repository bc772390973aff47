// Menu contents: the tables' rows filled by the features that contribute them.

import { commandId, type MenuEntry, type MenuItem } from "../commands/menuItem";
import { contributions, point, type Contributions } from "../contributions";
import { platformLabels } from "../shell/platformWords";
import { menuTables, type MenuTitle, type TableRow } from "./tables";

/**
 * One row's item (or several for a list row); null hides the row, and
 * undefined leaves it to the row's next provider (a view that takes a row
 * over only while it is shown answers undefined elsewhere).
 */
export type RowProvider = () => MenuItem | MenuEntry[] | null | undefined;

/** A submenu's own rule: its enabled test and a label that changes with state. */
export interface SubmenuRule {
  enabled?: () => boolean;
  label?: () => string;
}

/** Rows of one menu table, each under the identifier of the command it holds (or "*name" for a list row). */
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

const slotKey = (menu: string, slot: string) => `${menu}\u0000${slot}`;

/** Each row's providers by menu and command identifier, highest precedence first. */
export type RowIndex = ReadonlyMap<string, readonly RowProvider[]>;

function indexRows(all: readonly MenuRows[]): RowIndex {
  const providers = new Map<string, RowProvider[]>();
  for (const { menu, rows } of all) {
    for (const [slot, provider] of Object.entries(rows)) {
      const key = slotKey(menu, slot);
      const list = providers.get(key);
      if (list) list.push(provider);
      else providers.set(key, [provider]);
    }
  }
  return providers;
}

/**
 * Features' menu rows. A row answers with its first provider, by precedence,
 * that does not answer undefined; a view that takes a row over while it is
 * shown adds its rows at `Prec.high`.
 */
export const menuRows = point<MenuRows, RowIndex>("menu rows", { combine: indexRows });

/** Submenu rules by menu and label. */
export const menuSubmenus = point<MenuSubmenu, ReadonlyMap<string, SubmenuRule>>("menu submenus", {
  combine: (all) => {
    const rules = new Map<string, SubmenuRule>();
    for (const { menu, label, rule } of all) if (!rules.has(slotKey(menu, label))) rules.set(slotKey(menu, label), rule);
    return rules;
  },
});

/** The row's providers in the order they are asked. */
export function rowProviders(menu: string, slot: string, from: Contributions = contributions): readonly RowProvider[] {
  return from.value(menuRows).get(slotKey(menu, slot)) ?? [];
}

/** What a row shows: the answer of its first provider that gives one. */
function rowAnswer(from: Contributions, menu: string, slot: string): ReturnType<RowProvider> {
  for (const provider of rowProviders(menu, slot, from)) {
    const made = provider();
    if (made !== undefined) return made;
  }
  return undefined;
}

/** Fills rows of a menu table. */
export function provideRows(menu: MenuTitle, rows: Record<string, RowProvider>, to: Contributions = contributions): void {
  to.add(menuRows, { menu, rows });
}

export function provideSubmenu(menu: MenuTitle, label: string, rule: SubmenuRule, to: Contributions = contributions): void {
  to.add(menuSubmenus, { menu, label, rule });
}

function provided(from: Contributions, menu: string, rows: readonly TableRow[]): boolean {
  const rules = from.value(menuSubmenus);
  return rows.some((row) =>
    Array.isArray(row)
      ? rules.has(slotKey(menu, row[0] as string)) || provided(from, menu, row.slice(1))
      : rowProviders(menu, row, from).length > 0,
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

function build(from: Contributions, menu: string, rows: readonly TableRow[]): MenuEntry[] {
  const rules = from.value(menuSubmenus);
  const entries: MenuEntry[] = [];
  for (const row of rows) {
    if (row === "-") {
      entries.push(null);
    } else if (Array.isArray(row)) {
      const label = row[0] as string;
      const children = row.slice(1);
      const rule = rules.get(slotKey(menu, label));
      if (!rule && !provided(from, menu, children)) continue;
      const item: MenuItem = { label: rule?.label?.() ?? label, children: () => build(from, menu, children) };
      if (rule?.enabled) item.enabled = rule.enabled;
      entries.push(item);
    } else {
      const made = rowAnswer(from, menu, row);
      if (made === null || made === undefined) continue;
      if (Array.isArray(made)) entries.push(...made);
      else if (row.startsWith("*")) entries.push(made);
      else {
        // The row's identifier is its command's; a label that names a Windows facility shows the platform's words.
        const label = made.label === row ? (platformLabels.get(row) ?? row) : made.label;
        entries.push(label === made.label && commandId(made) === row ? made : { ...made, label, id: row });
      }
    }
  }
  return tidyDividers(entries);
}

/** The current items of a menu, built anew on each call. */
export function menuItems(menu: MenuTitle, from: Contributions = contributions): MenuEntry[] {
  return build(from, menu, menuTables[menu]);
}

/** A menu table's parts in table order: every slot, the command and list rows, and the submenu labels. */
export function tableParts(menu: MenuTitle): { slots: string[]; rows: string[]; submenus: string[] } {
  const parts = { slots: [] as string[], rows: [] as string[], submenus: [] as string[] };
  const walk = (rows: readonly TableRow[]) => {
    for (const row of rows) {
      if (Array.isArray(row)) {
        parts.slots.push(row[0] as string);
        parts.submenus.push(row[0] as string);
        walk(row.slice(1));
      } else if (row !== "-") {
        parts.slots.push(row);
        parts.rows.push(row);
      }
    }
  };
  walk(menuTables[menu]);
  return parts;
}

/** The identifiers every table row names, for checks of the contract. */
export function tableSlots(menu: MenuTitle): string[] {
  return tableParts(menu).slots;
}
