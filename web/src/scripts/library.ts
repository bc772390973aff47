// The script library, "brightquill-script-library": script file paths in the
// order added, one per path (paths compared in their normalised form).

import { normalizedPath } from "../documents/paths";
import { pathElement, readJsonList } from "../settings/readers";
import { settings } from "../settings/store";

const libraryKey = "script-library";
const libraryLimit = 1_000;

export function savedScripts(): string[] {
  return readJsonList(settings().text(libraryKey), pathElement, libraryLimit);
}

/** Adds a path unless the library holds it already; false when it did. */
export function addSavedScript(path: string): boolean {
  const list = savedScripts();
  const normal = normalizedPath(path);
  if (list.some((saved) => normalizedPath(saved) === normal)) return false;
  settings().setJson(libraryKey, [...list, path]);
  return true;
}

export function removeSavedScript(path: string): void {
  settings().setJson(libraryKey, savedScripts().filter((saved) => saved !== path));
}

/** The command identifier of a saved script's row. */
export const savedScriptId = (path: string) => `Run script: ${normalizedPath(path)}`;
