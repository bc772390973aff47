// A tab's own word wrap (View › Word wrap), over the default of its file
// type, kept per tab and in its recovery record.

import { tabValue } from "../tabs/tabValue";

const wrap = tabValue("wrapOverride", (value): value is boolean => typeof value === "boolean");

/** The tab's word wrap when the user set it; undefined while the default holds. */
export const wrapOverride = wrap.get;
/** Sets the tab's word wrap; undefined goes back to the default. */
export const setWrapOverride = wrap.set;
/** The word wrap's part of a tab's recovery record. */
export const wrapRecordPart = wrap.part;
