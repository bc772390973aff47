// Which language a tab is edited with: the user's choice, else the one its
// name suggests for files small enough, in the language list's own order.

import type { LanguageDescription } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { guessLimit } from "../frame/statusText";
import type { Tab } from "../tabs/tab";
import { collator } from "../text/collation";
import { chosenSyntax } from "./syntax";

export type LanguageList = readonly LanguageDescription[];

/**
 * The first language, in list order, whose file-name pattern matches the name
 * or whose extensions hold the part after the name's last dot, lower-cased (a
 * name without a dot is compared whole).
 */
export function languageForName(fileName: string, list: LanguageList = languages): LanguageDescription | undefined {
  const dot = fileName.lastIndexOf(".");
  const extension = (dot < 0 ? fileName : fileName.slice(dot + 1)).toLowerCase();
  return list.find((language) => language.filename?.test(fileName) || language.extensions.includes(extension));
}

/** What a tab's language depends on. */
export interface LanguageSubject {
  name: string;
  size: number;
  /** Absent: automatic; empty: plain text; else a language name. */
  syntax?: string;
}

export function languageOfTab(tab: LanguageSubject, list: LanguageList = languages): LanguageDescription | undefined {
  if (tab.syntax === "") return undefined;
  if (tab.syntax !== undefined) return list.find((language) => language.name === tab.syntax);
  return tab.size <= guessLimit ? languageForName(tab.name, list) : undefined;
}

/** The language a tab is edited with. */
export const tabLanguage = (tab: Tab, list: LanguageList = languages): LanguageDescription | undefined =>
  languageOfTab({ name: tab.name, size: tab.size, syntax: chosenSyntax(tab) }, list);

/** The languages by name, in the order people read a list of labels. */
export function sortedLanguages(list: LanguageList = languages): LanguageDescription[] {
  const order = collator("labels");
  return [...list].sort((a, b) => order.compare(a.name, b.name));
}
