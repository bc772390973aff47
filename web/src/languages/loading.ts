// Language support per tab: one slot in every text state, filled once the
// tab's language has loaded. A load applies to whichever tabs then still ask
// for that language, so a tab renamed, rechosen or switched away meanwhile
// never gets support meant for another.

import type { LanguageDescription, LanguageSupport } from "@codemirror/language";
import type { Extension } from "@codemirror/state";
import { failureText, showMessage } from "../frame/api";
import type { Tab } from "../tabs/tab";
import { applyTabFeatures, tabFeature } from "../view/features";
import { tabLanguage } from "./choice";

const none = { key: "", make: (): Extension => [] };
const loaded = new Map<string, LanguageSupport>();
const loading = new Map<string, Promise<void>>();

/** The slot's value for a tab: its language's support when loaded, else nothing (and the load starts). */
function slotOf(tab: Tab): { key: string; make: () => Extension } {
  if (tab.state === undefined) return none;
  const language = tabLanguage(tab);
  if (!language) return none;
  const support = loaded.get(language.name);
  if (support) return { key: language.name, make: () => support };
  void load(language);
  return none;
}

/** Loads a language once; the tabs that still want it are updated when it arrives. */
function load(language: LanguageDescription): Promise<void> {
  let pending = loading.get(language.name);
  if (!pending) {
    pending = language.load().then(
      (support) => {
        loaded.set(language.name, support);
        applyTabFeatures();
      },
      (error: unknown) => {
        loading.delete(language.name);
        showMessage(`Couldn't load the ${language.name} language: ${failureText(error)}`);
      },
    );
    loading.set(language.name, pending);
  }
  return pending;
}

/** After a tab's state is made, it is saved under another name or its choice changes. */
export async function loadLanguage(tab: Tab): Promise<void> {
  const language = tabLanguage(tab);
  if (language && !loaded.has(language.name)) await load(language);
  applyTabFeatures(tab);
}

export function installLanguageSlot(): void {
  tabFeature(slotOf);
}
