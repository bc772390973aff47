// The shell's file dialogs as the features call them.

import { fileDialogs, type OpenDialogOptions, type SaveDialogOptions } from "../shell/bridge";

/** A path, a list of paths (multiple) or null when cancelled. */
export const openDialog = (options: OpenDialogOptions) => fileDialogs.open(options);

/** A path or null when cancelled; the dialog itself confirms overwrites. */
export const saveDialog = (options: SaveDialogOptions) => fileDialogs.save(options);

/** The chosen paths of an open dialog as a list (empty when cancelled). */
export function chosenPaths(answer: string | string[] | null): string[] {
  if (answer === null) return [];
  return typeof answer === "string" ? [answer] : answer.filter((path) => typeof path === "string");
}

