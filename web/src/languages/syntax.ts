// A tab's language choice (Format › Highlight as…), kept per tab and in its
// recovery record.

import { tabValue } from "../tabs/tabValue";

const choice = tabValue("syntax", (value): value is string => typeof value === "string");

/** The tab's chosen language. Absent: automatic; empty: plain text; else a language name. */
export const chosenSyntax = choice.get;
/** Sets the tab's language choice; undefined makes it automatic again. */
export const chooseSyntax = choice.set;
/** The choice's part of a tab's recovery record. */
export const syntaxRecordPart = choice.part;
