// The change on disk the check last found for a tab's file, kept until the
// tab reloads, writes or moves its file.

import type { Tab } from "./tab";

export interface DetectedChange {
  path: string;
  base: string;
  version: string | null;
  kept: boolean;
}

const changes = new WeakMap<Tab, DetectedChange>();

/** The change found for the tab's file, if any. */
export const detectedChange = (tab: Tab): DetectedChange | undefined => changes.get(tab);

/** Keeps the change found for the tab's file; undefined forgets it (the tab's file is its own again). */
export function setDetectedChange(tab: Tab, change: DetectedChange | undefined): void {
  if (change) changes.set(tab, change);
  else changes.delete(tab);
}
