// The file tab tooltip: one shared element shown 650 ms after a label is
// hovered or focused, with the path, size, times and status labels.

import { fileTabDetails, type TabDetails } from "../../backend/documents";
import { el } from "../../frame/api";
import { grouped } from "../../text/numbers";
import type { Tab } from "../tab";
import { isOpen } from "../window";
import { statusMarks } from "./marks";

const delayMs = 650;
let timer: ReturnType<typeof setTimeout> | undefined;
let owner: HTMLElement | undefined;
let globalBound = false;

function tooltip(): HTMLElement {
  let tip = document.getElementById("file-tab-tooltip");
  if (!tip) {
    tip = el("div", { id: "file-tab-tooltip", hidden: true, attrs: { role: "tooltip" } });
    document.body.append(tip);
  }
  return tip;
}

export function hideTooltip(): void {
  if (timer !== undefined) clearTimeout(timer);
  timer = undefined;
  owner = undefined;
  const tip = document.getElementById("file-tab-tooltip");
  if (tip) tip.hidden = true;
}

/** A line for a time in seconds since 1970, as the backend gives times. */
function timeLine(word: string, time: number | null): string[] {
  if (time === null || !Number.isFinite(time)) return [];
  const date = new Date(time * 1000);
  return Number.isNaN(date.getTime()) ? [] : [`${word} ${date.toLocaleString()}`];
}

function show(label: HTMLElement, tab: Tab, details?: TabDetails): void {
  const tip = tooltip();
  const lines: string[] = [];
  if (tab.path) {
    lines.push(`${grouped(details?.size ?? tab.size)} bytes`);
    if (details) lines.push(...timeLine("Created", details.created), ...timeLine("Modified", details.modified));
  }
  lines.push(...statusMarks(tab).map((m) => m.label));
  tip.replaceChildren(el("strong", { text: tab.path ?? tab.name }), ...lines.map((line) => el("div", { text: line })));
  tip.hidden = false;
  const box = label.getBoundingClientRect();
  const size = tip.getBoundingClientRect();
  let top = box.bottom + 5;
  if (top + size.height > window.innerHeight) top = box.top - 5 - size.height;
  const left = Math.max(4, Math.min(box.left, window.innerWidth - size.width - 4));
  tip.style.left = `${left}px`;
  tip.style.top = `${Math.max(4, top)}px`;
}

const stillOwned = (label: HTMLElement) => owner === label && label.isConnected && (label.matches(":hover") || label === document.activeElement);

/** The labels bound to each tab; a redraw of the strip binds new ones. */
const labelTabs = new WeakMap<HTMLElement, Tab>();

/** The label now showing `tab` under the pointer or the focus, when the strip was drawn again meanwhile. */
function redrawnLabel(tab: Tab): HTMLElement | undefined {
  for (const candidate of document.querySelectorAll<HTMLElement>("#tabs .tab-label")) {
    if (labelTabs.get(candidate) === tab && (candidate.matches(":hover") || candidate === document.activeElement)) return candidate;
  }
  return undefined;
}

function start(label: HTMLElement, tab: Tab): void {
  hideTooltip();
  owner = label;
  timer = setTimeout(() => {
    timer = undefined;
    if (owner === label && !label.isConnected) {
      const redrawn = redrawnLabel(tab);
      if (redrawn) owner = label = redrawn;
    }
    if (!stillOwned(label) || !isOpen(tab)) return;
    show(label, tab);
    if (!tab.path) return;
    const path = tab.path;
    fileTabDetails(path)
      .then((details) => {
        if (owner === label && tab.path === path && !tooltip().hidden) show(label, tab, details);
      })
      .catch(() => undefined);
  }, delayMs);
}

function bindGlobal(): void {
  if (globalBound) return;
  globalBound = true;
  window.addEventListener("pointerdown", hideTooltip, true);
  window.addEventListener("resize", hideTooltip);
  window.addEventListener("keydown", (event) => {
    if (event.key === "Escape") hideTooltip();
  }, true);
  window.addEventListener("pointermove", (event) => {
    if (owner && !owner.contains(event.target as Node)) hideTooltip();
  });
  // Only a scroll that moves the label hides it (an editor scrolling elsewhere does not).
  window.addEventListener(
    "scroll",
    (event) => {
      const scrolled = event.target;
      if (owner && (scrolled === document || (scrolled instanceof Node && scrolled.contains(owner)))) hideTooltip();
    },
    true,
  );
}

/** Binds the tooltip to a tab's label. */
export function bindTooltip(label: HTMLElement, tab: Tab): void {
  bindGlobal();
  labelTabs.set(label, tab);
  label.addEventListener("pointerenter", () => start(label, tab));
  // A label drawn under a resting pointer gets no pointerenter: its first move starts the tooltip.
  label.addEventListener("pointermove", () => {
    if (owner !== label) start(label, tab);
  });
  label.addEventListener("focus", () => start(label, tab));
  const leave = () => {
    if (owner === label) hideTooltip();
  };
  label.addEventListener("pointerleave", leave);
  label.addEventListener("blur", leave);
}
