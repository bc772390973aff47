// What the command palette reads of the rest of the page; each feature
// contributes its part, and for each part the first feature that gives it holds.

import { point } from "../contributions";
import type { LineTarget } from "./paletteModel";

export interface PaletteTab {
  name: string;
  path: string | null;
  activate: () => unknown;
}

export interface PaletteTemplate {
  name: string;
  smart: boolean;
  insert: () => unknown;
}

export interface PaletteSources {
  /** A text editor is active (line targets need one). */
  editorActive: () => boolean;
  /** The active editor is editable (templates need one). */
  editorEditable: () => boolean;
  goToLine: (target: LineTarget) => unknown;
  tabs: () => PaletteTab[];
  activeFilePath: () => string | undefined;
  workspaceFolder: () => string | undefined;
  projectFilePath: () => string | undefined;
  recentFiles: () => string[];
  templates: () => PaletteTemplate[];
  openPath: (path: string) => unknown;
  openPaths: (paths: string[]) => unknown;
}

export const paletteSources = point<Partial<PaletteSources>>("palette sources");

/** How a playing or recording macro takes part in the list picker. */
export interface PickerMacros {
  /** While a macro plays: the label it picks, or undefined to show the picker. */
  nextPick(): string | undefined;
  /** Runs the picked entry's action after the command that opened the picker. */
  followUp(action: () => unknown): void;
  /** While recording inside a command: the step the picker belongs to, else undefined. */
  pickerOwner(): object | undefined;
  /** Notes the chosen label and runs the action as part of the command. */
  picked(owner: object, label: string, action: () => unknown): unknown;
  /** The picker closed without a choice: the command is not recorded. */
  pickCanceled(owner: object): void;
}

export const pickerMacros = point<PickerMacros>("picker macros");
