// Opening a Find in Files result: the file in its tab (in the result's
// encoding), and for a match the caret on the matched text, carried through
// the tab's unsaved edits.

import { mapPositionThroughDiff } from "../compare/diff";
import { encodingLabel, explicitEncodings, isEncoding, type Encoding } from "../documents/encodings";
import { reloadTab } from "../tabs/lifecycle";
import * as ops from "../tabs/operations";
import { renderActive } from "../tabs/render";
import { isModified, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";

export const encodingChangedText = "The file encoding changed. Run Find in Files again.";
export const editsMovedText = "Unsaved edits changed this search result. Find it in the current tab.";
export const saveBeforeText = (encoding: Encoding) => `Save this tab before opening the result in ${encodingLabel(encoding)}.`;

/** A result to open: a file (no line) or a match (line from 1, column in UTF-16 units from 0). */
export interface Target {
  path: string;
  line?: number;
  column?: number;
  encoding?: string;
}

const diffLimits = { scanLimit: 1000, timeout: 100 };

export const explicitOf = (encoding: string | undefined): Encoding | undefined =>
  encoding !== undefined && isEncoding(encoding) && explicitEncodings.includes(encoding) ? encoding : undefined;

/** The offset of line and column in the tab's saved text, moved through its unsaved edits. */
function positionIn(tab: Tab & { state: NonNullable<Tab["state"]> }, line: number, column: number): number {
  const saved = tab.clean ?? tab.state.doc;
  const at = saved.line(Math.min(Math.max(line, 1), saved.lines));
  const offset = at.from + Math.min(column, at.length);
  if (!isModified(tab) || saved.eq(tab.state.doc)) return offset;
  const moved = mapPositionThroughDiff(saved.toString(), tab.state.doc.toString(), offset, diffLimits);
  if (moved === null) throw editsMovedText;
  return moved;
}

export async function openResult(result: Target): Promise<void> {
  const match = result.line !== undefined;
  const encoding = result.encoding !== undefined && isEncoding(result.encoding) ? result.encoding : undefined;
  const explicit = explicitOf(encoding);
  const tab = await ops.openPath(result.path, { encoding: explicit, openMacro: !match });
  if (encoding !== undefined && match && tab.state && tab.cleanEncoding !== encoding) {
    if (tab.saving || isModified(tab)) throw saveBeforeText(encoding);
    await reloadTab(tab, explicit ?? "auto", undefined, true);
    if (tab.cleanEncoding !== encoding) throw encodingChangedText;
  } else if (!match && explicit && !tab.state) {
    await reloadTab(tab, explicit, undefined, true);
  }
  if (win.active !== tab) await ops.activate(tab);
  if (!match) {
    if (tab.state && !tab.hex) await ops.goTo(tab.state.selection.main.head);
    return;
  }
  if (!tab.state) return;
  if (tab.hex) {
    tab.hex = false;
    renderActive();
  }
  await ops.goTo(positionIn(tab as Tab & { state: NonNullable<Tab["state"]> }, result.line!, result.column ?? 0));
}
