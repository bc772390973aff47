// Document symbols join the page.

import "./symbols.css";
import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import { editorActive } from "../tabs/enabling";
import { copyDocumentSymbols, goToSymbol } from "./goToSymbol";
import { openSymbolRulesDialog } from "./rulesDialog";

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Search",
    rows: { "Go to symbol…": () => ({ label: "Go to symbol…", enabled: editorActive, action: goToSymbol }) },
  });
  c.add(menuRows, {
    menu: "View",
    rows: {
      "Copy document symbols": () => ({ label: "Copy document symbols", enabled: editorActive, action: copyDocumentSymbols }),
      "Configure symbol groups…": () => ({ label: "Configure symbol groups…", action: () => openSymbolRulesDialog(() => undefined) }),
    },
  });
}
