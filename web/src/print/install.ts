// Printing joins the page: File › Print rows, Page setup, the page-break
// display and Edit › Insert › Insert page break.

import type { Contributions } from "../contributions";
import { menuRows, type MenuRows } from "../menus/model";
import { pageBreakCode } from "../search/points";
import { editorEditable } from "../tabs/enabling";
import { insertAtCarets } from "../textTools/apply";
import { activeEditor } from "../textTools/runner";
import { applyTabFeatures } from "../view/features";
import { openPageSetup } from "./dialog";
import { effectiveBreak, installPageBreakMarks, pageBreaksShown, togglePageBreaks } from "./pageBreaks";
import { canPrint, canPrintSelection, printDocument } from "./printing";
import { printSettings } from "./settings";
import "./print.css";

function insertPageBreak(): void {
  const view = activeEditor();
  const character = effectiveBreak();
  view.dispatch(insertAtCarets(view.state, () => character));
}

const fileRows: MenuRows = {
  menu: "File",
  rows: {
    "Print…": () => ({ label: "Print…", enabled: canPrint, action: () => printDocument(false) }),
    "Print selection…": () => ({ label: "Print selection…", enabled: canPrintSelection, action: () => printDocument(true) }),
    "Page setup…": () => ({ label: "Page setup…", action: () => openPageSetup(applyTabFeatures) }),
  },
};

const viewRows: MenuRows = {
  menu: "View",
  rows: {
    "Show page breaks": () => ({ label: pageBreaksShown() ? "Hide page breaks" : "Show page breaks", id: "Show page breaks", action: togglePageBreaks }),
  },
};

const editRows: MenuRows = {
  menu: "Edit",
  rows: {
    "Insert page break": () => ({ label: "Insert page break", enabled: editorEditable, action: insertPageBreak }),
  },
};

export function install(c: Contributions): void {
  installPageBreakMarks();
  for (const rows of [fileRows, viewRows, editRows]) c.add(menuRows, rows);
  c.add(pageBreakCode, () => printSettings().breakCode);
}
