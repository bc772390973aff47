// A tab's own word wrap (View › Word wrap), over the default of its file
// type, kept per tab and in its recovery record.

import type { TabRecordPart } from "../tabs/points";
import type { Tab } from "../tabs/tab";

const overrides = new WeakMap<Tab, boolean>();

/** The tab's word wrap when the user set it; undefined while the default holds. */
export const wrapOverride = (tab: Tab): boolean | undefined => overrides.get(tab);

/** Sets the tab's word wrap; undefined goes back to the default. */
export function setWrapOverride(tab: Tab, wraps: boolean | undefined): void {
  if (wraps === undefined) overrides.delete(tab);
  else overrides.set(tab, wraps);
}

/** The word wrap's part of a tab's recovery record. */
export const wrapRecordPart: TabRecordPart = {
  save: (tab) => ({ wrapOverride: overrides.get(tab) }),
  read: (stored) => (typeof stored.wrapOverride === "boolean" ? { wrapOverride: stored.wrapOverride } : {}),
  restore: (tab, fields) => {
    if (typeof fields.wrapOverride === "boolean") overrides.set(tab, fields.wrapOverride);
  },
};
