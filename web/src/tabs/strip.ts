// The plain tab strip: one entry per tab with its name, a modified mark and a close button.

import { el } from "../frame/api";
import { activateTab, closeTab } from "./lifecycle";
import type { TabStrip } from "./points";
import { isModified } from "./tab";
import { win } from "./window";

function render(): void {
  const list = document.getElementById("tabs");
  if (!list) return;
  const entries: HTMLElement[] = [];
  for (const tab of win.tabs) {
    const active = tab === win.active;
    const modified = isModified(tab);
    const label = el("button", {
      className: "tab-label",
      text: tab.name,
      attrs: {
        type: "button",
        role: "tab",
        "aria-selected": String(active),
        "aria-label": modified ? `${tab.name}, Unsaved changes` : tab.name,
      },
    });
    if (modified) label.append(el("span", { className: "tab-mark modified", text: "●", attrs: { "aria-hidden": "true" } }));
    if (tab.saving) label.append(el("span", { className: "tab-mark saving", text: "…", attrs: { "aria-hidden": "true" } }));
    label.addEventListener("click", () => void activateTab(tab));
    const close = el("button", {
      className: "tab-close-button",
      text: "×",
      attrs: { type: "button", title: `Close ${tab.name}`, "aria-label": `Close ${tab.name}` },
    });
    close.addEventListener("click", () => void closeTab(tab));
    const entry = el("div", { className: active ? "tab active" : "tab", attrs: { role: "presentation" } }, label, close);
    entry.dataset.tabId = String(tab.id);
    entries.push(entry);
  }
  list.replaceChildren(...entries);
}

export const plainStrip: TabStrip = {
  render,
  scrollActiveIntoView: () => {
    document.querySelector("#tabs .tab.active")?.scrollIntoView({ block: "nearest", inline: "nearest" });
  },
};
