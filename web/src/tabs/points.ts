// Where neighbouring features join the tab lifecycle: the contribution points
// the tabs read. A point without a provider means the feature is absent (no
// recovery checkpoint, no macro assigned, no project open, ...).

import type { ChangeSet, EditorSelection, EditorState, StateEffect } from "@codemirror/state";
import { point } from "../contributions";
import type { Algorithm } from "../backend/documents";
import type { Tab } from "./tab";

/** A file macro's result on a document: its changes and the selection it left. */
export interface MacroResult {
  changes: ChangeSet;
  selection?: EditorSelection;
}

/** A macro run on a state; undefined when it changes nothing. */
export type FileMacro = (state: EditorState) => Promise<MacroResult | undefined>;

export interface ListPickerItem {
  label: string;
  detail?: string;
  /** Listed whatever the picker's filter. */
  alwaysListed?: boolean;
}

export interface ViewHost {
  /** Where the view draws itself. */
  container: HTMLElement;
  /** True while this render is still the current one. */
  current(): boolean;
}

/** A view of a tab that is not editor text; it returns its clean-up. */
export type TabView = (tab: Tab, host: ViewHost) => () => void;

export interface TabStrip {
  /** Draws the strip for the window's tabs. */
  render(): void;
  /** Scrolls the active tab's entry into view. */
  scrollActiveIntoView(): void;
}

export interface HandOverStore {
  /** The hand-over payload of the tabs as they are now. */
  payload(tabs: readonly Tab[]): Promise<string>;
  /** Restores the payloads queued for this window; answers the notices. */
  receive(isMainWindow: boolean): Promise<string[]>;
  /** A window left without tabs: no more checkpoints, and its recovery is deleted. */
  forget(): Promise<void>;
}

// Listeners: every provider runs, in install order.

/** Schedules a recovery checkpoint. */
export const checkpoint = point<() => void>("recovery checkpoint");
/** A path goes into the recent files. */
export const recentFileAdded = point<(path: string) => void>("recent file added");
/** A path that no longer names the file (renamed or deleted) leaves the recent files. */
export const recentFileRemoved = point<(path: string) => void>("recent file removed");
/** Checks one tab for disk changes after its activation. */
export const diskChangeCheck = point<(tab: Tab) => void>("disk change check");
/** Saves a closing tab's layout (bookmarks, folds). */
export const fileLayoutSaved = point<(tab: Tab) => void>("file layout saved");
/** Restores the file's saved layout into a new tab. */
export const fileLayoutRestored = point<(tab: Tab) => void>("file layout restored");
/** Stops a running macro recording. */
export const macroRecordingStop = point<() => void>("macro recording stop");
/** Sorts the tabs by the sort-on-open setting after a file opened; each is awaited. */
export const sortOnOpen = point<() => Promise<void>>("sort on open");
/** Another tab becomes active (the Find in Files panel closes its file-filter details). */
export const tabLeaving = point<() => void>("tab leaving");
/** Before every render (Quick Find closes and detaches). */
export const beforeRender = point<() => void>("before render");
/** After every render: document map, symbol panel, Quick Find, live preview, toolbar. */
export const afterRender = point<() => void>("after render");
/** A range a jump selects: clear a line filter hiding it, unfold folds over it. */
export const rangeRevealed = point<(tab: Tab, from: number, to: number) => void>("range revealed");
/** After every document change of a tab (live preview and the like). */
export const documentChanged = point<(tab: Tab) => void>("document changed");
/** Stops file following after an edit, with its message. */
export const followingStop = point<(tab: Tab, message: string) => void>("following stop");
/** The file of a tab has a new stamp for the same bytes (a touch, a copy back): state kept for the old stamp follows it. */
export const stampRenewed = point<(tab: Tab, from: string, to: string) => void>("stamp renewed");
/** A tab's file was renamed. */
export const tabRenamed = point<(tab: Tab) => void>("tab renamed");

// Questions: the first provider's answer holds.

/** A literal search text as the editor's search must see it (marker characters doubled when special search is on). */
export const literalSearchText = point<(text: string) => string>("literal search text");
/** True while the window's close is running. */
export const windowCloseRunning = point<() => boolean>("window close running");
/** True while the disk-change check is switched off. */
export const diskChangeCheckOff = point<() => boolean>("disk change check off");
/** The open project file's path. */
export const projectPath = point<() => string | undefined>("project path");
/** The language guessed from a file name. */
export const languageGuess = point<(name: string) => string | undefined>("language guess");
/** The language chosen for a tab ("Plain text" for none); undefined while it is automatic. */
export const chosenLanguage = point<(tab: Tab) => string | undefined>("chosen language");
/** Whether a tab holds edits not applied to its document yet (bytes typed but not written); any provider's yes holds. */
export const unappliedEdits = point<(tab: Tab) => boolean>("unapplied edits");

// Single features: the one installed last is used.

/** The macro assigned to opening files. */
export const openMacro = point<FileMacro>("open macro");
/** The large-text view; without it a placeholder explains the file. */
export const largeTextView = point<TabView>("large-text view");
/** The hex view; without it a placeholder explains the file. */
export const hexView = point<TabView>("hex view");
/** The tab strip; without one the strip stays empty. */
export const tabStrip = point<TabStrip>("tab strip");
/** Opens the comparison of the tab with its file on disk. */
export const diskComparison = point<(tab: Tab) => Promise<void>>("disk comparison");
/** Saves a tab for the close question. */
export const closeSaver = point<(tab: Tab) => Promise<unknown>>("close saver");
/** Handles the window's close request; without one, closing the window closes its tabs first. */
export const windowCloseHandler = point<() => Promise<void>>("window close handler");
/** Opens the Compute hash dialog for a file with one algorithm (the command line's checksum switches). */
export const fileChecksumDialog = point<(path: string, algorithm: Algorithm) => void>("file checksum dialog");
/** Opens a project file. */
export const projectOpener = point<(path: string) => Promise<void>>("project opener");
/** What tabs carry when they move between windows; without it tabs cannot move. */
export const handOverStore = point<HandOverStore>("hand-over store");
/** The list picker; the chosen index or undefined. */
export const listPicker = point<(title: string, items: ListPickerItem[]) => Promise<number | undefined>>("list picker");

export interface FoldAccess {
  /** The folded ranges of a state. */
  folds(state: EditorState): { from: number; to: number }[];
  /** Effects that fold the ranges. */
  foldEffects(ranges: readonly { from: number; to: number }[]): StateEffect<unknown>[];
  /** Effects that open the folds of the ranges. */
  unfoldEffects?(ranges: readonly { from: number; to: number }[]): StateEffect<unknown>[];
}

/** The folding feature's view of folds (bookmarks keep them with the file); none without it. */
export const foldAccess = point<FoldAccess>("fold access");

/** A block selection's place for the status bar: its moving end and, when wider than 0, its size. */
export interface RectangleStatus {
  line: number;
  column: number;
  columns: number;
  rows: number;
}
export const rectangleStatus = point<(state: EditorState) => RectangleStatus | undefined>("rectangle status");

/** How a restored tab stands to the record it comes from. */
export interface RecordPlace {
  /** The tab shows the record's file (a named file, the same path). */
  samePath: boolean;
  /** The tab's text is the record's: its selection, bookmarks and folds come back. */
  keepLayout: boolean;
}

/**
 * One area's part of a tab's recovery record: its fields sit beside the
 * tab's own ones under the area's keys.
 */
export interface TabRecordPart {
  /** The part's fields of the tab now; `dropEdits` when the record is written as if the edits were dropped. */
  save(tab: Tab, dropEdits: boolean): Record<string, unknown> | undefined;
  /** The part's readable fields of a stored record; a field it cannot read is left out. */
  read(stored: Record<string, unknown>): Record<string, unknown>;
  /** Puts the part's fields of a record back into a restored tab. */
  restore(tab: Tab, fields: Record<string, unknown>, place: RecordPlace): void;
}

/** The parts of a tab's recovery record the areas keep; every provider's part is written and read. */
export const tabRecordParts = point<TabRecordPart>("tab record parts");
