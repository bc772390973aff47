// Overstrike mode of each editor view: typed and inserted text replaces the
// characters after an empty caret instead of pushing them on. It never acts
// while the editor-behaviour record locks insert mode.

import type { Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { settings } from "../settings/store";
import { advanceCodePoints, codePointLength } from "../text/units";

const overstrike = new WeakMap<EditorView, boolean>();

export function insertModeLocked(): boolean {
  return settings().jsonRecord("editor-behavior")?.lockInsertMode === true;
}

/** The view's overstrike as it acts: off while insert mode is locked. */
export function overstrikeOn(view: EditorView): boolean {
  return overstrike.get(view) === true && !insertModeLocked();
}

export function setOverstrike(view: EditorView, on: boolean): void {
  overstrike.set(view, on);
}

/** Where text inserted at `from` in overstrike stops replacing: as many of the line's following
 *  characters as the text has, never past the line's end. */
export function overstrikeEnd(doc: Text, from: number, insert: string): number {
  const line = doc.lineAt(from);
  return line.from + advanceCodePoints(line.text, from - line.from, codePointLength(insert));
}
