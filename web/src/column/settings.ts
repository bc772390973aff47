// The column settings of the editor-behaviour record and the overstrike rule
// of column edits.

import type { EditorView } from "@codemirror/view";
import { settings } from "../settings/store";
import { setEditorBehavior } from "../view/options";
import { overstrikeOn } from "../editor/overstrike";

export type ColumnOverstrike = "never" | "follow" | "always";

const behavior = (): Record<string, unknown> => settings().jsonRecord("editor-behavior") ?? {};

function flag(name: string, defaultValue: boolean): boolean {
  const value = behavior()[name];
  return typeof value === "boolean" ? value : defaultValue;
}

export function columnOverstrikeSetting(): ColumnOverstrike {
  const value = behavior().columnOverstrike;
  return value === "follow" || value === "always" ? value : "never";
}

export const repeatColumnPaste = (): boolean => flag("repeatColumnPaste", true);

/** Whether column edits overwrite in this view. */
export function columnOverstrikeOn(view: EditorView): boolean {
  const setting = columnOverstrikeSetting();
  return setting === "always" || (setting === "follow" && overstrikeOn(view));
}

export function setColumnOverstrike(value: ColumnOverstrike): void {
  settings().setJson("editor-behavior", { ...behavior(), columnOverstrike: value });
}

export { setEditorBehavior };
