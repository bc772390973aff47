// The tabs that follow their file's growth (View › Follow file updates), each
// with the issue its last step met.

import type { Tab } from "./tab";

export interface Following {
  /** The failure the last step met; cleared when a step succeeds. */
  issue?: string;
}

const following = new WeakMap<Tab, Following>();

/** The tab's following, while it follows its file. */
export const followingOf = (tab: Tab): Following | undefined => following.get(tab);

/** Starts or ends following for a tab. */
export function setFollowing(tab: Tab, on: boolean): void {
  if (on) following.set(tab, {});
  else following.delete(tab);
}
