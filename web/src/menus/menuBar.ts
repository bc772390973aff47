// The in-page menu bar: one title per menu, a popup list per open menu, and
// submenus that replace the list they came from.

import { el, hasMarks, menuButton, nextEnabled } from "../frame/api";
import { commandId, itemEnabled, type MenuEntry, type MenuItem } from "../commands/menuItem";
import type { CommandRegistry, Runner } from "../commands/registry";
import { menuTitles, type MenuTitle } from "./tables";
import { accelerated } from "./accelerators";

export interface MenuBarOptions {
  registry: () => CommandRegistry;
  items: (title: MenuTitle) => MenuEntry[];
  run: Runner;
  /** Returns the focus to the work area after a menu choice. */
  focusWorkArea: () => void;
  /** While some rows only stand in for areas not loaded yet: their arrival, which redraws an open menu. */
  rowsArriving?: () => Promise<void> | undefined;
}

interface Level {
  label: string | undefined;
  entries: MenuEntry[];
  /** The index, in the parent level, of the entry this level came from. */
  from: number;
}

export interface MenuBar {
  /** Opens a menu and focuses its title. */
  open(title: MenuTitle): void;
  close(): void;
}

/** The bar's parts and which menu, submenu levels and rows are shown. */
interface Bar {
  nav: HTMLElement;
  options: MenuBarOptions;
  titles: HTMLButtonElement[];
  popup: HTMLElement;
  /** The open menu's index in the titles, -1 when closed. */
  openAt: number;
  levels: Level[];
  buttons: HTMLButtonElement[];
  entriesShown: MenuItem[];
}

// Rendering

/** A title whose menu has no row yet stays hidden (no empty sliver). */
function refreshTitles(bar: Bar): void {
  bar.titles.forEach((title, at) => {
    title.hidden = bar.options.items(menuTitles[at]!).length === 0;
  });
}

const enabledFlags = (bar: Bar) => bar.buttons.map((b) => !b.disabled && !b.classList.contains("menu-back"));

/** Adds a row to the popup; `item` is what choosing it does. */
function addRow(bar: Bar, row: HTMLButtonElement, item: MenuItem): void {
  bar.popup.append(row);
  bar.buttons.push(row);
  bar.entriesShown.push(item);
}

/** Fills the popup with the innermost level's rows and focuses one of them. */
function draw(bar: Bar, focusIndex: number | "first" | "last" | "none"): void {
  const level = bar.levels[bar.levels.length - 1]!;
  bar.popup.replaceChildren();
  bar.buttons = [];
  bar.entriesShown = [];
  const registry = bar.options.registry();
  if (level.label !== undefined) {
    const back = el("button", { className: "menu-item menu-back", text: `‹ ${level.label}`, attrs: { type: "button", tabindex: "-1" } });
    back.addEventListener("click", () => goBack(bar));
    addRow(bar, back, { label: "" });
  }
  bar.popup.classList.toggle("has-checks", hasMarks(level.entries.flatMap((e) => (e === null ? [] : [e.label]))));
  for (const entry of level.entries) {
    if (entry === null) {
      bar.popup.append(el("div", { className: "menu-divider", attrs: { role: "separator" } }));
      continue;
    }
    const item = registry.decorate(entry);
    const b = menuButton({ label: item.label, swatch: item.swatch, submenu: !!item.children, shortcut: item.shortcut, enabled: itemEnabled(item) });
    const at = bar.buttons.length;
    b.addEventListener("click", () => choose(bar, at));
    b.addEventListener("pointerenter", () => {
      if (!b.disabled) b.focus();
    });
    addRow(bar, b, item);
  }
  const flags = enabledFlags(bar);
  let target = -1;
  if (focusIndex === "first") target = nextEnabled(flags, -1, 1);
  else if (focusIndex === "last") target = nextEnabled(flags, 0, -1);
  else if (typeof focusIndex === "number") target = focusIndex;
  if (target >= 0) bar.buttons[target]?.focus();
}

/** Puts the popup under its title, inside the window. */
function place(bar: Bar): void {
  const { popup } = bar;
  const r = bar.titles[bar.openAt]!.getBoundingClientRect();
  popup.style.left = `${Math.max(0, Math.min(r.left, window.innerWidth - popup.offsetWidth))}px`;
  popup.style.top = `${r.bottom}px`;
  popup.style.maxHeight = `${Math.max(120, window.innerHeight - r.bottom - 4)}px`;
}

// Commands

function openMenu(bar: Bar, at: number, focus: "title" | "first" | "last"): void {
  const { titles, popup } = bar;
  if (bar.openAt >= 0) titles[bar.openAt]!.setAttribute("aria-expanded", "false");
  bar.openAt = at;
  const title = menuTitles[at]!;
  titles[at]!.setAttribute("aria-expanded", "true");
  popup.setAttribute("aria-label", title);
  bar.levels = [{ label: undefined, entries: bar.options.items(title), from: -1 }];
  popup.hidden = false;
  draw(bar, "none");
  place(bar);
  if (focus === "title") titles[at]!.focus();
  else draw(bar, focus);
  void bar.options.rowsArriving?.()?.then(() => redrawArrived(bar, at, title));
}

/** Rows that stood in for an area not loaded yet are replaced once it arrives, while the menu is still open at its top level. */
function redrawArrived(bar: Bar, at: number, title: MenuTitle): void {
  if (bar.openAt !== at || bar.levels.length !== 1) return;
  const focused = bar.buttons.indexOf(document.activeElement as HTMLButtonElement);
  bar.levels[0]!.entries = bar.options.items(title);
  draw(bar, focused >= 0 ? focused : "none");
}

function close(bar: Bar, focusTitle = false): void {
  if (bar.openAt < 0) return;
  const at = bar.openAt;
  bar.titles[at]!.setAttribute("aria-expanded", "false");
  bar.openAt = -1;
  bar.levels = [];
  bar.buttons = [];
  bar.popup.hidden = true;
  bar.popup.replaceChildren();
  if (focusTitle) bar.titles[at]!.focus();
}

function goBack(bar: Bar): void {
  if (bar.levels.length <= 1) return;
  const left = bar.levels.pop()!;
  draw(bar, left.from);
}

function openSubmenu(bar: Bar, at: number): void {
  const item = bar.entriesShown[at];
  if (!item?.children || bar.buttons[at]!.disabled) return;
  bar.levels.push({ label: item.label, entries: item.children(), from: at });
  draw(bar, "first");
}

/** A row chosen: a submenu opens; a command runs through the registry after the menu closes. */
function choose(bar: Bar, at: number): void {
  const item = bar.entriesShown[at];
  if (!item || bar.buttons[at]!.disabled) return;
  if (item.children) {
    openSubmenu(bar, at);
    return;
  }
  // The command is the open menu's of the row's identifier, whatever its label says now.
  const group = bar.titles[bar.openAt]?.dataset.menu;
  close(bar);
  const { options } = bar;
  options.focusWorkArea();
  const registry = options.registry();
  const command = item.configurable === false || group === undefined ? undefined : registry.byId(commandId(item), group);
  if (command) void registry.invoke(command, options.run);
  else if (item.action) void options.run(item.action);
}

/** The next visible title; its menu opens when one is open. */
function moveTitle(bar: Bar, step: 1 | -1, keepOpen: boolean): void {
  const { titles } = bar;
  const from = bar.openAt >= 0 ? bar.openAt : titles.indexOf(document.activeElement as HTMLButtonElement);
  let next = (from + step + titles.length) % titles.length;
  for (let tries = 0; titles[next]!.hidden && tries < titles.length; tries++) next = (next + step + titles.length) % titles.length;
  if (keepOpen) openMenu(bar, next, "title");
  else titles[next]!.focus();
}

// Keys

/** Where the focus is: the index of the focused title and of the focused row, each -1 when elsewhere. */
interface KeyPlace {
  onTitle: number;
  inMenu: number;
}

/** Arrow keys, Home and End, Tab and Escape; "pass" when the key is not one of them. */
function navigationKey(bar: Bar, key: string, where: KeyPlace): "handled" | "ignored" | "pass" {
  const { onTitle, inMenu } = where;
  switch (key) {
    case "Tab":
      close(bar);
      return "ignored";
    case "Escape":
      if (bar.levels.length > 1) goBack(bar);
      else if (bar.openAt >= 0) close(bar, true);
      else if (onTitle >= 0) bar.options.focusWorkArea();
      else return "ignored";
      return "handled";
    case "ArrowLeft":
      if (bar.levels.length > 1 && inMenu >= 0) goBack(bar);
      else moveTitle(bar, -1, bar.openAt >= 0);
      return "handled";
    case "ArrowRight":
      if (inMenu >= 0 && bar.entriesShown[inMenu]?.children) openSubmenu(bar, inMenu);
      else if (bar.levels.length <= 1) moveTitle(bar, 1, bar.openAt >= 0);
      return "handled";
    case "ArrowDown":
    case "ArrowUp":
    case "Home":
    case "End":
      return verticalKey(bar, key, where) ? "handled" : "ignored";
  }
  return "pass";
}

/** On a title the menu opens at its first or last row; in a menu the focus moves to the next enabled row. */
function verticalKey(bar: Bar, key: string, { onTitle, inMenu }: KeyPlace): boolean {
  const down = key === "ArrowDown" || key === "Home";
  if (bar.openAt < 0 || onTitle >= 0) {
    const at = onTitle >= 0 ? onTitle : bar.openAt;
    if (at < 0) return false;
    if (bar.openAt !== at) openMenu(bar, at, "title");
    draw(bar, down ? "first" : "last");
    return true;
  }
  const flags = enabledFlags(bar);
  const target =
    key === "Home" ? nextEnabled(flags, -1, 1)
    : key === "End" ? nextEnabled(flags, 0, -1)
    : nextEnabled(flags, inMenu < 0 ? (down ? -1 : 0) : inMenu, down ? 1 : -1);
  if (target >= 0) bar.buttons[target]!.focus();
  return true;
}

/** A character typed on a closed menu's title goes to the work area; in the File menu it picks by accelerator. */
function typedCharacter(bar: Bar, event: KeyboardEvent, { onTitle, inMenu }: KeyPlace, handled: () => void): void {
  if (event.ctrlKey || event.altKey || event.metaKey || event.key.length !== 1) return;
  if (bar.openAt < 0 && onTitle >= 0) {
    bar.options.focusWorkArea();
    return;
  }
  if (bar.openAt < 0 || menuTitles[bar.openAt] !== "File") return;
  const { buttons } = bar;
  const labels = bar.entriesShown.map((item, i) => (buttons[i]!.disabled || buttons[i]!.classList.contains("menu-back") ? undefined : commandId(item)));
  const matches = accelerated(event.key.toLowerCase(), labels);
  if (matches.length === 0) return;
  handled();
  if (matches.length === 1) choose(bar, matches[0]!);
  else {
    const after = matches.find((i) => i > inMenu) ?? matches[0]!;
    buttons[after]!.focus();
  }
}

function onKeyDown(bar: Bar, event: KeyboardEvent): void {
  if (event.defaultPrevented) return;
  const where: KeyPlace = {
    onTitle: bar.titles.indexOf(document.activeElement as HTMLButtonElement),
    inMenu: bar.buttons.indexOf(document.activeElement as HTMLButtonElement),
  };
  const handled = () => {
    event.preventDefault();
    event.stopPropagation();
  };
  const navigation = navigationKey(bar, event.key, where);
  if (navigation === "handled") handled();
  if (navigation !== "pass") return;
  typedCharacter(bar, event, where, handled);
}

// Event wiring

function wire(bar: Bar): void {
  const { nav, titles } = bar;
  nav.addEventListener("focusin", (event) => {
    if (bar.openAt < 0 && titles.includes(event.target as HTMLButtonElement)) refreshTitles(bar);
  });
  nav.addEventListener("pointerenter", () => refreshTitles(bar));
  titles.forEach((title, at) => {
    title.addEventListener("click", () => {
      if (bar.openAt === at) close(bar);
      else openMenu(bar, at, "title");
    });
    title.addEventListener("pointerenter", () => {
      if (bar.openAt >= 0 && bar.openAt !== at) openMenu(bar, at, "title");
    });
  });
  nav.addEventListener("keydown", (event) => onKeyDown(bar, event));
  window.addEventListener(
    "pointerdown",
    (event) => {
      if (bar.openAt >= 0 && !nav.contains(event.target as Node)) close(bar);
    },
    true,
  );
  nav.addEventListener("focusout", (event) => {
    const next = event.relatedTarget as Node | null;
    if (bar.openAt >= 0 && next !== null && !nav.contains(next)) close(bar);
  });
  window.addEventListener("resize", () => close(bar));
}

export function buildMenuBar(nav: HTMLElement, options: MenuBarOptions): MenuBar {
  nav.classList.add("menu-bar");
  const titles = menuTitles.map((title) =>
    el("button", {
      className: "menu-title",
      text: title,
      attrs: { type: "button", "aria-haspopup": "menu", "aria-expanded": "false", "data-menu": title },
    }),
  );
  // Focusable, so a press on a disabled row, a divider or the edge keeps the focus (and the menu's keys) in the menu.
  const popup = el("div", { className: "menu-bar-popup", attrs: { role: "menu", tabindex: "-1" }, hidden: true });
  nav.replaceChildren(...titles, popup);
  const bar: Bar = { nav, options, titles, popup, openAt: -1, levels: [], buttons: [], entriesShown: [] };
  refreshTitles(bar);
  wire(bar);
  return {
    open: (title) => openMenu(bar, menuTitles.indexOf(title), "title"),
    close: () => close(bar),
  };
}
