// One entry of a menu list, as the menu bar and the popup menus draw it: the
// check or radio mark, a theme swatch, the label, and the submenu arrow or
// the shortcut text.

import { el } from "./dom";
import { labelMark } from "./menuLayout";

export interface MenuSwatch {
  base: string;
  accent: string;
  text: string;
}

export interface MenuButtonParts {
  /** The label with its check or radio prefix. */
  label: string;
  swatch?: MenuSwatch;
  submenu: boolean;
  /** Shown when there is no submenu arrow and the text is not empty. */
  shortcut?: string;
  enabled: boolean;
}

/** Whether any entry carries a check or radio mark (the list then keeps a column for marks). */
export function hasMarks(labels: Iterable<string>): boolean {
  for (const label of labels) if (labelMark(label).mark !== undefined) return true;
  return false;
}

export function menuButton(parts: MenuButtonParts): HTMLButtonElement {
  const { mark, text } = labelMark(parts.label);
  const b = el("button", { className: "menu-item", attrs: { type: "button", role: "menuitem", tabindex: "-1" } });
  if (mark === "checked" || mark === "unchecked") b.setAttribute("role", "menuitemcheckbox");
  if (mark === "chosen" || mark === "unchosen") b.setAttribute("role", "menuitemradio");
  if (mark) b.setAttribute("aria-checked", String(mark === "checked" || mark === "chosen"));
  b.append(el("span", { className: "menu-mark", text: mark === "checked" ? "✓" : mark === "chosen" ? "●" : "", attrs: { "aria-hidden": "true" } }));
  if (parts.swatch) {
    const swatch = el("span", { className: "menu-swatch", attrs: { "aria-hidden": "true" } });
    swatch.style.background = `linear-gradient(to right, ${parts.swatch.base} 62%, ${parts.swatch.accent} 62%)`;
    swatch.style.outlineColor = parts.swatch.text;
    b.append(swatch);
  }
  b.append(el("span", { className: "menu-label", text }));
  if (parts.submenu) {
    b.setAttribute("aria-haspopup", "menu");
    b.append(el("span", { className: "menu-more", text: "›", attrs: { "aria-hidden": "true" } }));
  } else if (parts.shortcut) {
    b.append(el("span", { className: "menu-shortcut", text: parts.shortcut }));
  }
  b.disabled = !parts.enabled;
  return b;
}
