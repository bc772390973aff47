// Menu items: every user operation is one, and its identifier is its id, else its label.

export interface Swatch {
  base: string;
  text: string;
  accent: string;
}

export interface MenuItem {
  label: string;
  /** Stable identifier when the label changes or differs from it. */
  id?: string;
  action?: () => unknown;
  enabled?: () => boolean;
  /** A submenu, built each time it opens. */
  children?: () => MenuEntry[];
  /** Fixed shortcut text of items that are not configurable; filled in by decoration otherwise. */
  shortcut?: string;
  /** False keeps the item out of the command list. */
  configurable?: boolean;
  /** Its key binding fires only from the editor's text area. */
  editorOnly?: boolean;
  /** When disabled, its key goes on to the page's default handling. */
  allowDefaultWhenDisabled?: boolean;
  swatch?: Swatch;
  /** The label of the submenu the item came from (set by flattening). */
  parent?: string;
}

/** A null entry is a divider line. */
export type MenuEntry = MenuItem | null;

export interface Command extends MenuItem {
  group: string;
  id: string;
}

export const commandId = (item: MenuItem): string => item.id ?? item.label;

/** A toggle's label: a check mark when on, one space when off. */
export const toggleLabel = (on: boolean, text: string) => `${on ? "✓ " : " "}${text}`;

/** A radio item's label: a bullet when chosen, a no-break space otherwise. */
export const radioLabel = (chosen: boolean, text: string) => `${chosen ? "● " : "\u00a0"}${text}`;

/** Enabled state: an item with children and no test is enabled when it has none or any child is enabled. */
export function itemEnabled(item: MenuItem): boolean {
  if (item.enabled) return item.enabled();
  if (item.children) {
    const children = item.children().filter((c): c is MenuItem => c !== null);
    return children.length === 0 || children.some(itemEnabled);
  }
  return true;
}
