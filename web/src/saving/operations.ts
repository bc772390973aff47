// The user operations of saving, as menu rows, keys and the palette call
// them; a failure rejects with the sentence the command runner shows.

import { settings } from "../settings/store";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { autoSaveIntervalPrompt as askAutoSaveInterval, autoSaveMenuLabel, restartAutoSave, runAutoSave } from "./autoSave";
import { saveAll as saveAllTabs, saveSelectionAs as saveSelection, saveTab } from "./save";

export type BackupMode = "append" | "replace" | undefined;

// File menu

export async function save(tab: Tab | null = win.active): Promise<void> {
  await saveTab(tab);
}

export async function saveAs(tab: Tab | null = win.active): Promise<void> {
  await saveTab(tab, { saveAs: true });
}

export async function saveCopyAs(tab: Tab | null = win.active): Promise<void> {
  await saveTab(tab, { copy: true });
}

export async function saveSelectionAs(): Promise<void> {
  await saveSelection();
}

export async function saveAll(): Promise<void> {
  await saveAllTabs();
}

// Settings menu

export async function toggleTrimOnSave(): Promise<void> {
  settings().setFlag("trim-on-save", !settings().flag("trim-on-save", false));
}

export async function autoSaveIntervalPrompt(): Promise<void> {
  await askAutoSaveInterval();
}

/** Settings › Backups on save: "No backup" is undefined. */
export async function setSaveBackupMode(mode: BackupMode): Promise<void> {
  settings().setChoice("save-backup", mode);
}

export { runAutoSave, restartAutoSave };

// What menus ask to enable rows and label them.

export const savingQueries = {
  trimOnSave: (): boolean => settings().flag("trim-on-save", false),
  saveBackupMode: (): BackupMode => settings().optionalChoice("save-backup", ["append", "replace"] as const),
  autoSaveMenuLabel,
};
