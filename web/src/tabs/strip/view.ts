// The tab strip: one entry per tab with its name, status marks, colour and
// close button in the chosen layout, the strip's own buttons, scrolling and
// the gestures on the entries.

import { contributions } from "../../contributions";
import { el, runCommand } from "../../frame/api";
import { readGeneralSettings, type GeneralSettings } from "../../settings/general";
import { settings } from "../../settings/store";
import { activateTab, closeTab, newDocument } from "../lifecycle";
import { tabStrip, type TabStrip } from "../points";
import { refreshStrip } from "../render";
import type { Tab } from "../tab";
import { win } from "../window";
import { readTabColors, tabColor } from "./colors";
import { openTabMenu } from "./contextMenu";
import { startDrag, swallowsClick } from "./drag";
import { accessibleName, statusMarks } from "./marks";
import { showsCloseButton } from "./order";
import { openDocumentsPicker } from "./operations";
import { bindTooltip, hideTooltip } from "./tooltip";

const list = () => document.getElementById("tabs");
const button = (id: string) => document.getElementById(id) as HTMLButtonElement | null;

let general: GeneralSettings | undefined;
let bound = false;

/** The tab an element of the strip belongs to. */
export function tabOf(target: EventTarget | null): Tab | undefined {
  const entry = target instanceof Element ? target.closest<HTMLElement>("#tabs .tab") : null;
  const id = Number(entry?.dataset.tabId);
  return win.tabs.find((t) => t.id === id);
}

function entryFor(tab: Tab, settingsNow: GeneralSettings, colors: ReturnType<typeof readTabColors>): HTMLElement {
  const active = tab === win.active;
  const marks = statusMarks(tab);
  const label = el("button", {
    className: "tab-label",
    text: tab.name,
    attrs: {
      type: "button",
      role: "tab",
      "aria-selected": String(active),
      "aria-label": accessibleName(tab.name, marks),
      tabindex: active ? "0" : "-1",
    },
  });
  if (settingsNow.tabStatusIcons) {
    for (const mark of marks) label.append(el("span", { className: `tab-mark ${mark.style}`, text: mark.glyph, attrs: { "aria-hidden": "true" } }));
  }
  if (settingsNow.tabTooltips) bindTooltip(label, tab);
  const entry = el("div", { className: active ? "tab active" : "tab", attrs: { role: "presentation" } }, label);
  entry.dataset.tabId = String(tab.id);
  const color = tabColor(colors, tab);
  if (color) {
    entry.classList.add("colored");
    entry.style.setProperty("--tab-color", color);
  }
  if (showsCloseButton(settingsNow.closeTabButton, settingsNow.tabLayout, active)) {
    entry.append(
      el("button", {
        className: "tab-close-button",
        text: "×",
        attrs: { type: "button", title: `Close ${tab.name}`, "aria-label": `Close ${tab.name}`, tabindex: "-1" },
      }),
    );
  }
  return entry;
}

function applyLayout(settingsNow: GeneralSettings): void {
  list()?.classList.toggle("multi-row", settingsNow.tabLayout === "multi");
  document.getElementById("app")?.classList.toggle("tabs-at-bottom", settingsNow.tabsAtBottom);
}

function render(): void {
  const tabs = list();
  if (!tabs) return;
  bindOnce(tabs);
  hideTooltip();
  general = readGeneralSettings(settings());
  applyLayout(general);
  const colors = readTabColors(general.tabColors);
  tabs.replaceChildren(...win.tabs.map((tab) => entryFor(tab, general!, colors)));
  updateButtons();
}

/** Shows, hides and enables the strip's own buttons, and marks tabs clipped at the start. */
export function updateButtons(): void {
  const tabs = list();
  if (!tabs) return;
  const layout = (general ?? readGeneralSettings(settings())).tabLayout;
  const placement = (general ?? readGeneralSettings(settings())).closeTabButton;
  const previous = button("tabs-previous");
  const next = button("tabs-next");
  const overflow = layout === "scroll" && tabs.scrollWidth > tabs.clientWidth + 1;
  if (previous && next) {
    previous.hidden = !overflow;
    next.hidden = !overflow;
    previous.disabled = tabs.scrollLeft <= 1;
    next.disabled = tabs.scrollLeft >= tabs.scrollWidth - tabs.clientWidth - 1;
  }
  const start = tabs.getBoundingClientRect().left;
  for (const entry of tabs.querySelectorAll<HTMLElement>(".tab")) {
    const box = entry.getBoundingClientRect();
    entry.classList.toggle("clipped-start", layout === "scroll" && box.left < start + 2 && box.right - start < 70);
  }
  const listButton = button("tabs-list");
  if (listButton) listButton.hidden = !(layout === "list" && win.tabs.length > 0);
  const close = button("tabs-close");
  if (close) {
    close.hidden = !(layout === "list" && placement === "strip" && win.active !== null);
    close.disabled = !!win.active?.saving;
  }
}

/** Scrolls by `delta` and snaps to a tab's start, held inside the strip. */
function scrollStrip(delta: number): void {
  const tabs = list();
  if (!tabs || delta === 0) return;
  const target = tabs.scrollLeft + delta;
  const starts = [...tabs.querySelectorAll<HTMLElement>(".tab")].map((e) => e.offsetLeft - tabs.offsetLeft);
  const snapped =
    delta > 0 ? (starts.find((s) => s >= target - 1) ?? target) : ([...starts].reverse().find((s) => s <= target + 1) ?? target);
  tabs.scrollLeft = Math.max(0, Math.min(snapped, tabs.scrollWidth - tabs.clientWidth));
  updateButtons();
}

const pageStep = (tabs: HTMLElement) => Math.max(90, tabs.clientWidth * 0.8);

function bindOnce(tabs: HTMLElement): void {
  if (bound) return;
  bound = true;
  tabs.addEventListener("click", (event) => {
    if (swallowsClick()) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    const tab = tabOf(event.target);
    if (!tab) return;
    const target = event.target as Element;
    if (target.closest(".tab-close-button")) void runCommand(() => closeTab(tab));
    else if (target.closest(".tab-label")) activateTab(tab);
  });
  tabs.addEventListener("mousedown", (event) => {
    // No autoscroll on a middle press over a tab.
    if (event.button === 1 && tabOf(event.target)) event.preventDefault();
  });
  tabs.addEventListener("auxclick", (event) => {
    const tab = tabOf(event.target);
    if (event.button !== 1 || !tab || !readGeneralSettings(settings()).tabMiddleClose) return;
    event.preventDefault();
    void runCommand(() => closeTab(tab));
  });
  const strip = document.getElementById("tab-strip") ?? tabs;
  strip.addEventListener("dblclick", (event) => {
    const target = event.target as Element;
    const tab = tabOf(target);
    const now = readGeneralSettings(settings());
    if (tab && target.closest(".tab-label")) {
      if (now.tabDoubleClose) void runCommand(() => closeTab(tab));
      return;
    }
    if (!tab && (target === tabs || target === strip) && now.tabDoubleCreate) newDocument();
  });
  tabs.addEventListener("contextmenu", (event) => {
    const tab = tabOf(event.target);
    if (!tab) return;
    event.preventDefault();
    hideTooltip();
    openTabMenu(event, tab);
  });
  tabs.addEventListener("pointerdown", (event) => {
    const tab = tabOf(event.target);
    if (event.button === 0 && tab && (event.target as Element).closest(".tab-label")) startDrag(event, tab);
  });
  tabs.addEventListener("scroll", () => {
    hideTooltip();
    updateButtons();
  });
  tabs.addEventListener(
    "wheel",
    (event) => {
      const layout = readGeneralSettings(settings()).tabLayout;
      if (event.ctrlKey || layout === "multi" || tabs.scrollWidth <= tabs.clientWidth + 1) return;
      event.preventDefault();
      const delta = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
      scrollStrip(delta);
    },
    { passive: false },
  );
  button("tabs-previous")?.addEventListener("click", () => scrollStrip(-pageStep(tabs)));
  button("tabs-next")?.addEventListener("click", () => scrollStrip(pageStep(tabs)));
  button("tabs-list")?.addEventListener("click", () => void runCommand(openDocumentsPicker));
  button("tabs-close")?.addEventListener("click", () => {
    const tab = win.active;
    if (tab) void runCommand(() => closeTab(tab));
  });
  new ResizeObserver(() => updateButtons()).observe(tabs);
}

/** Scrolls the strip alone (never the page) so the active entry is in view. */
function scrollActiveIntoView(): void {
  const tabs = list();
  const entry = tabs?.querySelector<HTMLElement>(".tab.active");
  if (tabs && entry) {
    const box = entry.getBoundingClientRect();
    const view = tabs.getBoundingClientRect();
    if (box.left < view.left) tabs.scrollLeft -= view.left - box.left;
    else if (box.right > view.right) tabs.scrollLeft += Math.min(box.right - view.right, box.left - view.left);
    if (box.top < view.top || box.bottom > view.bottom) tabs.scrollTop += box.top - view.top;
  }
  updateButtons();
}

export const fullStrip: TabStrip = { render, scrollActiveIntoView };

/** After a change of a strip setting: render again and show the active tab. */
export function stripSettingsChanged(): void {
  refreshStrip();
  contributions.last(tabStrip)?.scrollActiveIntoView();
}
