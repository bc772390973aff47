// The History buttons: the picker over a history, its choice put into the field.

import { contributions } from "../contributions";
import { showMessage } from "../frame/api";
import { listPicker } from "../tabs/points";
import { putIntoBox } from "./favorites";
import { readHistory, type HistoryKind } from "./history";

export async function pickHistory(kind: HistoryKind, field: HTMLInputElement): Promise<void> {
  const list = readHistory(kind);
  if (list.length === 0) {
    showMessage("No search history.");
    return;
  }
  const picker = contributions.last(listPicker);
  if (!picker) return;
  const chosen = await picker(kind === "find" ? "Find history" : "Replace history", list.map((label) => ({ label })));
  if (chosen !== undefined) putIntoBox(field, list[chosen]!);
}
