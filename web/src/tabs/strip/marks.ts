// A tab's status marks, in their fixed order, each with its glyph and label.

import { detectedChange } from "../detectedChanges";
import type { Tab } from "../tab";
import { isModified } from "../tab";

export interface StatusMark {
  style: "remote" | "new" | "modified" | "saved" | "readonly" | "external";
  glyph: string;
  label: string;
}

/** The detected disk change's label while it still belongs to the tab's path and stamp. */
export function diskChangeLabel(tab: Tab): string | undefined {
  const change = detectedChange(tab);
  if (!change || change.path !== tab.path || change.base !== tab.stamp) return undefined;
  return change.version === null ? "File unavailable on disk" : "Changed on disk";
}

function remoteHost(tab: Tab): string {
  const server = tab.remote?.server;
  const host = typeof server === "object" && server !== null ? (server as { host?: unknown }).host : undefined;
  return typeof host === "string" ? host : "";
}

export function statusMarks(tab: Tab): StatusMark[] {
  const marks: StatusMark[] = [];
  const modified = isModified(tab);
  if (tab.remote) marks.push({ style: "remote", glyph: "⇅", label: `On ${remoteHost(tab)}` });
  if (!tab.path && !tab.remote) marks.push({ style: "new", glyph: "+", label: "Untitled" });
  if (modified) marks.push({ style: "modified", glyph: "●", label: "Unsaved changes" });
  if (!modified && tab.savedSinceOpen) marks.push({ style: "saved", glyph: "✓", label: "Saved changes" });
  if (tab.readOnly) marks.push({ style: "readonly", glyph: "◈", label: "Read-only" });
  const disk = diskChangeLabel(tab);
  if (disk) marks.push({ style: "external", glyph: "!", label: disk });
  return marks;
}

/** The label button's accessible name: the name, then the status labels. */
export function accessibleName(name: string, marks: readonly StatusMark[]): string {
  return marks.length === 0 ? name : `${name}, ${marks.map((m) => m.label).join(" · ")}`;
}
