// Format › Highlight as…: the user's choice of a tab's language.

import { contributions } from "../contributions";
import { checkpoint, listPicker } from "../tabs/points";
import { refreshActiveState } from "../tabs/lifecycle";
import { win } from "../tabs/window";
import { sortedLanguages } from "./choice";
import { chooseSyntax } from "./syntax";
import { loadLanguage } from "./loading";

export async function highlightAs(): Promise<void> {
  const tab = win.active;
  if (!tab?.state) return;
  const pick = contributions.last(listPicker);
  if (!pick) throw "The list picker is not available in this build.";
  const languages = sortedLanguages();
  const chosen = await pick("Highlight as", [{ label: "Automatic" }, { label: "Plain text" }, ...languages.map((l) => ({ label: l.name }))]);
  if (chosen === undefined || win.active !== tab || !tab.state) return;
  chooseSyntax(tab, chosen === 0 ? undefined : chosen === 1 ? "" : languages[chosen - 2]!.name);
  refreshActiveState();
  contributions.notify(checkpoint);
  await loadLanguage(tab);
}
