// Popup menus: the tab context menu, the Theme button's menu and others.

import { el, pressedKey } from "./dom";
import { runCommand } from "./messageLine";
import { topDialog } from "./modal";
import { hasMarks, menuButton, type MenuSwatch } from "./menuButton";
import { nextEnabled, placeAtPointer, placeBelow, type Box } from "./menuLayout";

export type ThemeSwatch = MenuSwatch;

export interface PopupItem {
  label: string;
  action?: () => unknown;
  enabled?: () => boolean;
  swatch?: ThemeSwatch;
  items?: Array<PopupItem | null>;
}

/** A null entry is a divider. */
export type PopupEntry = PopupItem | null;

export type Runner = (action: () => unknown) => unknown;

export interface PopupOptions {
  runner?: Runner;
  label?: string;
  placement?: "pointer" | "below";
}

export function itemEnabled(item: PopupItem): boolean {
  if (item.enabled && !item.enabled()) return false;
  if (item.items) return item.items.some((sub) => sub !== null && itemEnabled(sub));
  return true;
}

let openMenu: { close: (refocus: boolean) => void } | undefined;

function box(element: Element): Box {
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

function pointOf(event: Event | null): { x: number; y: number } | null {
  if (!(event instanceof MouseEvent)) return null;
  // A keyboard-opened context menu carries no position.
  if (event.detail === 0 && event.clientX === 0 && event.clientY === 0) return null;
  return { x: event.clientX, y: event.clientY };
}

export function closePopupMenu(): void {
  openMenu?.close(false);
}

/** Opens a popup menu for `anchor`; choosing an item closes it and runs its action through the runner. */
export function showPopupMenu(event: Event | null, anchor: HTMLElement, items: PopupEntry[], options: PopupOptions = {}): void {
  openMenu?.close(false);
  const runner = options.runner ?? runCommand;
  const menu = el("div", {
    className: "menu-popup tab-context-menu",
    attrs: { role: "menu", "aria-label": options.label ?? "File tab actions", popover: "manual", tabindex: "-1" },
  });
  const buttons: HTMLButtonElement[] = [];
  const enabled: boolean[] = [];

  const close = (refocus: boolean) => {
    if (openMenu?.close !== close) return;
    openMenu = undefined;
    window.removeEventListener("pointerdown", outside, true);
    window.removeEventListener("resize", dismiss);
    window.removeEventListener("blur", dismiss);
    if (menu.matches(":popover-open")) menu.hidePopover();
    menu.remove();
    if (refocus) anchor.focus();
  };
  const outside = (e: Event) => {
    if (!menu.contains(e.target as Node)) close(false);
  };
  const dismiss = () => close(false);

  for (const item of items) {
    if (item === null) {
      menu.append(el("div", { className: "menu-divider", attrs: { role: "separator" } }));
      continue;
    }
    const on = itemEnabled(item);
    const b = menuButton({ label: item.label, swatch: item.swatch, submenu: !!item.items, enabled: on });
    b.addEventListener("click", () => {
      if (item.items) {
        const sub = item.items;
        close(false);
        showPopupMenu(null, anchor, sub, { ...options, placement: "below" });
        return;
      }
      close(false);
      if (item.action) void runner(item.action);
    });
    buttons.push(b);
    enabled.push(on);
    menu.append(b);
  }
  if (hasMarks(items.flatMap((item) => (item === null ? [] : [item.label])))) menu.classList.add("has-checks");

  const focusAt = (at: number) => {
    if (at >= 0) buttons[at]!.focus();
  };
  menu.addEventListener("keydown", (e) => {
    const current = buttons.indexOf(document.activeElement as HTMLButtonElement);
    switch (pressedKey(e)) {
      case "Escape":
        e.preventDefault();
        e.stopPropagation();
        close(true);
        break;
      case "Tab":
        e.preventDefault();
        close(false);
        break;
      case "ArrowDown":
        e.preventDefault();
        focusAt(nextEnabled(enabled, current < 0 ? -1 : current, 1));
        break;
      case "ArrowUp":
        e.preventDefault();
        focusAt(nextEnabled(enabled, current < 0 ? 0 : current, -1));
        break;
      case "Home":
        e.preventDefault();
        focusAt(nextEnabled(enabled, -1, 1));
        break;
      case "End":
        e.preventDefault();
        focusAt(nextEnabled(enabled, 0, -1));
        break;
    }
  });

  // Inside an open modal dialog the rest of the page is inert.
  (topDialog() ?? document.body).append(menu);
  if (typeof menu.showPopover === "function") menu.showPopover();
  const size = { width: menu.offsetWidth, height: menu.offsetHeight };
  const viewport = { width: window.innerWidth, height: window.innerHeight };
  const placed =
    options.placement === "below"
      ? placeBelow(box(anchor), size, viewport)
      : placeAtPointer(pointOf(event), box(anchor), size, viewport);
  menu.style.left = `${placed.left}px`;
  menu.style.top = `${placed.top}px`;
  if (placed.maxHeight !== undefined) menu.style.maxHeight = `${placed.maxHeight}px`;
  openMenu = { close };
  window.addEventListener("pointerdown", outside, true);
  window.addEventListener("resize", dismiss);
  window.addEventListener("blur", dismiss);
  focusAt(nextEnabled(enabled, -1, 1));
}
