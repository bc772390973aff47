// Format › Highlight as…: the user's choice of a tab's language.

import { contributions } from "../contributions";
import { checkpoint, listPicker } from "../tabs/points";
import { refreshActiveState } from "../tabs/lifecycle";
import { win } from "../tabs/window";
import { sortedLanguages } from "./choice";
import { loadLanguage } from "./loading";

export async function highlightAs(): Promise<void> {
  const tab = win.active;
  if (!tab?.state) return;
  const pick = contributions.last(listPicker);
  if (!pick) throw "The list picker is not available in this build.";
  const languages = sortedLanguages();
  const chosen = await pick("Highlight as", [{ label: "Automatic" }, { label: "Plain text" }, ...languages.map((l) => ({ label: l.name }))]);
  if (chosen === undefined || win.active !== tab || !tab.state) return;
  if (chosen === 0) delete tab.syntax;
  else tab.syntax = chosen === 1 ? "" : languages[chosen - 2]!.name;
  refreshActiveState();
  contributions.notify(checkpoint);
  await loadLanguage(tab);
}
