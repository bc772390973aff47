// Where neighbouring features join saving.

import type { Text } from "@codemirror/state";
import { point } from "../contributions";
import type { FileMacro } from "../tabs/points";
import type { Tab } from "../tabs/tab";

/** The macro assigned to saving files; the one installed last is used. */
export const saveMacro = point<FileMacro>("save macro");
/** Saves a remote tab through the remote files; true when written. */
export const remoteSave = point<(tab: Tab) => Promise<boolean | undefined>>("remote save");
/** Saves a large-text tab's page draft; true when written. */
export const largeTextPageSave = point<(tab: Tab) => Promise<boolean | undefined>>("large-text page save");
/** Re-reads the open project from the text just written to it. */
export const projectWritten = point<(text: string) => void>("project written");
/** The written text becomes the base of the line-change marks. */
export const textWritten = point<(tab: Tab, written: Text) => void>("text written");
/** True while a window close runs (recovery writes the workspace); auto-save then waits. */
export const windowClosing = point<() => boolean>("window closing");
