// The hex view now shown: its tab, its generation (answers for an older one
// are dropped), the busy flags of its long steps, and the redraw the view
// module registers, so edits and searches can redraw without importing it.

import { win } from "../tabs/window";
import type { Tab } from "../tabs/tab";

export type Focus = "page" | "search" | "bytes" | "none";

export interface ViewDrawer {
  /** Builds the whole view again (controls and page) for the shown tab. */
  rebuild(focus?: Focus): void;
  /** Sets the enabled states of the find and replace buttons again. */
  refreshControls(): void;
  /** The focus target element for a box, when shown. */
  box(id: "offset" | "bytes" | "search" | "replacement"): HTMLInputElement | null;
}

export const session = {
  tab: null as Tab | null,
  generation: 0,
  finding: false,
  replacingMatch: false,
  replacingAll: false,
  drawer: null as ViewDrawer | null,
};

/** The tab shows the hex view now. */
export function shownHexTab(): Tab | null {
  const tab = win.active;
  return tab && session.tab === tab && (tab.hex || !tab.state) ? tab : null;
}

/** Redraws the view of `tab` when it is the one shown. */
export function redraw(tab: Tab, focus?: Focus): void {
  if (session.tab === tab && win.active === tab) session.drawer?.rebuild(focus);
}

/** The find and replace buttons of `tab`'s view follow the busy flags. */
export function refreshButtons(tab: Tab): void {
  if (session.tab === tab) session.drawer?.refreshControls();
}

/** A check of what an awaited hex step depends on: the view, the tab's state, stamp and path. */
export function captureHex(tab: Tab, extra: () => unknown[] = () => []): { unchanged(): boolean } {
  const generation = session.generation;
  const { stamp, path, saving, size } = tab;
  const doc = tab.state?.doc;
  const before = extra();
  return {
    unchanged: () =>
      win.tabs.includes(tab) &&
      session.generation === generation &&
      session.tab === tab &&
      tab.stamp === stamp &&
      tab.path === path &&
      tab.saving === saving &&
      tab.size === size &&
      tab.state?.doc === doc &&
      extra().every((value, i) => Object.is(value, before[i])),
  };
}

/** The settings the first byte write of a path sends a backup with (once per path and run). */
export const backedUpPaths = new Set<string>();
