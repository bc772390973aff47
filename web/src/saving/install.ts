// Saving joins the page: the File menu's save rows, the Settings rows of
// trimming, auto-save and backups, the saver of the close question and the
// auto-save timer.

import { radioLabel, toggleLabel } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { frameBuilt } from "../frame/api";
import { menuRows, type MenuRows } from "../menus/model";
import { editorActive } from "../tabs/enabling";
import { tabQueries as q } from "../tabs/operations";
import { closeSaver } from "../tabs/points";
import * as ops from "./operations";
import { hasUnappliedEdits, saveTab } from "./save";

const fileRows: MenuRows = {
  menu: "File",
  rows: {
    Save: () => ({
      label: "Save",
      enabled: () => {
        const tab = q.active();
        return editorActive() || (!!tab && !tab.saving && (q.isModified(tab) || hasUnappliedEdits(tab)));
      },
      action: () => ops.save(),
    }),
    "Save As…": () => ({ label: "Save As…", enabled: editorActive, editorOnly: true, action: () => ops.saveAs() }),
    "Save Selection As…": () => ({ label: "Save Selection As…", enabled: q.hasSelection, action: ops.saveSelectionAs }),
    "Save a Copy As…": () => ({ label: "Save a Copy As…", enabled: editorActive, editorOnly: true, action: () => ops.saveCopyAs() }),
    "Save All": () => ({ label: "Save All", enabled: q.anyModified, action: ops.saveAll }),
  },
};

const backup = (label: string, mode: ops.BackupMode) => () => ({
  label: radioLabel(ops.savingQueries.saveBackupMode() === mode, label),
  id: label,
  action: () => ops.setSaveBackupMode(mode),
});

const settingsRows: MenuRows = {
  menu: "Settings",
  rows: {
    "Trim trailing spaces on save": () => ({
      label: toggleLabel(ops.savingQueries.trimOnSave(), "Trim trailing spaces on save"),
      id: "Trim trailing spaces on save",
      action: ops.toggleTrimOnSave,
    }),
    "Auto-save interval…": () => ({ label: ops.savingQueries.autoSaveMenuLabel(), id: "Auto-save interval…", action: ops.autoSaveIntervalPrompt }),
    "No backup": backup("No backup", undefined),
    "Append .bak to the filename": backup("Append .bak to the filename", "append"),
    "Replace the extension with .bak": backup("Replace the extension with .bak", "replace"),
  },
};

export function install(c: Contributions): void {
  c.add(menuRows, fileRows);
  c.add(menuRows, settingsRows);
  c.add(closeSaver, (tab) => saveTab(tab));
  c.add(frameBuilt, ops.restartAutoSave);
}
