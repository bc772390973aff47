// Writing a tab's document to its file: Save, Save As, Save a Copy, Save
// Selection As and Save All, with trimming, line endings, backups and the
// conflict questions. The backend writes with its stamp and hash checks.

import type { ChangeSet, EditorSelection, EditorState, TransactionSpec } from "@codemirror/state";
import { resolveSaveDestination, saveFile, type SaveResult } from "../backend/documents";
import { saveDialog } from "../documents/services";
import { baseName, normalizedPath, parentFolder, samePath } from "../documents/paths";
import { contributions } from "../contributions";
import { chooseDialog, confirmDialog, failureText, showMessage } from "../frame/api";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { clearLineBreakMarks, fileMacroInput, textWithOwnBreaks, trimOnSaveEvent } from "../editor/setup";
import { compareWithDisk, reloadTab } from "../tabs/lifecycle";
import { checkpoint, projectPath, recentFileAdded, unappliedEdits, type FileMacro, type MacroResult } from "../tabs/points";
import { focusedView, refreshActiveState, refreshStrip, renderActive } from "../tabs/render";
import { captureDocument, captureOpen } from "../tabs/stillCurrent";
import { isModified, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { lineBreakNames, lineBreakShortName, type LineBreak } from "../text/lineBreaks";
import { largeTextPageSave, projectWritten, remoteSave, saveMacro, textWritten } from "./points";
import { trailingWhitespaceChanges } from "./trim";

export interface SaveOptions {
  /** Ask for a path. */
  saveAs?: boolean;
  /** Write elsewhere and leave the tab as it is. */
  copy?: boolean;
  /** The auto-save call: no dialogs, no trimming, no save macro. */
  auto?: boolean;
}

/** Normalised paths an auto-save of this window already backed up. */
export const autoSaveBackups = new Set<string>();

function savingSettings() {
  return readGeneralSettings(settings());
}

/** The destination must be neither open in another tab nor the open project file (unless it is this tab's file). */
function checkDestination(tab: Tab, destination: string, same: boolean): void {
  if (win.tabs.some((t) => t !== tab && t.path !== null && samePath(t.path, destination))) {
    throw "That file is already open in another tab.";
  }
  const project = contributions.ask(projectPath);
  if (!same && project !== undefined && samePath(project, destination)) {
    throw "Choose a destination other than the open project file.";
  }
}

/** Applies the save's own edit (macro and trim) to the tab's panes or stored state. */
function applySaveEdit(tab: Tab, spec: TransactionSpec): void {
  const view = tab === win.shown ? (win.panes[win.focusedPane] ?? win.panes[0]) : undefined;
  if (view) view.dispatch(spec);
  else if (tab.state) tab.state = tab.state.update(spec).state;
}

/** The tab's line breaks are one kind again. */
export function stopMixed(tab: Tab): void {
  tab.mixedEol = false;
  const effect = clearLineBreakMarks();
  if (tab === win.shown && win.panes.length > 0) for (const pane of win.panes) pane.dispatch({ effects: effect });
  else if (tab.state) tab.state = tab.state.update({ effects: effect }).state;
}

/** Keep each line's own ending or convert them all; undefined when cancelled. */
export async function askMixedLineEndings(eol: LineBreak): Promise<"keep" | "convert" | undefined> {
  const answer = await chooseDialog(
    `This file uses more than one kind of line ending. Keep each line’s own ending, or convert them all to ${lineBreakNames[eol]}?`,
    [
      { label: "Keep as is", value: "keep", isDefault: true },
      { label: `Convert all to ${lineBreakShortName(eol)}`, value: "convert" },
      { label: "Cancel", value: "cancel" },
    ],
    "Save with mixed line endings?",
  );
  return answer === "keep" || answer === "convert" ? answer : undefined;
}

type FollowUp = "compare" | "reload" | undefined;

async function saveLargeTextPage(tab: Tab): Promise<boolean | undefined> {
  const save = contributions.last(largeTextPageSave);
  if (!save) throw "The large-text view is not available in this build.";
  return save(tab);
}

async function saveRemote(tab: Tab): Promise<boolean | undefined> {
  const save = contributions.last(remoteSave);
  if (!save) throw "Remote files are not available in this build.";
  return save(tab);
}

/** Saves a tab; true when it was written, undefined when nothing was. */
/** The tab holds edits not applied to its document yet (bytes typed in the hex view, say). */
export const hasUnappliedEdits = (tab: Tab): boolean => contributions.all(unappliedEdits).some((ask) => ask(tab));

export async function saveTab(tab: Tab | null = win.active, options: SaveOptions = {}): Promise<boolean | undefined> {
  if (!tab) return undefined;
  const saveAs = options.saveAs === true;
  const copy = options.copy === true;
  const auto = options.auto === true;
  const plain = !saveAs && !copy;
  if (tab.saving) {
    if (!auto) showMessage(`${tab.name} is still saving. Try again when the save finishes.`);
    return undefined;
  }
  if (tab.largeTextDraft !== undefined && plain && !auto) return saveLargeTextPage(tab);
  if (tab.hex && hasUnappliedEdits(tab) && !auto) {
    showMessage("The bytes in the BYTES box aren't written yet. Choose Overwrite bytes or Insert bytes to apply them.");
    if (plain) return undefined;
  }
  if (!tab.state) return undefined;
  if (auto && (!tab.path || tab.readOnly || tab.hex || tab.mixedEol)) return undefined;
  if (tab.remote && plain) return saveRemote(tab);

  const current = savingSettings();
  const trims = current.trimOnSave && !copy && !auto && !tab.readOnly;
  const macro = !copy && !auto && !tab.hex && !tab.readOnly ? contributions.last(saveMacro) : undefined;
  const named = plain && tab.path !== null;
  const unsaved = isModified(tab);
  const start = tab.state;
  if (named && !unsaved && !macro && !(trims && !trailingWhitespaceChanges(start.doc).empty)) return undefined;

  tab.saving = true;
  refreshStrip();
  const followUp: { next: FollowUp } = { next: undefined };
  let written: boolean | undefined;
  try {
    written = await writeTab(tab, start, { copy, auto, named, unsaved, trims, macro, backup: current.saveBackup }, followUp);
  } finally {
    tab.saving = false;
    refreshStrip();
  }
  if (followUp.next === "compare") await compareWithDisk(tab);
  else if (followUp.next === "reload") await reloadTab(tab, "current", undefined, true);
  return written;
}

interface WriteSteps {
  copy: boolean;
  auto: boolean;
  named: boolean;
  unsaved: boolean;
  trims: boolean;
  macro: FileMacro | undefined;
  backup: "append" | "replace" | undefined;
}

async function writeTab(tab: Tab, start: EditorState, steps: WriteSteps, followUp: { next: FollowUp }): Promise<boolean | undefined> {
  const { copy, auto, named } = steps;
  const unedited = captureDocument(tab, start.doc);
  const eol = tab.eol;
  const encoding = tab.encoding;

  let destination: string;
  if (named) {
    destination = tab.path!;
  } else {
    const stillOpen = captureOpen(tab);
    const chosen = await saveDialog({ title: copy ? "Save a Copy As" : "Save As", defaultPath: tab.path ?? `${tab.name}.txt` });
    if (!chosen || !stillOpen.unchanged()) return undefined;
    destination = await resolveSaveDestination(chosen);
  }
  const same = tab.path !== null && samePath(tab.path, destination);
  if (copy && same) throw "Choose a different path for the copy.";
  checkDestination(tab, destination, same);

  // The text: the macro's changes, then the trimming, as one change.
  let macroResult: MacroResult | undefined;
  if (steps.macro) macroResult = await steps.macro(start);
  const afterMacro = macroResult ? macroResult.changes.apply(start.doc) : start.doc;
  const trimChanges: ChangeSet | undefined = steps.trims ? trailingWhitespaceChanges(afterMacro) : undefined;
  let changes: ChangeSet | undefined = macroResult?.changes;
  if (trimChanges) changes = changes ? changes.compose(trimChanges) : trimChanges;
  if (changes?.empty) changes = undefined;
  if (named && !steps.unsaved && !changes) return undefined;

  let keep = false;
  if (tab.mixedEol) {
    const answer = await askMixedLineEndings(eol);
    if (answer === undefined) return undefined;
    keep = answer === "keep";
    checkDestination(tab, destination, same);
  }

  const result = changes ? start.update({ changes, filter: false }).state : start;
  const text = keep ? textWithOwnBreaks(result, eol) : result.doc.sliceString(0, result.doc.length, eol);
  const normalized = normalizedPath(destination);
  const backup = auto && autoSaveBackups.has(normalized) ? undefined : steps.backup;

  let saved: SaveResult;
  try {
    saved = same
      ? await saveFile(destination, text, tab.stamp, encoding, backup, tab.contentHash)
      : await saveFile(destination, text, null, encoding, backup);
  } catch (error) {
    const message = failureText(error);
    if (same && !auto && message.includes("File changed on disk")) {
      const answer = await chooseDialog(
        `${tab.name} changed on disk after you opened it. Compare shows the differences, Reload replaces your edits with the file on disk, and Overwrite saves your version over it.`,
        [
          { label: "Compare", value: "compare", isDefault: true },
          { label: "Reload", value: "reload" },
          { label: "Overwrite", value: "overwrite" },
          { label: "Cancel", value: "cancel" },
        ],
        "Changed on disk",
        true,
      );
      if (answer === "compare" || answer === "reload") {
        followUp.next = answer;
        return undefined;
      }
      if (answer !== "overwrite") return undefined;
      checkDestination(tab, destination, same);
      saved = await saveFile(destination, text, null, encoding, backup);
    } else if (same && !auto && message.includes("The file no longer exists on disk.")) {
      if (!(await confirmDialog(`${tab.name} no longer exists on disk. Save it there again?`))) return undefined;
      checkDestination(tab, destination, same);
      saved = await saveFile(destination, text, null, encoding, backup, undefined, true);
    } else {
      throw error;
    }
  }

  if (copy) {
    showMessage(`Saved a copy to ${baseName(destination)}`);
    return true;
  }
  if (auto && backup) autoSaveBackups.add(normalized);
  const sameDocument = unedited.unchanged();
  tab.savedSinceOpen = true;
  tab.stamp = saved.stamp;
  tab.contentHash = saved.contentHash;
  tab.size = saved.size;
  tab.path = destination;
  tab.name = baseName(destination);
  tab.remote = undefined;
  tab.clean = result.doc;
  if (changes && sameDocument) {
    const state = tab.state!;
    const selection: EditorSelection | undefined =
      macroResult?.selection && state.selection.eq(start.selection)
        ? trimChanges
          ? macroResult.selection.map(trimChanges)
          : macroResult.selection
        : undefined;
    applySaveEdit(tab, {
      changes,
      selection,
      annotations: macroResult ? fileMacroInput.of(true) : undefined,
      userEvent: macroResult ? undefined : trimOnSaveEvent,
    });
  }
  contributions.notify(textWritten, tab, result.doc);
  tab.cleanEol = eol;
  tab.cleanEncoding = encoding;
  contributions.notify(recentFileAdded, destination);
  if (tab.mixedEol && !keep) stopMixed(tab);
  refreshActiveState();
  if (tab === win.active && tab.hex) renderActive();
  contributions.notify(checkpoint);
  if (!auto) showMessage(`Saved ${tab.name}`);
  const project = contributions.ask(projectPath);
  if (project !== undefined && samePath(project, destination)) contributions.notify(projectWritten, text);
  return true;
}

/** Writes the focused pane's selection to a new file. */
export async function saveSelectionAs(): Promise<void> {
  const tab = win.active;
  const view = focusedView();
  if (!tab || !view) return;
  const ranges = view.state.selection.ranges.filter((r) => !r.empty);
  if (ranges.length === 0) return;
  const eol = tab.eol;
  const text = ranges.map((r) => view.state.doc.sliceString(r.from, r.to, eol)).join(eol);
  const encoding = tab.encoding;
  const folder = tab.path ? parentFolder(tab.path) : "";
  const chosen = await saveDialog({ title: "Save Selection As", defaultPath: `${folder}Selection.txt` });
  if (!chosen) return;
  const destination = await resolveSaveDestination(chosen);
  if (win.tabs.some((t) => t.path !== null && samePath(t.path, destination))) throw "Choose a path outside the open documents.";
  const project = contributions.ask(projectPath);
  if (project !== undefined && samePath(project, destination)) throw "Choose a destination other than the open project file.";
  await saveFile(destination, text, null, encoding);
  showMessage(`Saved selection to ${baseName(destination)}`);
}

/** Saves every modified tab in strip order; failures are collected into one message. */
export async function saveAll(): Promise<void> {
  const failures: string[] = [];
  for (const [tab, open] of win.tabs.filter(isModified).map((t) => [t, captureOpen(t)] as const)) {
    if (!open.unchanged()) continue;
    try {
      await saveTab(tab);
    } catch (error) {
      failures.push(`${tab.name}: ${failureText(error)}`);
    }
  }
  if (failures.length > 0) showMessage(`Could not save ${failures.join(" · ")}`);
}
