// One value an area keeps per tab, outside the tab record, with its part of
// the tab's recovery record under one key.

import type { TabRecordPart } from "./points";
import type { Tab } from "./tab";

export interface TabValue<T> {
  /** The tab's value; undefined when it has none. */
  get: (tab: Tab) => T | undefined;
  /** Sets the tab's value; undefined removes it. */
  set: (tab: Tab, value: T | undefined) => void;
  /** The value's part of the recovery record, under its key. */
  part: TabRecordPart;
}

export function tabValue<T>(key: string, readable: (value: unknown) => value is T): TabValue<T> {
  const values = new WeakMap<Tab, T>();
  const set = (tab: Tab, value: T | undefined) => {
    if (value === undefined) values.delete(tab);
    else values.set(tab, value);
  };
  return {
    get: (tab) => values.get(tab),
    set,
    part: {
      save: (tab) => ({ [key]: values.get(tab) }),
      read: (stored) => (readable(stored[key]) ? { [key]: stored[key] } : {}),
      restore: (tab, fields) => {
        const value = fields[key];
        if (readable(value)) set(tab, value);
      },
    },
  };
}
