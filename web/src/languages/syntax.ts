// A tab's language choice (Format › Highlight as…), kept per tab and in its
// recovery record.

import type { TabRecordPart } from "../tabs/points";
import type { Tab } from "../tabs/tab";

const choices = new WeakMap<Tab, string>();

/** The tab's chosen language. Absent: automatic; empty: plain text; else a language name. */
export const chosenSyntax = (tab: Tab): string | undefined => choices.get(tab);

/** Sets the tab's language choice; undefined makes it automatic again. */
export function chooseSyntax(tab: Tab, syntax: string | undefined): void {
  if (syntax === undefined) choices.delete(tab);
  else choices.set(tab, syntax);
}

/** The choice's part of a tab's recovery record. */
export const syntaxRecordPart: TabRecordPart = {
  save: (tab) => ({ syntax: choices.get(tab) }),
  read: (stored) => (typeof stored.syntax === "string" ? { syntax: stored.syntax } : {}),
  restore: (tab, fields) => {
    if (typeof fields.syntax === "string") choices.set(tab, fields.syntax);
  },
};
