// This window's recovery: its database, the checkpoint schedule, the theme
// and accent the workspace carries, and the writer of the workspace record.

import { contributions } from "../contributions";
import { showMessage } from "../frame/api";
import { isOpen, win } from "../tabs/window";
import { RecoveryStore } from "./db";
import { workspacePlace, type WorkspacePlace } from "./points";
import { draftOf, tabRecord, type DraftSource, type TabRecord, type WorkspaceRecord } from "./records";
import { CheckpointSchedule } from "./schedule";

export const appearance = { theme: "system", accent: undefined as string | undefined };

let store: RecoveryStore | undefined;

export function useStore(name: string): RecoveryStore {
  store = new RecoveryStore(name);
  return store;
}

export function recoveryStore(): RecoveryStore {
  store ??= new RecoveryStore("brightquill-recovery");
  return store;
}

export const schedule = new CheckpointSchedule(
  () => writeWorkspace(false),
  (error) => showMessage(`Recovery checkpoint failed: ${typeof error === "string" ? error : String(error)}`),
);

/** The tab records and draft map of the window's tabs (in discard mode only what a discarding quit keeps). */
export function workspaceTabs(discard: boolean): { records: TabRecord[]; drafts: Map<number, DraftSource> } {
  const records: TabRecord[] = [];
  const drafts = new Map<number, DraftSource>();
  for (const tab of win.tabs) {
    if (discard && !tab.path && !(tab.remote && tab.state)) continue;
    const draft = draftOf(tab, discard);
    records.push(tabRecord(tab, discard, { draft: draft !== undefined }));
    if (draft) drafts.set(tab.id, draft);
  }
  return { records, drafts };
}

export function workspaceRecord(discard: boolean): { workspace: WorkspaceRecord; drafts: Map<number, DraftSource> } {
  const { records, drafts } = workspaceTabs(discard);
  const place = contributions.all(workspacePlace).reduce<WorkspacePlace>((all, given) => ({ ...all, ...given() }), {});
  const workspace: WorkspaceRecord = { tabs: records, mode: win.layout, theme: appearance.theme };
  if (win.active && isOpen(win.active) && records.some((r) => r.id === win.active!.id)) workspace.active = win.active.id;
  if (place.root) workspace.root = place.root;
  if (place.projectPath) workspace.projectPath = place.projectPath;
  if (appearance.accent) workspace.accent = appearance.accent;
  return { workspace, drafts };
}

/** Writes the window's workspace to its database. */
export function writeWorkspace(discard: boolean): Promise<void> {
  const { workspace, drafts } = workspaceRecord(discard);
  return recoveryStore().write(workspace, drafts);
}
