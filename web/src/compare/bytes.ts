// The byte comparison's report, and "Compare bytes with another file…".

import { compareBinary, type BinaryComparison } from "../backend/large";
import { baseName } from "../documents/paths";
import { openDialog } from "../documents/services";
import { showMessage, showMessageDialog } from "../frame/api";
import { tabQueries } from "../tabs/operations";
import { grouped, hexOffset } from "../text/numbers";

export const identicalText = "The files contain identical bytes.";

const byteText = (byte: number | null) =>
  byte === null ? "end of file" : `0x${byte.toString(16).toUpperCase().padStart(2, "0")}`;

export interface ByteReport {
  status: string;
  lines: string[];
}

export function byteReport(result: BinaryComparison, leftLabel: string, rightLabel: string): ByteReport {
  if (result.difference === null) return { status: identicalText, lines: [identicalText, `${grouped(result.leftSize)} bytes each.`] };
  const at = hexOffset(result.difference);
  return {
    status: `First byte difference at ${at}`,
    lines: [
      `First difference at ${at}`,
      `${leftLabel} · ${grouped(result.leftSize)} bytes · ${byteText(result.leftByte)}`,
      `${rightLabel} · ${grouped(result.rightSize)} bytes · ${byteText(result.rightByte)}`,
    ],
  };
}

/** Compares two files on disk and reports the first differing byte. */
export async function reportBytes(left: string, right: string, leftLabel: string, rightLabel: string): Promise<void> {
  const report = byteReport(await compareBinary(left, right), leftLabel, rightLabel);
  showMessage(report.status);
  await showMessageDialog(report.lines.join("\n"), "Binary comparison");
}

export async function compareBytesWithAnotherFile(): Promise<void> {
  const tab = tabQueries.active();
  if (!tab) return;
  if (tab.path === null) throw "Save the document first: this compares its file on disk with another file.";
  if (tab.saving) throw "Wait for the save to finish, then compare.";
  const path = tab.path;
  showMessage(
    tabQueries.isModified(tab)
      ? `Choose a file to compare with ${tab.name} as saved on disk (unsaved edits aren’t included).`
      : `Choose a file to compare with ${tab.name}.`,
  );
  const chosen = await openDialog({ title: `Compare ${tab.name} with` });
  const other = typeof chosen === "string" ? chosen : Array.isArray(chosen) ? chosen[0] : undefined;
  if (other === undefined) {
    showMessage("");
    return;
  }
  if (tabQueries.active() !== tab || tab.path !== path) return;
  showMessage("Comparing saved bytes…");
  await reportBytes(path, other, tab.name, baseName(other));
}
