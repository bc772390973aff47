// What the active document is compared with: its last commit, the file on
// disk, its saved text, the clipboard, another tab or another file.

import { gitHeadText, openFile } from "../backend/documents";
import { baseName } from "../documents/paths";
import { readClipboard } from "../documents/clipboards";
import { chosenPaths, openDialog } from "../documents/services";
import { activateTab } from "../tabs/lifecycle";
import { tabQueries } from "../tabs/operations";
import { listPicker } from "../tabs/points";
import { focusedView } from "../tabs/render";
import { hasEditableText, type Tab } from "../tabs/tab";
import { contributions } from "../contributions";
import { openComparison, type Edit } from "./dialog";

export const noCommitText = "This file has no committed copy in a git repository.";
const changedText = "The target document changed or is busy. Reopen the comparison.";

function activeTextTab(): Tab & { state: NonNullable<Tab["state"]> } {
  const tab = tabQueries.active();
  if (!hasEditableText(tab)) throw "Open a text document to compare.";
  return tab;
}

/** Compares the tab's document (the compared side) with `base`. */
export function compareWithDocument(tab: Tab, base: string, label: string): void {
  const doc = tab.state!.doc;
  const applies = () => tabQueries.active() === tab && tab.state?.doc === doc;
  let editedDoc = doc;
  openComparison({
    base,
    compared: doc.toString(),
    title: `${label} → ${tab.name}`,
    current: applies,
    ...(tab.readOnly
      ? {}
      : {
          apply: (edits: Edit[]) => {
            const view = focusedView();
            if (tabQueries.active() !== tab || tab.saving || tab.readOnly || !view || tab.state?.doc !== editedDoc) {
              throw changedText;
            }
            view.dispatch({ changes: edits, userEvent: "input.merge" });
            editedDoc = view.state.doc;
            return editedDoc.toString();
          },
        }),
  });
}

async function committedText(tab: Tab): Promise<string | null> {
  if (tab.path === null) return null;
  try {
    return await gitHeadText(tab.path, tab.encoding);
  } catch {
    return null;
  }
}

export async function compareWithLastCommit(): Promise<void> {
  const tab = activeTextTab();
  const text = await committedText(tab);
  if (text === null) throw noCommitText;
  compareWithDocument(tab, text, "Last commit");
}

export async function compareWithClipboard(): Promise<void> {
  const tab = activeTextTab();
  const text = await readClipboard();
  if (!text) throw "The clipboard has no text to compare.";
  compareWithDocument(tab, text, "Clipboard");
}

/** The tab against its file on disk (also the changed-on-disk question's Compare). */
export async function compareWithDisk(tab: Tab): Promise<void> {
  if (tab.path === null) return;
  const before = tabQueries.active();
  const opened = await openFile(tab.path, tab.encoding);
  if (typeof opened.text !== "string") throw "The file on disk is no longer a supported text file.";
  if (tabQueries.active() !== before || !tabQueries.tabs().includes(tab)) return;
  // The tab is activated as the comparison opens, so the disk-change check that the activation
  // starts finds the comparison open before it could ask anything.
  activateTab(tab);
  compareWithDocument(tab, opened.text, "On disk");
}

interface Offer {
  label: string;
  detail?: string;
  alwaysListed?: boolean;
  run: () => Promise<void> | void;
}

export async function compareWithAnotherFile(): Promise<void> {
  const tab = activeTextTab();
  const committed = await committedText(tab);
  const offers: Offer[] = [];
  if (committed !== null) {
    offers.push({ label: "Last commit (git)", detail: tab.path!, run: () => compareWithDocument(tab, committed, "Last commit") });
  }
  const disk: Offer[] = [];
  if (tab.path !== null) {
    disk.push({ label: "Current file on disk", detail: tab.path, run: () => compareWithDisk(tab) });
    if (tab.clean) {
      const clean = tab.clean.toString();
      disk.push({ label: "Last saved version", detail: tab.path, run: () => compareWithDocument(tab, clean, "Last saved") });
    }
  }
  if (committed === null && tabQueries.isModified(tab)) disk.reverse();
  offers.push(...disk);
  offers.push({ label: "Clipboard", detail: "The text on the active clipboard", run: compareWithClipboard });
  for (const other of tabQueries.tabs()) {
    if (other === tab || !hasEditableText(other)) continue;
    const text = other.state.doc.toString();
    offers.push({ label: other.name, detail: other.path ?? "", run: () => compareWithDocument(tab, text, other.name) });
  }
  offers.push({ label: "Open another file…", detail: "Choose a file on disk", alwaysListed: true, run: () => compareWithChosenFile(tab) });
  const pick = contributions.last(listPicker);
  if (!pick) return;
  const index = await pick("Compare with another file", offers.map(({ label, detail, alwaysListed }) => ({ label, ...(detail ? { detail } : {}), ...(alwaysListed ? { alwaysListed } : {}) })));
  if (index === undefined) return;
  await offers[index]!.run();
}

async function compareWithChosenFile(tab: Tab): Promise<void> {
  const [path] = chosenPaths(await openDialog({ title: "Compare with another file" }));
  if (path === undefined) return;
  const opened = await openFile(path);
  if (typeof opened.text !== "string") throw "Choose a supported text file to compare.";
  compareWithDocument(tab, opened.text, baseName(path));
}
