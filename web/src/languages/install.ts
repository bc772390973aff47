// Languages join the page: the guess the status bar shows, the language slot
// of every text state, highlighting, and Format › Highlight as….

import { syntaxHighlighting } from "@codemirror/language";
import type { Contributions } from "../contributions";
import { editorExtensions } from "../editor/setup";
import { menuRows } from "../menus/model";
import { textWritten } from "../saving/points";
import { editorActive } from "../tabs/enabling";
import { chosenLanguage, languageGuess, tabRecordParts } from "../tabs/points";
import { languageForName } from "./choice";
import { highlightAs } from "./highlightAs";
import { themeHighlightStyle } from "./highlight";
import { installLanguageSlot, loadLanguage } from "./loading";
import { chosenSyntax, syntaxRecordPart } from "./syntax";

export function install(c: Contributions): void {
  installLanguageSlot();
  c.add(editorExtensions, syntaxHighlighting(themeHighlightStyle));
  // The status bar asks on every edit and caret move; the answer for the last name is kept.
  let guess: { name: string; language: string | undefined } | undefined;
  c.add(languageGuess, (name) => {
    if (guess?.name !== name) guess = { name, language: languageForName(name)?.name };
    return guess.language;
  });
  c.add(chosenLanguage, (tab) => {
    const syntax = chosenSyntax(tab);
    return syntax === "" ? "Plain text" : syntax;
  });
  c.add(tabRecordParts, syntaxRecordPart);
  c.add(textWritten, (tab) => void loadLanguage(tab));
  c.add(menuRows, {
    menu: "Format",
    rows: { "Highlight as…": () => ({ label: "Highlight as…", enabled: editorActive, action: highlightAs }) },
  });
}
