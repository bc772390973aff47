// What an awaited step depends on, taken before the await and compared after
// it: every await of a tab operation goes through this.

import type { EditorSelection, Text } from "@codemirror/state";
import type { Tab } from "./tab";
import { isOpen, win } from "./window";

export interface Dependencies {
  /** The selection too (steps that act on it). */
  selection?: boolean;
  /** The tab must still be the active one. */
  active?: boolean;
  /** The tab must not be saving (steps that do not mark it themselves). */
  notSaving?: boolean;
}

export interface StillCurrent {
  /** True while the tab is open, not closing, and every captured part is unchanged. */
  unchanged(): boolean;
}

export function capture(tab: Tab, what: Dependencies = {}): StillCurrent {
  const doc: Text | undefined = tab.state?.doc;
  const selection: EditorSelection | undefined = tab.state?.selection;
  const { largeTextDraft, path, stamp, encoding, eol, mixedEol } = tab;
  return {
    unchanged: () =>
      isOpen(tab) &&
      !win.closing.has(tab) &&
      tab.state?.doc === doc &&
      tab.largeTextDraft === largeTextDraft &&
      tab.path === path &&
      tab.stamp === stamp &&
      tab.encoding === encoding &&
      tab.eol === eol &&
      tab.mixedEol === mixedEol &&
      (!what.selection || (tab.state !== null && selection !== undefined && tab.state.selection.eq(selection))) &&
      (!what.active || win.active === tab) &&
      (!what.notSaving || !tab.saving),
  };
}

/** Only that the tab is still open (steps whose own checks follow). */
export function captureOpen(tab: Tab): StillCurrent {
  return { unchanged: () => isOpen(tab) };
}

/** Only that the tab still holds the same document (`doc` as it was before the await). */
export function captureDocument(tab: Tab, doc: Text | undefined = tab.state?.doc): StillCurrent {
  return { unchanged: () => tab.state?.doc === doc };
}

/** A render of the tab: current while no later render ran and the tab is still the active one. */
export function captureRender(tab: Tab, generation: number): StillCurrent {
  return { unchanged: () => win.renderGeneration === generation && win.active === tab };
}
