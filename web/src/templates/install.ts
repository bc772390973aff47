// Text templates join the page: the Advanced › Text templates rows, the
// palette's template entries and the explicit completion source.

import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import { paletteSources } from "../pickers/points";
import { editorActive, editorEditable } from "../tabs/enabling";
import { completionSources } from "../view/points";
import { insertFromPicker, paletteTemplates, removeTemplate, saveSelection, templateCompletions } from "./commands";

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Advanced",
    rows: {
      "Save selection as template…": () => ({ label: "Save selection as template…", enabled: editorActive, action: () => saveSelection(false) }),
      "Save selection as smart template…": () => ({
        label: "Save selection as smart template…",
        enabled: editorActive,
        action: () => saveSelection(true),
      }),
      "Insert text template…": () => ({ label: "Insert text template…", enabled: editorEditable, action: insertFromPicker }),
      "Remove text template…": () => ({ label: "Remove text template…", action: removeTemplate }),
    },
  });
  c.add(paletteSources, { templates: paletteTemplates });
  c.add(completionSources, templateCompletions);
}
