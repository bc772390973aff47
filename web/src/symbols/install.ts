// Document symbols join the page.

import "./symbols.css";
import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import { editorActive } from "../tabs/enabling";
import { EditorView } from "@codemirror/view";
import { editorExtensions } from "../editor/setup";
import { frameBuilt } from "../frame/api";
import { textWritten } from "../saving/points";
import { afterRender } from "../tabs/points";
import { copyDocumentSymbols, goToSymbol } from "./goToSymbol";
import { buildSymbolPanel, refreshSymbols, scheduleSymbols, showSymbolPanel, symbolPanelShown } from "./panel";
import { openSymbolRulesDialog } from "./rulesDialog";

export function install(c: Contributions): void {
  c.add(frameBuilt, buildSymbolPanel);
  c.add(afterRender, () => refreshSymbols());
  c.add(textWritten, scheduleSymbols);
  c.add(
    editorExtensions,
    EditorView.updateListener.of((update) => {
      if (update.docChanged || update.selectionSet) scheduleSymbols();
    }),
  );
  c.add(menuRows, {
    menu: "Search",
    rows: { "Go to symbol…": () => ({ label: "Go to symbol…", enabled: editorActive, action: goToSymbol }) },
  });
  c.add(menuRows, {
    menu: "View",
    rows: {
      "Copy document symbols": () => ({ label: "Copy document symbols", enabled: editorActive, action: copyDocumentSymbols }),
      "Document symbols": () => ({
        label: symbolPanelShown() ? "Hide document symbols" : "Show document symbols",
        id: "Document symbols",
        action: () => showSymbolPanel(!symbolPanelShown()),
      }),
      "Configure symbol groups…": () => ({ label: "Configure symbol groups…", action: () => openSymbolRulesDialog(() => refreshSymbols(true)) }),
    },
  });
}
