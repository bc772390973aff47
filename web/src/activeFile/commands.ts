// The commands on the active tab's file: rename, delete to the trash,
// properties, Compute hash, the copy-path commands, Open containing folder
// and the file associations.

import { contributions } from "../contributions";
import { discardMultilineSnapshot } from "../backend/large";
import { openFile } from "../backend/documents";
import { encodingLabel } from "../documents/encodings";
import { baseName, parentFolder, samePath } from "../documents/paths";
import { associationExtensions, registerAssociations, showInFolder } from "../backend/shell";
import { recycleFile, renameFile, type HashSource } from "../backend/documents";
import { textWithOwnBreaks } from "../editor/setup";
import { confirmDialog, promptDialog, showMessage, showMessageDialog } from "../frame/api";
import { systemClipboard, writeClipboard } from "../documents/clipboards";
import { setDetectedChange } from "../tabs/detectedChanges";
import { dropTab, tabWithPath } from "../tabs/lifecycle";
import { checkpoint, projectPath, recentFileAdded, recentFileRemoved, tabRenamed } from "../tabs/points";
import { focusedView, refreshActiveState, refreshStrip, renderActive } from "../tabs/render";
import { hasEditableText, isModified, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { grouped } from "../text/numbers";
import { rebuildTree } from "../workspace/commands";
import { openChecksumDialog } from "./checksumDialog";
import { deleteQuestion, extensionProposal, folderPathOf, movedText, parseExtensions, registeredText } from "./rules";

const active = () => win.active;

/** Open, with a path, not saving and not read-only. */
export const canChangeFile = (): boolean => {
  const tab = active();
  return !!tab && tab.path !== null && !tab.saving && !tab.readOnly;
};
export const hasPathNotSaving = (): boolean => {
  const tab = active();
  return !!tab && tab.path !== null && !tab.saving;
};

const isProjectFile = (path: string) => {
  const project = contributions.ask(projectPath);
  return project !== undefined && samePath(project, path);
};

const sameFileState = (tab: Tab, path: string, stamp: string | null) =>
  win.tabs.includes(tab) && !tab.saving && tab.path === path && tab.stamp === stamp;

export async function renameActive(): Promise<void> {
  const tab = active();
  if (!tab || !tab.path || tab.saving || tab.readOnly) return;
  const { path, stamp } = tab;
  const answer = await promptDialog({ title: "Rename file", label: "New file name", initial: tab.name, accept: "Rename" });
  if (answer === undefined || answer === tab.name) return;
  if (!win.tabs.includes(tab) || tab.saving || tab.readOnly) return;
  if (tab.path !== path || tab.stamp !== stamp) throw "The file changed while confirming the rename. Try again.";
  const target = `${parentFolder(path)}${answer}`;
  if (isProjectFile(path) || isProjectFile(target)) throw "Close the project before renaming its file.";
  if (tabWithPath(target, tab)) throw "That file name is already used by another open tab.";
  tab.saving = true;
  let opened;
  try {
    opened = await renameFile(path, answer, stamp!);
  } finally {
    tab.saving = false;
  }
  if (!win.tabs.includes(tab)) return;
  if (tab.largeTextEncoding) discardMultilineSnapshot([path]).catch(() => undefined);
  tab.path = opened.path;
  tab.name = baseName(opened.path);
  tab.stamp = opened.stamp;
  if (opened.contentHash !== null) tab.contentHash = opened.contentHash;
  setDetectedChange(tab, undefined);
  contributions.notify(tabRenamed, tab);
  contributions.notify(checkpoint);
  refreshStrip();
  // A byte or page view draws again; a text tab's language is guessed again from the new name.
  if (tab === win.active) {
    if (tab.hex || !tab.state) renderActive();
    else refreshActiveState();
  }
  contributions.notify(recentFileAdded, opened.path);
  contributions.notify(recentFileRemoved, path);
  const refreshed = await rebuildTree("").then(
    () => true,
    () => false,
  );
  showMessage(refreshed ? `Renamed to ${tab.name}` : `Renamed to ${tab.name}. Could not refresh the workspace folder.`);
}

export async function deleteActive(): Promise<void> {
  const tab = active();
  if (!tab || !tab.path || tab.saving || tab.readOnly) return;
  const { path, stamp } = tab;
  if (isProjectFile(path)) throw "Close the project before deleting its file.";
  const yes = await confirmDialog(deleteQuestion(tab.name, isModified(tab)), "Delete active file");
  if (!yes) return;
  if (!sameFileState(tab, path, stamp)) throw "The file changed while confirming. It was not deleted.";
  tab.saving = true;
  try {
    await recycleFile(path, stamp!);
  } finally {
    tab.saving = false;
  }
  dropTab(tab);
  contributions.notify(checkpoint);
  contributions.notify(recentFileRemoved, path);
  await rebuildTree("").catch(() => undefined);
  showMessage(movedText(baseName(path)));
}

export async function fileProperties(): Promise<void> {
  const tab = active();
  if (!tab || !tab.path || tab.saving) return;
  const opened = await openFile(tab.path);
  await showMessageDialog(`${opened.path}\n${grouped(opened.size)} bytes`, "File properties");
}

/** Compute hash… of the active tab: the selection, the unsaved editor text, or the file. */
export function computeHashActive(): void {
  const tab = active();
  if (!tab) return;
  const view = focusedView();
  const label = encodingLabel(tab.encoding);
  const main = view?.state.selection.main;
  if (view && main && !main.empty) {
    const text = view.state.sliceDoc(main.from, main.to).split("\n").join(tab.eol);
    const source: HashSource = { kind: "text", text, encoding: tab.encoding, includeBom: false };
    openChecksumDialog(`${tab.name} · Selection · ${label}`, source);
    return;
  }
  if (hasEditableText(tab) && (!tab.path || isModified(tab))) {
    const source: HashSource = { kind: "text", text: textWithOwnBreaks(tab.state, tab.eol), encoding: tab.encoding, includeBom: true };
    openChecksumDialog(`${tab.name} · Editor contents · ${label}`, source);
    return;
  }
  if (tab.path) openChecksumDialog(tab.path, { kind: "file", path: tab.path });
}

async function copy(text: string, what: string): Promise<void> {
  await writeClipboard(text, { to: systemClipboard });
  showMessage(`Copied ${what}`);
}

export async function copyFileAndLine(): Promise<void> {
  const tab = active();
  const view = focusedView();
  if (!tab || !view) return;
  const line = view.state.doc.lineAt(view.state.selection.main.head).number;
  await copy(`${tab.path ?? tab.name}:${line}`, "file and line");
}

export const copyFullPath = () => (active()?.path ? copy(active()!.path!, "full file path") : undefined);
export const copyFileName = () => (active()?.path ? copy(baseName(active()!.path!), "file name") : undefined);
export const copyFolderPath = () => (active()?.path ? copy(folderPathOf(active()!.path!), "folder path") : undefined);

export async function openContainingFolder(tab: Tab | null = active()): Promise<void> {
  if (tab?.path) await showInFolder(tab.path);
}

export async function fileAssociations(): Promise<void> {
  const registered = await associationExtensions();
  if (registered === null) throw "File association controls are available on Windows.";
  const answer = await promptDialog({
    title: "File associations",
    label: "Extensions",
    initial: registered.length > 0 ? registered.join(", ") : extensionProposal,
    accept: "Register",
    hint: "Register Brightquill under Open with. Clear the field to remove its registration for these types.",
  });
  if (answer === undefined) return;
  const extensions = parseExtensions(answer);
  await registerAssociations(extensions);
  showMessage(registeredText(extensions.length));
}

