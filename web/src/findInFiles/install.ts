// Find in Files joins the page: the Search rows that open the panel, step
// through its results and open a result from a report.

import "./findInFiles.css";
import type { Contributions } from "../contributions";
import { menuRows, type RowProvider } from "../menus/model";
import { focusedView } from "../tabs/render";
import { workspaceClosed } from "../workspace/state";
import { clearResults, openFindInFiles, stepResult } from "./panel";
import { inReportResults, readReportLine } from "./report";
import { openResult } from "./results";

const row = (label: string, action: () => unknown, enabled: () => boolean = () => true): RowProvider => () => ({ label, enabled, action });

/** The result on the caret's line of a report, if any. */
function reportResultAtCaret() {
  const view = focusedView();
  if (!view) return undefined;
  const doc = view.state.doc;
  const line = doc.lineAt(view.state.selection.main.head);
  if (!inReportResults((n) => doc.line(n).text, doc.lines, line.number)) return undefined;
  return readReportLine(line.text);
}

async function openSourceFromReport(): Promise<void> {
  const result = reportResultAtCaret();
  if (!result) return;
  await openResult(result);
}

export function install(c: Contributions): void {
  c.add(workspaceClosed, clearResults);
  c.add(menuRows, {
    menu: "Search",
    rows: {
      "Find in Files": row("Find in Files", () => openFindInFiles(false)),
      "Replace in Files…": row("Replace in Files…", () => openFindInFiles(true)),
      "Next search result": row("Next search result", () => stepResult(1)),
      "Previous search result": row("Previous search result", () => stepResult(-1)),
      "Open source from search report": row("Open source from search report", openSourceFromReport, () => reportResultAtCaret() !== undefined),
    },
  });
}
