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

  /** A title whose menu has no row yet stays hidden (no empty sliver). */
  function refreshTitles(): void {
    titles.forEach((title, at) => {
      title.hidden = options.items(menuTitles[at]!).length === 0;
    });
  }
  refreshTitles();

  let openAt = -1;
  let levels: Level[] = [];
  let buttons: HTMLButtonElement[] = [];
  let entriesShown: MenuItem[] = [];

  const enabledFlags = () => buttons.map((b) => !b.disabled && !b.classList.contains("menu-back"));

  function draw(focusIndex: number | "first" | "last" | "none"): void {
    const level = levels[levels.length - 1]!;
    popup.replaceChildren();
    buttons = [];
    entriesShown = [];
    const registry = options.registry();
    if (level.label !== undefined) {
      const back = el("button", { className: "menu-item menu-back", text: `‹ ${level.label}`, attrs: { type: "button", tabindex: "-1" } });
      back.addEventListener("click", () => goBack());
      popup.append(back);
      buttons.push(back);
      entriesShown.push({ label: "" });
    }
    popup.classList.toggle("has-checks", hasMarks(level.entries.flatMap((e) => (e === null ? [] : [e.label]))));
    for (const entry of level.entries) {
      if (entry === null) {
        popup.append(el("div", { className: "menu-divider", attrs: { role: "separator" } }));
        continue;
      }
      const item = registry.decorate(entry);
      const b = menuButton({ label: item.label, swatch: item.swatch, submenu: !!item.children, shortcut: item.shortcut, enabled: itemEnabled(item) });
      const at = buttons.length;
      b.addEventListener("click", () => choose(at));
      b.addEventListener("pointerenter", () => {
        if (!b.disabled) b.focus();
      });
      popup.append(b);
      buttons.push(b);
      entriesShown.push(item);
    }
    const flags = enabledFlags();
    let target = -1;
    if (focusIndex === "first") target = nextEnabled(flags, -1, 1);
    else if (focusIndex === "last") target = nextEnabled(flags, 0, -1);
    else if (typeof focusIndex === "number") target = focusIndex;
    if (target >= 0) buttons[target]?.focus();
  }

  function place(): void {
    const title = titles[openAt]!;
    const r = title.getBoundingClientRect();
    popup.style.left = `${Math.max(0, Math.min(r.left, window.innerWidth - popup.offsetWidth))}px`;
    popup.style.top = `${r.bottom}px`;
    popup.style.maxHeight = `${Math.max(120, window.innerHeight - r.bottom - 4)}px`;
  }

  function openMenu(at: number, focus: "title" | "first" | "last"): void {
    if (openAt >= 0) titles[openAt]!.setAttribute("aria-expanded", "false");
    openAt = at;
    const title = menuTitles[at]!;
    titles[at]!.setAttribute("aria-expanded", "true");
    popup.setAttribute("aria-label", title);
    levels = [{ label: undefined, entries: options.items(title), from: -1 }];
    popup.hidden = false;
    draw("none");
    place();
    if (focus === "title") titles[at]!.focus();
    else draw(focus);
    void options.rowsArriving?.()?.then(() => {
      if (openAt !== at || levels.length !== 1) return;
      const focused = buttons.indexOf(document.activeElement as HTMLButtonElement);
      levels[0]!.entries = options.items(title);
      draw(focused >= 0 ? focused : "none");
    });
  }

  function close(focusTitle = false): void {
    if (openAt < 0) return;
    const at = openAt;
    titles[at]!.setAttribute("aria-expanded", "false");
    openAt = -1;
    levels = [];
    buttons = [];
    popup.hidden = true;
    popup.replaceChildren();
    if (focusTitle) titles[at]!.focus();
  }

  function goBack(): void {
    if (levels.length <= 1) return;
    const left = levels.pop()!;
    draw(left.from);
  }

  function openSubmenu(at: number): void {
    const item = entriesShown[at];
    if (!item?.children || buttons[at]!.disabled) return;
    levels.push({ label: item.label, entries: item.children(), from: at });
    draw("first");
  }

  function choose(at: number): void {
    const item = entriesShown[at];
    if (!item || buttons[at]!.disabled) return;
    if (item.children) {
      openSubmenu(at);
      return;
    }
    close();
    options.focusWorkArea();
    const registry = options.registry();
    const id = commandId(item);
    const command = registry.commands().find((c) => c.id === id && c.label === item.label);
    if (command) void registry.invoke(command, options.run);
    else if (item.action) void options.run(item.action);
  }

  function moveTitle(step: 1 | -1, keepOpen: boolean): void {
    const from = openAt >= 0 ? openAt : titles.indexOf(document.activeElement as HTMLButtonElement);
    let next = (from + step + titles.length) % titles.length;
    for (let tries = 0; titles[next]!.hidden && tries < titles.length; tries++) next = (next + step + titles.length) % titles.length;
    if (keepOpen) openMenu(next, "title");
    else titles[next]!.focus();
  }

  nav.addEventListener("focusin", (event) => {
    if (openAt < 0 && titles.includes(event.target as HTMLButtonElement)) refreshTitles();
  });
  nav.addEventListener("pointerenter", refreshTitles);

  titles.forEach((title, at) => {
    title.addEventListener("click", () => {
      if (openAt === at) close();
      else openMenu(at, "title");
    });
    title.addEventListener("pointerenter", () => {
      if (openAt >= 0 && openAt !== at) openMenu(at, "title");
    });
  });

  nav.addEventListener("keydown", (event) => {
    if (event.defaultPrevented) return;
    const onTitle = titles.indexOf(document.activeElement as HTMLButtonElement);
    const inMenu = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const handled = () => {
      event.preventDefault();
      event.stopPropagation();
    };
    switch (event.key) {
      case "Tab":
        close();
        return;
      case "Escape":
        if (levels.length > 1) goBack();
        else if (openAt >= 0) close(true);
        else if (onTitle >= 0) options.focusWorkArea();
        else return;
        handled();
        return;
      case "ArrowLeft":
        if (levels.length > 1 && inMenu >= 0) goBack();
        else moveTitle(-1, openAt >= 0);
        handled();
        return;
      case "ArrowRight":
        if (inMenu >= 0 && entriesShown[inMenu]?.children) openSubmenu(inMenu);
        else if (levels.length <= 1) moveTitle(1, openAt >= 0);
        handled();
        return;
      case "ArrowDown":
      case "ArrowUp":
      case "Home":
      case "End": {
        const down = event.key === "ArrowDown" || event.key === "Home";
        if (openAt < 0 || onTitle >= 0) {
          const at = onTitle >= 0 ? onTitle : openAt;
          if (at < 0) return;
          if (openAt !== at) openMenu(at, "title");
          draw(down ? "first" : "last");
        } else {
          const flags = enabledFlags();
          const target =
            event.key === "Home" ? nextEnabled(flags, -1, 1)
            : event.key === "End" ? nextEnabled(flags, 0, -1)
            : nextEnabled(flags, inMenu < 0 ? (down ? -1 : 0) : inMenu, down ? 1 : -1);
          if (target >= 0) buttons[target]!.focus();
        }
        handled();
        return;
      }
    }
    // A character typed on a closed menu's title goes to the work area.
    if (openAt < 0 && onTitle >= 0 && !event.ctrlKey && !event.altKey && !event.metaKey && event.key.length === 1) {
      options.focusWorkArea();
      return;
    }
    if (openAt >= 0 && menuTitles[openAt] === "File" && !event.ctrlKey && !event.altKey && !event.metaKey && event.key.length === 1) {
      const labels = entriesShown.map((item, i) => (buttons[i]!.disabled || buttons[i]!.classList.contains("menu-back") ? undefined : commandId(item)));
      const matches = accelerated(event.key.toLowerCase(), labels);
      if (matches.length === 0) return;
      handled();
      if (matches.length === 1) choose(matches[0]!);
      else {
        const after = matches.find((i) => i > inMenu) ?? matches[0]!;
        buttons[after]!.focus();
      }
    }
  });

  window.addEventListener(
    "pointerdown",
    (event) => {
      if (openAt >= 0 && !nav.contains(event.target as Node)) close();
    },
    true,
  );
  nav.addEventListener("focusout", (event) => {
    const next = event.relatedTarget as Node | null;
    if (openAt >= 0 && next !== null && !nav.contains(next)) close();
  });
  window.addEventListener("resize", () => close());

  return {
    open: (title) => openMenu(menuTitles.indexOf(title), "title"),
    close: () => close(),
  };
}
