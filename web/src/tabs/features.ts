// The points where neighbouring features join the tab lifecycle and saving.
// Each feature replaces its entry when it is set up; until then the entry
// does what the absence of the feature means (no recovery checkpoint, no
// macro assigned, no project open, ...).

import type { ChangeSet, EditorSelection, EditorState, Text } from "@codemirror/state";
import type { Tab } from "./tab";

/** A file macro's result on a document: its changes and the selection it left. */
export interface MacroResult {
  changes: ChangeSet;
  selection?: EditorSelection;
}

export interface ListPickerItem {
  label: string;
  detail?: string;
}

export interface ViewHost {
  /** Where the view draws itself. */
  container: HTMLElement;
  /** True while this render is still the current one. */
  current(): boolean;
}

export const features = {
  /** Schedules a recovery checkpoint. */
  checkpoint: (): void => undefined,
  /** Puts a path into the recent files. */
  addRecentFile: (_path: string): void => undefined,
  /** Checks one tab for disk changes after its activation. */
  checkDiskChanges: (_tab: Tab): void => undefined,
  /** Whether the disk-change check is switched off. */
  diskChangeCheckOff: (): boolean => false,
  /** Saves a closing tab's layout (bookmarks, folds). */
  saveFileLayout: (_tab: Tab): void => undefined,
  /** Restores the file's saved layout into a new tab. */
  restoreFileLayout: (_tab: Tab): void => undefined,
  /** Stops a running macro recording. */
  stopMacroRecording: (): void => undefined,
  /** The macro assigned to opening files, run on a new state; undefined when none is assigned. */
  openMacro: undefined as ((state: EditorState) => Promise<MacroResult | undefined>) | undefined,
  /** The macro assigned to saving files; undefined when none is assigned. */
  saveMacro: undefined as ((state: EditorState) => Promise<MacroResult | undefined>) | undefined,
  /** Sorts the tabs by the sort-on-open setting after a file opened. */
  sortOnOpen: async (): Promise<void> => undefined,
  /** Closes the file-filter details of the Find in Files panel. */
  closeFindInFilesDetails: (): void => undefined,
  /** Before every render: close and detach the Quick Find bar. */
  beforeRender: (): void => undefined,
  /** After every render: document map, symbol panel, Quick Find, live preview, toolbar. */
  afterRender: (): void => undefined,
  /** The large-text view of a tab; returns its clean-up. */
  renderLargeText: undefined as ((tab: Tab, host: ViewHost) => () => void) | undefined,
  /** The hex view of a tab; returns its clean-up. */
  renderHex: undefined as ((tab: Tab, host: ViewHost) => () => void) | undefined,
  /** Renders the tab strip; the built-in one is plain. */
  renderStrip: undefined as (() => void) | undefined,
  /** Scrolls the active tab's strip entry into view. */
  scrollActiveIntoView: (): void => {
    document.querySelector("#tabs .tab.active")?.scrollIntoView({ block: "nearest", inline: "nearest" });
  },
  /** Opens the comparison of the tab with its file on disk. */
  compareWithDisk: async (_tab: Tab): Promise<void> => {
    throw "Comparing with the file on disk is not available in this build.";
  },
  /** Saves a remote tab through the remote files; true when written. */
  remoteSave: async (_tab: Tab): Promise<boolean | undefined> => {
    throw "Remote files are not available in this build.";
  },
  /** Saves a large-text tab's page draft; true when written. */
  saveLargeTextPage: async (_tab: Tab): Promise<boolean | undefined> => {
    throw "The large-text view is not available in this build.";
  },
  /** The open project file's path, if any. */
  projectPath: (): string | undefined => undefined,
  /** Re-reads the open project from the text just written to it. */
  reloadProject: (_text: string): void => undefined,
  /** The written text becomes the base of the line-change marks. */
  setLineChangeBase: (_tab: Tab, _written: Text): void => undefined,
  /** The language guessed from a file name. */
  guessLanguage: (_name: string): string | undefined => undefined,
  /** A range a jump selects: clear a line filter hiding it, unfold folds over it. */
  revealRange: (_tab: Tab, _from: number, _to: number): void => undefined,
  /** After every document change of a tab (live preview and the like). */
  documentChanged: (_tab: Tab): void => undefined,
  /** Stops file following after an edit, with its message. */
  stopFollowing: (_tab: Tab, _message: string): void => undefined,
  /** A window close is running (recovery writes the workspace). */
  windowClosing: (): boolean => false,
  /** The list picker; the chosen index or undefined. */
  pickFromList: undefined as ((title: string, items: ListPickerItem[]) => Promise<number | undefined>) | undefined,
};
