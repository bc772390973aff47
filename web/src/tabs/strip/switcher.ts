// The recent-tab switcher: a floating list of the tabs by recent use; the
// selection moves with each press and the chosen tab activates when Control
// is released.

import { el } from "../../frame/api";
import { activateTab } from "../lifecycle";
import type { Tab } from "../tab";
import { win } from "../window";
import { switcherCandidates } from "./order";

interface Shown {
  element: HTMLElement;
  candidates: Tab[];
  selected: number;
}

let shown: Shown | undefined;
let controlHeld = false;
let bound = false;

function select(index: number): void {
  if (!shown) return;
  const count = shown.candidates.length;
  shown.selected = ((index % count) + count) % count;
  shown.element.querySelectorAll<HTMLElement>("[role=option]").forEach((option, i) => {
    const on = i === shown!.selected;
    option.setAttribute("aria-selected", String(on));
    option.classList.toggle("selected", on);
    if (on) {
      option.scrollIntoView({ block: "nearest" });
      shown!.element.setAttribute("aria-activedescendant", option.id);
    }
  });
}

function remove(): void {
  shown?.element.remove();
  shown = undefined;
}

function finish(): void {
  const chosen = shown?.candidates[shown.selected];
  remove();
  if (chosen && win.tabs.includes(chosen)) activateTab(chosen);
}

function bindKeys(): void {
  if (bound) return;
  bound = true;
  window.addEventListener(
    "keyup",
    (event) => {
      controlHeld = event.ctrlKey;
      if (shown && event.key === "Control") finish();
    },
    true,
  );
  window.addEventListener("blur", () => {
    controlHeld = false;
    remove();
  });
}

/** A key step before the registry: notes Control, and drives the list while it is shown. */
export function switcherKeys(event: KeyboardEvent): boolean {
  controlHeld = event.ctrlKey;
  if (!shown) return false;
  const take = () => {
    event.preventDefault();
    event.stopImmediatePropagation();
    return true;
  };
  if (event.key === "Escape") {
    remove();
    return take();
  }
  if (event.key === "Enter") {
    finish();
    return take();
  }
  if (event.key === "ArrowDown" || event.key === "ArrowUp") {
    select(shown.selected + (event.key === "ArrowDown" ? 1 : -1));
    return take();
  }
  return false;
}

/** Next recent tab (+1) and Previous recent tab (-1). */
export function switchRecent(step: 1 | -1): void {
  bindKeys();
  if (!shown) {
    const candidates = switcherCandidates(win.tabs, win.active, win.mru);
    if (candidates.length === 0) return;
    const element = el("div", { className: "tab-switcher", attrs: { role: "listbox", "aria-label": "Recently used tabs" } });
    candidates.forEach((tab, i) => {
      const option = el("div", { className: "tab-switcher-entry", attrs: { role: "option", id: `tab-switcher-${i}` } });
      option.append(el("span", { className: "tab-switcher-name", text: tab.name }));
      if (tab.path) option.append(el("span", { className: "tab-switcher-path", text: tab.path }));
      option.addEventListener("click", () => {
        select(i);
        finish();
      });
      element.append(option);
    });
    document.body.append(element);
    shown = { element, candidates, selected: 0 };
  }
  select(shown.selected + step);
  if (!controlHeld) finish();
}
