// The document lifecycle of a window: new, open, activate, close, reopen,
// reload, and the per-tab commands on encoding, line endings and read-only.

import { EditorSelection, type ChangeSet } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { discardMultilineSnapshot } from "../backend/large";
import { fileReadOnly, clearReadOnly, openFile, type OpenedFile } from "../backend/documents";
import { encodingLabel, rememberedEncoding, type Encoding } from "../documents/encodings";
import { baseName, samePath } from "../documents/paths";
import { contributions } from "../contributions";
import { chooseDialog, confirmDialog, saveChangesDialog, showMessage } from "../frame/api";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { clearLineBreakMarks, createTextState, fileMacroInput, navigationEvent, readOnlyEffect } from "../editor/setup";
import { detectLineBreaks, otherLineBreaks, type LineBreak } from "../text/lineBreaks";
import { longPathNotFoundText, platformLineBreak, readOnlyFileQuestion } from "../shell/platformWords";
import {
  checkpoint,
  closeSaver,
  diskChangeCheck,
  diskChangeCheckOff,
  diskComparison,
  fileLayoutRestored,
  fileLayoutSaved,
  macroRecordingStop,
  openMacro,
  rangeRevealed,
  recentFileAdded,
  sortOnOpen,
  tabLeaving,
  tabStrip,
} from "./points";
import { focusActivePane, focusedView, refreshActiveState, refreshStrip, renderActive } from "./render";
import { capture } from "./stillCurrent";
import { setDetectedChange, type DetectedChange } from "./detectedChanges";
import { isModified, untitledName, type Tab } from "./tab";
import {
  isOpen,
  mruLimit,
  navigationTarget,
  nextActiveAfterClose,
  offeredClosed,
  recordJump,
  rememberClosed,
  stillSavingText,
  win,
  type ClosedEntry,
} from "./window";

export { win };

const pageSize = 4096;

function general() {
  return readGeneralSettings(settings());
}

function blankTab(fields: Partial<Tab> & Pick<Tab, "name" | "encoding" | "eol">): Tab {
  return {
    id: win.nextId++,
    path: null,
    stamp: null,
    size: 0,
    state: null,
    clean: null,
    mixedEol: false,
    hex: false,
    offset: 0,
    hexCursor: 0,
    saving: false,
    readOnly: false,
    savedSinceOpen: false,
    ...fields,
  };
}

/** Sets a tab's document from a file's text: line breaks, mixed state, own breaks, clean text. */
export function setTextFromFile(tab: Tab, text: string, caret: number, encoding: Encoding): void {
  const info = detectLineBreaks(text);
  const ownBreaks = info.mixed ? otherLineBreaks(text, info.eol) : undefined;
  tab.state = createTextState(text, { caret, readOnly: tab.readOnly, ownBreaks });
  tab.clean = tab.state.doc;
  tab.eol = info.eol;
  tab.cleanEol = info.eol;
  tab.mixedEol = info.mixed;
  tab.encoding = encoding;
  tab.cleanEncoding = encoding;
}

/** A new untitled tab; `activate` false leaves the tab in front where it is. */
export function newDocument(activate = true): Tab {
  const state = createTextState("");
  const tab = blankTab({
    name: untitledName(win.tabs.map((t) => t.name)),
    encoding: "utf8",
    cleanEncoding: "utf8",
    eol: platformLineBreak,
    cleanEol: platformLineBreak,
    state,
    clean: state.doc,
  });
  win.tabs.push(tab);
  if (activate) activateTab(tab);
  return tab;
}

/** A new, active tab of text that has no local file (a remote file's, say). */
export function openTextTab(name: string, text: string, encoding: Encoding, fields: Partial<Tab> = {}): Tab {
  const tab = blankTab({ name, encoding, eol: "\r\n", ...fields });
  setTextFromFile(tab, text, 0, encoding);
  win.tabs.push(tab);
  activateTab(tab);
  return tab;
}

export interface OpenOptions {
  caret?: number;
  activate?: boolean;
  /** Absent: detect. */
  encoding?: Encoding;
  openMacro?: boolean;
  restoreLayout?: boolean;
  readOnly?: boolean;
}

function byExactPath(path: string): Tab | undefined {
  return win.tabs.find((t) => t.path === path);
}

export async function openDocument(path: string, options: OpenOptions = {}): Promise<Tab> {
  const activate = options.activate ?? true;
  let tab = byExactPath(path);
  if (!tab) {
    let opened: OpenedFile;
    try {
      opened = await openFile(path, options.encoding);
    } catch (error) {
      throw openFailureText(path, error);
    }
    tab = byExactPath(opened.path);
    if (!tab) return addOpenedTab(opened, options, activate);
  }
  if (options.readOnly === true && !tab.readOnly) {
    setReadOnly(tab, true);
    if (tab === win.active && (tab.hex || !tab.state)) renderActive();
    contributions.notify(checkpoint);
  }
  if (activate) {
    activateTab(tab);
    if (tab.path) contributions.notify(recentFileAdded, tab.path);
  }
  return tab;
}

async function addOpenedTab(opened: OpenedFile, options: OpenOptions, activate: boolean): Promise<Tab> {
  const caret = options.caret ?? 0;
  const hexCursor = Math.min(caret, Math.max(0, opened.size - 1));
  const largeTextEncoding = opened.largeTextEncoding ?? undefined;
  const tab = blankTab({
    path: opened.path,
    name: baseName(opened.path),
    size: opened.size,
    stamp: opened.stamp,
    contentHash: opened.contentHash ?? undefined,
    encoding: opened.encoding ?? largeTextEncoding ?? "utf8",
    eol: "\r\n",
    hex: opened.text === null && largeTextEncoding === undefined,
    largeTextEncoding,
    cleanEncoding: largeTextEncoding,
    hexCursor,
    offset: hexCursor - (hexCursor % pageSize),
    readOnly: options.readOnly ?? (general().openReadOnly || opened.readOnly),
  });
  if (opened.text !== null) {
    setTextFromFile(tab, opened.text, caret, opened.encoding ?? "utf8");
    if (options.restoreLayout ?? true) contributions.notify(fileLayoutRestored, tab);
  }
  const macro = contributions.last(openMacro);
  if ((options.openMacro ?? activate) && tab.state && macro) {
    try {
      const result = await macro(tab.state);
      if (result) applyToState(tab, result.changes, result.selection, fileMacroInput.of(true));
    } catch (error) {
      showMessage(String(error));
    }
  }
  // The same file may have opened meanwhile.
  const already = byExactPath(opened.path);
  if (already) {
    if (activate) activateTab(already);
    return already;
  }
  win.tabs.push(tab);
  if (activate) {
    activateTab(tab);
    // After the activation, which clears the status line.
    if (opened.readOnly) showMessage(`${tab.name} is read-only on disk. To change it, use Edit › Make document editable.`);
    contributions.notify(recentFileAdded, opened.path);
    await contributions.notifyInTurn(sortOnOpen);
  } else {
    refreshStrip();
  }
  return tab;
}

/** One edit on a tab's stored state (the tab is not shown). */
function applyToState(tab: Tab, changes: ChangeSet, selection: EditorSelection | undefined, annotation: ReturnType<typeof fileMacroInput.of>): void {
  if (!tab.state) return;
  tab.state = tab.state.update({ changes, selection, annotations: annotation }).state;
}

/** The open-failure text, with the long-path note for a path cut by the Open dialog. */
export function openFailureText(path: string, error: unknown): string {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
  const notFound = /\(os error [23]\)/.test(text) || /cannot find the (file|path)/i.test(text) || /no such file or directory/i.test(text);
  if (path.length >= 256 && notFound) return longPathNotFoundText(path.slice(-40));
  return text;
}

/** Opens each path in turn; each failure is shown and the rest go on. */
export async function openPathList(paths: readonly string[]): Promise<void> {
  for (const path of paths) {
    try {
      await openDocument(path);
    } catch (error) {
      showMessage(typeof error === "string" ? error : openFailureText(path, error));
    }
  }
}

export function activateTab(tab: Tab): void {
  if (win.active === tab) {
    focusActivePane();
    return;
  }
  showMessage("");
  contributions.notify(macroRecordingStop);
  contributions.notify(tabLeaving);
  win.active = tab;
  win.mru = [tab, ...win.mru.filter((t) => t !== tab)].slice(0, mruLimit);
  renderActive();
  contributions.last(tabStrip)?.scrollActiveIntoView();
  contributions.notify(checkpoint);
  if (!contributions.any(diskChangeCheckOff)) contributions.notify(diskChangeCheck, tab);
}

function recentlyClosedEntry(tab: Tab, index: number): ClosedEntry | undefined {
  if (!tab.path) return undefined;
  return {
    path: tab.path,
    caret: tab.state ? tab.state.selection.main.head : 0,
    encoding: rememberedEncoding(tab.cleanEncoding),
    hex: tab.hex,
    hexCursor: tab.hexCursor,
    index,
  };
}

/** Takes tabs out of the window (no questions left); `remember` puts them in the recently closed list. */
function removeTabs(tabs: readonly Tab[], remember = true): void {
  if (tabs.length === 0) return;
  const leaving = new Set(tabs);
  const wasActive = win.active !== null && leaving.has(win.active);
  if (wasActive) {
    win.active = nextActiveAfterClose(win.tabs, leaving, win.active!, general().tabCloseFocus, win.mru);
  }
  for (const tab of [...tabs].reverse()) {
    if (tab.path) contributions.notify(fileLayoutSaved, tab);
    const entry = remember ? recentlyClosedEntry(tab, win.tabs.indexOf(tab)) : undefined;
    if (entry) win.closed = rememberClosed(win.closed, entry);
  }
  win.tabs = win.tabs.filter((t) => !leaving.has(t));
  win.mru = win.mru.filter((t) => !leaving.has(t));
  if (win.shown && leaving.has(win.shown)) win.shown = null;
  const snapshots = tabs.filter((t) => t.largeTextEncoding && t.path).map((t) => t.path!);
  if (snapshots.length > 0) discardMultilineSnapshot(snapshots).catch(() => undefined);
  if (wasActive) {
    const next = win.active;
    win.active = null;
    if (next) activateTab(next);
    else renderActive();
  } else {
    refreshStrip();
  }
  contributions.notify(checkpoint);
}

/** Takes tabs that moved to another window out of this one (not into the recently closed list). */
export function removeMovedTabs(tabs: readonly Tab[]): void {
  removeTabs(tabs.filter((t) => win.tabs.includes(t)), false);
}

/** Takes a tab away without a question and without entering the recently closed list (its file is gone). */
export function dropTab(tab: Tab): void {
  if (win.tabs.includes(tab)) removeTabs([tab], false);
}

/** Closes one tab, asking about unsaved edits; true when it closed. */
export async function closeTab(tab: Tab): Promise<boolean> {
  if (tab.saving) {
    showMessage(stillSavingText([tab]));
    return false;
  }
  if (isModified(tab)) {
    const asked = capture(tab);
    win.closing.add(tab);
    let answer;
    try {
      answer = await saveChangesDialog(tab.name);
    } finally {
      win.closing.delete(tab);
    }
    if (answer === "cancel") return false;
    if (answer === "save") {
      await contributions.last(closeSaver)?.(tab);
      if (!win.tabs.includes(tab) || isModified(tab)) return false;
    } else if (!asked.unchanged()) {
      showMessage("The document changed while confirming close. Your edits are still open.");
      return false;
    }
  }
  if (tab.saving) {
    showMessage(stillSavingText([tab]));
    return false;
  }
  if (!win.tabs.includes(tab)) return false;
  removeTabs([tab]);
  return true;
}

/** Closes a set of tabs with one question about unsaved edits; true when they closed. */
export async function closeTabSet(tabs: readonly Tab[]): Promise<boolean> {
  const set = tabs.filter((t) => win.tabs.includes(t));
  if (set.length === 0) return true;
  const saving = set.filter((t) => t.saving);
  if (saving.length > 0) {
    showMessage(stillSavingText(saving));
    return false;
  }
  const modified = set.filter(isModified);
  if (modified.length > 0) {
    const asked = set.map((t) => capture(t));
    for (const t of set) win.closing.add(t);
    let yes;
    try {
      yes = await confirmDialog(`Discard unsaved changes in ${modified.length} document(s)?`);
    } finally {
      for (const t of set) win.closing.delete(t);
    }
    if (!yes) return false;
    if (set.some((t) => t.saving) || asked.some((a) => !a.unchanged())) {
      showMessage("A document changed while confirming close. Your edits are still open.");
      return false;
    }
  }
  removeTabs(set);
  return true;
}

export type SetClose = "all" | "others" | "left" | "right" | "saved";

/** The tabs of a File menu close command, around `of` (the active tab). */
export function setCloseTabs(kind: SetClose, of: Tab | null = win.active): Tab[] {
  const at = of ? win.tabs.indexOf(of) : -1;
  switch (kind) {
    case "all":
      return [...win.tabs];
    case "others":
      return win.tabs.filter((t) => t !== of);
    case "left":
      return at < 0 ? [] : win.tabs.slice(0, at);
    case "right":
      return at < 0 ? [] : win.tabs.slice(at + 1);
    case "saved":
      return win.tabs.filter((t) => !isModified(t) && !t.saving);
  }
}

export function offeredClosedFiles(): ClosedEntry[] {
  return offeredClosed(
    win.closed,
    win.tabs.flatMap((t) => (t.path ? [t.path] : [])),
  );
}

/** Opens a recently closed file again at its old place, view and position. */
export async function reopenClosed(entry: ClosedEntry | undefined = offeredClosedFiles()[0]): Promise<Tab | undefined> {
  if (!entry) return undefined;
  const before = new Set(win.tabs);
  const tab = await openDocument(entry.path, {
    caret: entry.caret,
    activate: false,
    encoding: entry.encoding,
    openMacro: !entry.hex,
  });
  if (!isOpen(tab)) return undefined;
  if (!before.has(tab)) {
    if (!isModified(tab) && (entry.hex || (!tab.state && !tab.largeTextEncoding))) {
      tab.hex = true;
      tab.hexCursor = Math.min(entry.hexCursor, Math.max(0, tab.size - 1));
      tab.offset = tab.hexCursor - (tab.hexCursor % pageSize);
    }
    const from = win.tabs.indexOf(tab);
    const to = Math.min(entry.index, win.tabs.length - 1);
    if (from >= 0 && from !== to) {
      win.tabs.splice(from, 1);
      win.tabs.splice(to, 0, tab);
    }
  }
  activateTab(tab);
  if (tab.path) contributions.notify(recentFileAdded, tab.path);
  return tab;
}

export type ReloadChoice = "current" | "auto" | Encoding;
export type ReloadResult = "reloaded" | "kept" | undefined;

export interface DetectedReload {
  change: DetectedChange;
  /** Ask before reloading a tab without unsaved edits. */
  prompt: boolean;
}

/** Opens the comparison of the tab with its file on disk. */
export async function compareWithDisk(tab: Tab): Promise<void> {
  const compare = contributions.last(diskComparison);
  if (!compare) throw "Comparing with the file on disk is not available in this build.";
  await compare(tab);
}

/** Reads a tab's file again; "kept" when the user kept the open version. */
export async function reloadTab(tab: Tab, choice: ReloadChoice = "current", detected?: DetectedReload, skipConfirmation = false): Promise<ReloadResult> {
  if (!tab.path || tab.saving) return undefined;
  const start = capture(tab);
  const modified = isModified(tab);
  if (modified && detected) {
    const answer = await chooseDialog(
      `${tab.name} changed on disk, and you have unsaved edits. Compare shows the differences, Reload replaces your edits with the file on disk, and Keep my edits leaves the file on disk as it is until you save.`,
      [
        { label: "Compare", value: "compare", isDefault: true },
        { label: "Reload", value: "reload" },
        { label: "Keep my edits", value: "keep" },
        { label: "Cancel", value: "cancel" },
      ],
      "Changed on disk",
      true,
    );
    if (answer === "compare") {
      await compareWithDisk(tab);
      return "kept";
    }
    if (answer !== "reload") return "kept";
  } else if (modified && !skipConfirmation) {
    if (!(await confirmDialog(`Discard unsaved changes and reload ${tab.name}?`))) return "kept";
  } else if (detected?.prompt) {
    const answer = await chooseDialog(
      `${tab.name} changed on disk. You have no unsaved edits in it.`,
      [
        { label: "Reload", value: "reload", isDefault: true },
        { label: "Keep the open version", value: "keep" },
      ],
      "Changed on disk",
      true,
    );
    if (answer !== "reload") return "kept";
  }
  if (!start.unchanged() || tab.saving) return undefined;
  const path = tab.path;
  tab.saving = true;
  refreshStrip();
  try {
    const asked = choice === "current" ? (tab.cleanEncoding === "utf8" ? undefined : tab.cleanEncoding) : choice === "auto" ? undefined : choice;
    const opened = await openFile(path, rememberedEncoding(asked));
    if (!start.unchanged()) {
      showMessage("Reload canceled because the document changed. Your edits are still open.");
      return undefined;
    }
    const named = choice !== "current" && choice !== "auto";
    if (named && opened.text === null && opened.largeTextEncoding === null) {
      throw `This file cannot be opened as ${encodingLabel(choice)} text.`;
    }
    const caret = tab.state ? tab.state.selection.main.head : 0;
    tab.size = opened.size;
    tab.stamp = opened.stamp;
    tab.contentHash = opened.contentHash ?? undefined;
    setDetectedChange(tab, undefined);
    tab.largeTextDraft = undefined;
    tab.largeTextEncoding = opened.largeTextEncoding ?? undefined;
    tab.hexCursor = Math.min(tab.hexCursor, Math.max(0, opened.size - 1));
    tab.offset = tab.hexCursor - (tab.hexCursor % pageSize);
    tab.splitPanes = undefined;
    if (opened.text === null) {
      tab.state = null;
      tab.clean = null;
      tab.hex = tab.largeTextEncoding === undefined || (choice === "current" && tab.hex);
      tab.encoding = tab.largeTextEncoding ?? "utf8";
      tab.cleanEncoding = tab.largeTextEncoding;
    } else {
      if (choice !== "current") tab.hex = false;
      setTextFromFile(tab, opened.text, caret, opened.encoding ?? "utf8");
    }
    if (tab === win.active) {
      contributions.notify(macroRecordingStop);
      renderActive();
    }
    showMessage(`Reloaded ${tab.name}`);
    contributions.notify(checkpoint);
    return "reloaded";
  } finally {
    tab.saving = false;
    refreshStrip();
  }
}

/** Sets the tab's read-only flag; the panes' editor states follow. */
export function setReadOnly(tab: Tab, on: boolean): void {
  tab.readOnly = on;
  const effect = readOnlyEffect(on);
  if (tab === win.shown && tab.state && win.panes.length > 0) {
    for (const pane of win.panes) pane.dispatch({ effects: effect });
  } else if (tab.state) {
    tab.state = tab.state.update({ effects: effect }).state;
  }
  if (tab.splitPanes) {
    const [a, b] = tab.splitPanes.states;
    tab.splitPanes.states = [a.update({ effects: effect }).state, b.update({ effects: effect }).state];
  }
}

export async function toggleReadOnly(tab: Tab | null = win.active): Promise<void> {
  if (!tab || tab.saving) return;
  if (tab.readOnly && tab.path && tab.stamp) {
    const path = tab.path;
    const start = capture(tab, { active: true });
    const onDisk = await fileReadOnly(path).catch(() => false);
    if (onDisk) {
      const answer = await chooseDialog(
        readOnlyFileQuestion.text(tab.name),
        [
          { label: readOnlyFileQuestion.clear, value: "clear", isDefault: true },
          { label: readOnlyFileQuestion.edit, value: "edit" },
          { label: "Cancel", value: "cancel" },
        ],
        readOnlyFileQuestion.title,
      );
      if ((answer !== "clear" && answer !== "edit") || !start.unchanged() || !tab.readOnly || tab.saving) return;
      if (answer === "clear") {
        const stamp = await clearReadOnly(path, tab.stamp);
        if (!start.unchanged()) return;
        tab.stamp = stamp;
      }
    } else if (!start.unchanged()) {
      return;
    }
  }
  setReadOnly(tab, !tab.readOnly);
  if (tab === win.active && (tab.hex || !tab.state)) renderActive();
  refreshStrip();
  contributions.notify(checkpoint);
}

/** Format › Text encoding › Save as: the encoding the next save writes. */
export function setSaveEncoding(encoding: Encoding, tab: Tab | null = win.active): void {
  if (!tab || !tab.state || tab.hex || tab.saving || tab.readOnly) return;
  tab.encoding = encoding;
  refreshStrip();
  contributions.notify(checkpoint);
}

/** Format › Line endings: the line break the next save writes. */
export function convertLineEndings(eol: LineBreak, tab: Tab | null = win.active): void {
  if (!tab || !tab.state || tab.hex || tab.readOnly) return;
  if (tab.eol === eol && !tab.mixedEol) return;
  tab.eol = eol;
  if (tab.mixedEol) {
    tab.mixedEol = false;
    tab.cleanEol = undefined;
    const effect = clearLineBreakMarks();
    if (tab === win.shown) for (const pane of win.panes) pane.dispatch({ effects: effect });
    else tab.state = tab.state.update({ effects: effect }).state;
  }
  refreshStrip();
  contributions.notify(checkpoint);
}

/** Moves the selection in the active pane and records the jump in the navigation history. */
export function goToPosition(from: number, origin?: number, to = from, target = from): void {
  const tab = win.active;
  const view = focusedView();
  if (!tab || !view) return;
  const here = origin ?? view.state.selection.main.head;
  const jump = recordJump(win.history, win.historyAt, { tabId: tab.id, position: here }, { tabId: tab.id, position: target });
  win.history = jump.history;
  win.historyAt = jump.at;
  const length = view.state.doc.length;
  const anchor = Math.min(from, length);
  const head = Math.min(to, length);
  contributions.notify(rangeRevealed, tab, Math.min(anchor, head), Math.max(anchor, head));
  view.dispatch({
    selection: EditorSelection.single(anchor, head),
    userEvent: navigationEvent,
    effects: EditorView.scrollIntoView(head, { y: "center" }),
  });
  view.focus();
}

/** Back (forward = false) and Forward in the navigation history. */
export function navigate(forward: boolean): void {
  const usable = (entry: { tabId: number }) => {
    const tab = win.tabs.find((t) => t.id === entry.tabId);
    return !!tab && tab.state !== null && !tab.hex;
  };
  const at = navigationTarget(win.history, win.historyAt, forward, usable);
  if (at < 0) {
    showMessage(`No ${forward ? "later" : "earlier"} navigation location.`);
    return;
  }
  win.historyAt = at;
  const entry = win.history[at]!;
  const tab = win.tabs.find((t) => t.id === entry.tabId)!;
  activateTab(tab);
  const view = focusedView();
  if (!view) return;
  const position = Math.min(entry.position, view.state.doc.length);
  view.dispatch({ selection: EditorSelection.cursor(position), userEvent: navigationEvent, effects: EditorView.scrollIntoView(position, { y: "center" }) });
  view.focus();
}

/** The same file for the front end: the paths' normalised forms are equal. */
export function tabWithPath(path: string, except?: Tab): Tab | undefined {
  return win.tabs.find((t) => t !== except && t.path !== null && samePath(t.path, path));
}

export { refreshActiveState };
