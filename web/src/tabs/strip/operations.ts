// Tab order and navigation: moving a tab, sorting the list, the sort on
// open, Next/Previous/Go to tab and Open documents….

import { contributions } from "../../contributions";
import { fileModifiedTimes } from "../../backend/documents";
import { readGeneralSettings } from "../../settings/general";
import { settings } from "../../settings/store";
import { activateTab } from "../lifecycle";
import { checkpoint, listPicker, tabStrip } from "../points";
import { refreshStrip } from "../render";
import type { Tab } from "../tab";
import { win } from "../window";
import { neighbourIndex, sameList, sortedByModified, sortedTabs, type SortKey } from "./order";

function afterReorder(): void {
  refreshStrip();
  contributions.last(tabStrip)?.scrollActiveIntoView();
  contributions.notify(checkpoint);
}

/** Moves a tab to an index of the list; nothing when the index is outside it or the tab's own. */
export function moveTab(tab: Tab, index: number): void {
  const from = win.tabs.indexOf(tab);
  if (from < 0 || index < 0 || index >= win.tabs.length || index === from) return;
  win.tabs.splice(from, 1);
  win.tabs.splice(index, 0, tab);
  afterReorder();
}

/** Move tab left (-1) or right (+1). */
export function moveTabBy(tab: Tab | null, step: 1 | -1): void {
  if (tab) moveTab(tab, win.tabs.indexOf(tab) + step);
}

export function sortTabs(key: SortKey): void {
  win.tabs = sortedTabs(win.tabs, key);
  afterReorder();
}

export async function sortTabsByModified(): Promise<void> {
  const tabs = [...win.tabs];
  const paths = tabs.map((t) => t.path);
  const named = tabs.filter((t) => t.path !== null);
  const times = named.length > 0 ? await fileModifiedTimes(named.map((t) => t.path!)) : [];
  if (!sameList(tabs, paths, win.tabs)) return;
  const byTab = new Map<Tab, number>();
  named.forEach((tab, i) => {
    const time = times[i];
    if (typeof time === "number" && Number.isFinite(time)) byTab.set(tab, time);
  });
  win.tabs = sortedByModified(tabs, (t) => byTab.get(t));
  afterReorder();
}

/** The sort-on-open setting applied, with two or more tabs open. */
export async function sortBySetting(): Promise<void> {
  const key = readGeneralSettings(settings()).tabSortOnOpen;
  if (key === "off" || win.tabs.length < 2) return;
  if (key === "modified") await sortTabsByModified();
  else sortTabs(key);
}

/** Next tab (+1) and Previous tab (-1), wrapping around. */
export function stepTab(step: 1 | -1): void {
  const at = neighbourIndex(win.tabs.length, win.active ? win.tabs.indexOf(win.active) : -1, step);
  const tab = win.tabs[at];
  if (tab) activateTab(tab);
}

/** Go to tab n (1-based); Last tab is n = the count. */
export function goToTab(n: number): void {
  const tab = win.tabs[n - 1];
  if (tab) activateTab(tab);
}

export async function openDocumentsPicker(): Promise<void> {
  const pick = contributions.last(listPicker);
  if (!pick || win.tabs.length === 0) return;
  const tabs = [...win.tabs];
  const chosen = await pick("Open documents", tabs.map((t) => ({ label: t.name, detail: t.path ?? undefined })));
  const tab = chosen === undefined ? undefined : tabs[chosen];
  if (tab && win.tabs.includes(tab)) activateTab(tab);
}
