// The window's tab state (list, active tab, panes, most-recently-used list,
// recently closed files, navigation history) and the list rules on it.

import type { EditorView } from "@codemirror/view";
import type { Encoding } from "../documents/encodings";
import { normalizedPath } from "../documents/paths";
import type { Tab } from "./tab";

export type SplitLayout = "single" | "vertical" | "horizontal";
export type CloseFocus = "next" | "previous" | "recent";

export interface ClosedEntry {
  path: string;
  caret: number;
  encoding?: Encoding;
  hex: boolean;
  hexCursor: number;
  index: number;
}

export interface NavigationEntry {
  tabId: number;
  position: number;
}

export const mruLimit = 100;
export const closedLimit = 50;
export const historyLimit = 150;

export const win = {
  tabs: [] as Tab[],
  active: null as Tab | null,
  /** The tab the surface shows now (the last one rendered). */
  shown: null as Tab | null,
  nextId: 1,
  mru: [] as Tab[],
  closed: [] as ClosedEntry[],
  history: [] as NavigationEntry[],
  historyAt: -1,
  layout: "single" as SplitLayout,
  panes: [] as EditorView[],
  focusedPane: 0,
  /** Tabs inside a running close. */
  closing: new Set<Tab>(),
  renderGeneration: 0,
};

export function isOpen(tab: Tab): boolean {
  return win.tabs.includes(tab);
}

/**
 * The tab to activate when `closing` leave the list while `active` is active:
 * "recent" the first staying tab of the most-recently-used list (else as
 * "next"), "previous" the nearest staying tab to the left (else right),
 * "next" the nearest to the right (else left).
 */
export function nextActiveAfterClose<T>(tabs: readonly T[], closing: ReadonlySet<T>, active: T, mode: CloseFocus, mru: readonly T[]): T | null {
  if (mode === "recent") {
    const recent = mru.find((t) => t !== active && !closing.has(t) && tabs.includes(t));
    if (recent !== undefined) return recent;
    mode = "next";
  }
  const at = tabs.indexOf(active);
  const right = tabs.slice(at + 1).find((t) => !closing.has(t));
  const left = [...tabs.slice(0, Math.max(0, at))].reverse().find((t) => !closing.has(t));
  return (mode === "next" ? (right ?? left) : (left ?? right)) ?? null;
}

/** The list with `entry` in front, an older entry of its path removed, cut to its limit. */
export function rememberClosed(list: readonly ClosedEntry[], entry: ClosedEntry): ClosedEntry[] {
  const path = normalizedPath(entry.path);
  return [entry, ...list.filter((e) => normalizedPath(e.path) !== path)].slice(0, closedLimit);
}

/** The entries whose path is not open in a tab. */
export function offeredClosed(list: readonly ClosedEntry[], openPaths: Iterable<string>): ClosedEntry[] {
  const open = new Set([...openPaths].map(normalizedPath));
  return list.filter((e) => !open.has(normalizedPath(e.path)));
}

/**
 * Navigation history after a jump: entries after the current one dropped, the
 * origin and the target appended when they differ from the last entry, the
 * last `historyLimit` kept; the current entry is the last.
 */
export function recordJump(
  history: readonly NavigationEntry[],
  at: number,
  origin: NavigationEntry,
  target: NavigationEntry,
): { history: NavigationEntry[]; at: number } {
  const list = history.slice(0, at + 1);
  for (const entry of [origin, target]) {
    const last = list[list.length - 1];
    if (!last || last.tabId !== entry.tabId || last.position !== entry.position) list.push(entry);
  }
  const kept = list.slice(-historyLimit);
  return { history: kept, at: kept.length - 1 };
}

/** The next usable entry after (forward) or before (back) `at`, or -1. */
export function navigationTarget(history: readonly NavigationEntry[], at: number, forward: boolean, usable: (entry: NavigationEntry) => boolean): number {
  for (let i = forward ? at + 1 : at - 1; i >= 0 && i < history.length; i += forward ? 1 : -1) {
    if (usable(history[i]!)) return i;
  }
  return -1;
}

/** The message when `tabs` refuse to close because they are saving. */
export function stillSavingText(tabs: readonly Tab[]): string {
  const who = tabs.length === 1 ? `${tabs[0]!.name} is` : `${tabs.length} documents are`;
  return `${who} still saving. Close again when the save finishes.`;
}
