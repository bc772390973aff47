// The tab strip's order rules: sorting by a key, the modification-date sort,
// where a dragged tab lands, the recent-tab switcher's candidates and which
// tabs show a close button.

import { collator } from "../../text/collation";

export type SortKey = "name" | "extension" | "path";
export type CloseButtons = "all" | "active" | "strip" | "none";
export type TabLayoutName = "scroll" | "multi" | "list";

interface Sortable {
  name: string;
  path: string | null;
}

/** The text after the name's last "." when that dot is not its first character, else empty. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1) : "";
}

function keyOf(tab: Sortable, key: SortKey): string {
  if (key === "name") return tab.name;
  if (key === "extension") return extensionOf(tab.name);
  return tab.path ?? "";
}

/** A stable sort by the key, then by name, numbers by value, case and accents ignored. */
export function sortedTabs<T extends Sortable>(tabs: readonly T[], key: SortKey): T[] {
  const compare = collator("labels").compare;
  return tabs
    .map((tab, index) => ({ tab, index }))
    .sort((a, b) => compare(keyOf(a.tab, key), keyOf(b.tab, key)) || compare(a.tab.name, b.tab.name) || a.index - b.index)
    .map((e) => e.tab);
}

/** Newest first; tabs without a time after the others in their present order. */
export function sortedByModified<T>(tabs: readonly T[], time: (tab: T) => number | undefined): T[] {
  const timed = tabs.map((tab, index) => ({ tab, index, time: time(tab) }));
  const known = timed.filter((e) => e.time !== undefined).sort((a, b) => b.time! - a.time! || a.index - b.index);
  return [...known, ...timed.filter((e) => e.time === undefined)].map((e) => e.tab);
}

/** The list and the paths it was sorted from are still the same (same tabs, order and paths). */
export function sameList<T extends { path: string | null }>(before: readonly T[], paths: readonly (string | null)[], now: readonly T[]): boolean {
  return before.length === now.length && now.every((tab, i) => tab === before[i] && tab.path === paths[i]);
}

/**
 * Where a dragged tab goes when released over the entry at `over`: that
 * index, plus one after its right half, minus one when the place lies right
 * of the dragged tab's own index.
 */
export function dropIndex(from: number, over: number, after: boolean): number {
  let index = over + (after ? 1 : 0);
  if (index > from) index--;
  return index;
}

/** The switcher's candidates: the active tab, the still open recently used ones, then every other tab, each once. */
export function switcherCandidates<T>(tabs: readonly T[], active: T | null, mru: readonly T[]): T[] {
  const out: T[] = [];
  const add = (tab: T) => {
    if (tabs.includes(tab) && !out.includes(tab)) out.push(tab);
  };
  if (active !== null) add(active);
  for (const tab of mru) add(tab);
  for (const tab of tabs) add(tab);
  return out;
}

/** Whether a tab shows its own close button under the placement and layout. */
export function showsCloseButton(placement: CloseButtons, layout: TabLayoutName, active: boolean): boolean {
  if (placement === "all") return true;
  if (placement === "strip") return layout !== "list";
  if (placement === "active") return active;
  return false;
}

/** The neighbour index for Next tab (+1) or Previous tab (-1), wrapping; from no active tab, counting from the first. */
export function neighbourIndex(count: number, active: number, step: 1 | -1): number {
  if (count === 0) return -1;
  if (active < 0) return step === 1 ? 0 : count - 1;
  return (active + step + count) % count;
}
