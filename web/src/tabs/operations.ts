// The user operations on tabs and documents, as menu rows, keys, the palette
// and the tab strip call them. Each is a plain async function; a failure
// rejects with the sentence the command runner shows.

import { contributions } from "../contributions";
import { chosenPaths, openDialog } from "../documents/services";
import { encodingLabel, type Encoding } from "../documents/encodings";
import { listPicker } from "./points";
import {
  closeTab,
  closeTabSet,
  convertLineEndings,
  goToPosition,
  navigate,
  newDocument as makeNewDocument,
  offeredClosedFiles,
  openDocument,
  openPathList,
  reloadTab,
  reopenClosed,
  setCloseTabs,
  setSaveEncoding,
  toggleReadOnly as flipReadOnly,
  activateTab,
  type OpenOptions,
  type SetClose,
} from "./lifecycle";
import { baseName } from "../documents/paths";
import { checkDiskChanges } from "./diskChanges";
import { focusedView, renderActive } from "./render";
import { hasEditableText, isModified, type Tab } from "./tab";
import { win, type SplitLayout } from "./window";
import type { LineBreak } from "../text/lineBreaks";

export type LineBreakName = "crlf" | "lf" | "cr";
export type { SplitLayout, Tab, OpenOptions };

const lineBreaks: Record<LineBreakName, LineBreak> = { crlf: "\r\n", lf: "\n", cr: "\r" };

// File menu

export async function newDocument(): Promise<void> {
  makeNewDocument();
}

/** File › Open…: several files allowed; each failure shows its own message. */
export async function openFilesDialog(): Promise<void> {
  const paths = chosenPaths(await openDialog({ title: "Open", multiple: true }));
  await openPathList(paths);
}

/** Opens one path (activated); failures reject with the open-failure text. */
export async function openPath(path: string, options: OpenOptions = {}): Promise<Tab> {
  return openDocument(path, options);
}

/** Opens each path in turn; failures are shown and do not stop the rest. */
export async function openPaths(paths: string[]): Promise<void> {
  await openPathList(paths);
}

/** Closes one tab (the active one by default), asking about unsaved edits. */
export async function closeActive(tab: Tab | null = win.active): Promise<void> {
  if (tab) await closeTab(tab);
}

async function closeSet(kind: SetClose, of: Tab | null = win.active): Promise<void> {
  await closeTabSet(setCloseTabs(kind, of));
}

export const closeAll = () => closeSet("all");
export const closeOthers = (of: Tab | null = win.active) => closeSet("others", of);
export const closeLeft = (of: Tab | null = win.active) => closeSet("left", of);
export const closeRight = (of: Tab | null = win.active) => closeSet("right", of);
export const closeSaved = () => closeSet("saved");

export async function reopenClosedFile(): Promise<void> {
  await reopenClosed();
}

/** File › Recently closed files…: a list picker of the offered entries. */
export async function recentlyClosedFiles(): Promise<void> {
  const entries = offeredClosedFiles();
  if (entries.length === 0) return;
  const items = entries.map((e) => ({ label: baseName(e.path), detail: e.path }));
  const pick = contributions.last(listPicker);
  if (!pick) throw "The list picker is not available in this build.";
  const chosen = await pick("Recently closed files", items);
  if (chosen === undefined) return;
  const entry = entries[chosen];
  if (entry && offeredClosedFiles().includes(entry)) await reopenClosed(entry);
}

/** File › Reload from disk. */
export async function reloadFromDisk(tab: Tab | null = win.active): Promise<void> {
  if (tab) await reloadTab(tab, "current");
}

// Format menu

/** Format › Text encoding › Reopen as: "auto" detects; Reopen as UTF-8 is reopenAs("utf8"). */
export async function reopenAs(encoding: Encoding | "auto", tab: Tab | null = win.active): Promise<void> {
  if (tab) await reloadTab(tab, encoding);
}

/** Format › Text encoding › Save as <label>. */
export async function saveAsEncoding(encoding: Encoding): Promise<void> {
  setSaveEncoding(encoding);
}

/** Format › Line endings · Windows (CRLF) / Unix (LF) / classic Mac (CR). */
export async function setLineEndings(lineBreak: LineBreakName): Promise<void> {
  convertLineEndings(lineBreaks[lineBreak]);
}

// Edit menu

/** Edit › Make document editable / Make document read-only. */
export async function toggleReadOnly(): Promise<void> {
  await flipReadOnly();
}

// Search menu

export async function navigateBack(): Promise<void> {
  navigate(false);
}

export async function navigateForward(): Promise<void> {
  navigate(true);
}

/** Moves the selection in the active pane, recorded in the navigation history. */
export async function goTo(from: number, origin?: number, to = from, target = from): Promise<void> {
  goToPosition(from, origin, to, target);
}

/** File › Check for disk changes now. */
export async function checkForDiskChanges(): Promise<void> {
  await checkDiskChanges(true);
}

// Window and layout

export async function activate(tab: Tab): Promise<void> {
  activateTab(tab);
}

export async function setSplitLayout(layout: SplitLayout): Promise<void> {
  if (win.layout === layout) return;
  win.layout = layout;
  renderActive();
}

// What menus ask to enable rows and label them.

export const tabQueries = {
  tabs: (): readonly Tab[] => win.tabs,
  active: (): Tab | null => win.active,
  isModified,
  hasEditableText,
  hasFocusedPane: (): boolean => focusedView() !== null,
  hasSelection: (): boolean => focusedView()?.state.selection.ranges.some((r) => !r.empty) ?? false,
  anyModified: (): boolean => win.tabs.some(isModified),
  canReopenClosed: (): boolean => offeredClosedFiles().length > 0,
  recentlyClosed: () => offeredClosedFiles(),
  encodingLabel,
  /** Text for the read-only toggle row. */
  readOnlyLabel: (): string => (win.active?.readOnly ? "Make document editable" : "Make document read-only"),
};
