// The active-file commands join the File, Edit and Settings menus.

import type { Contributions } from "../contributions";
import { defaultApps } from "../backend/shell";
import { menuRows } from "../menus/model";
import { editorActive } from "../tabs/enabling";
import { fileChecksumDialog } from "../tabs/points";
import { win } from "../tabs/window";
import { openChecksumDialog } from "./checksumDialog";
import * as f from "./commands";

export { openChecksumDialog } from "./checksumDialog";

export function install(c: Contributions): void {
  c.add(fileChecksumDialog, (path, algorithm) => void openChecksumDialog(path, { kind: "file", path }, algorithm));
  c.add(menuRows, {
    menu: "File",
    rows: {
      "Rename…": () => ({ label: "Rename…", enabled: f.canChangeFile, action: f.renameActive }),
      "Delete active file…": () => ({ label: "Delete active file…", enabled: f.canChangeFile, action: f.deleteActive }),
      "File properties…": () => ({ label: "File properties…", enabled: f.hasPathNotSaving, action: f.fileProperties }),
      "Compute hash…": () => ({
        label: "Compute hash…",
        enabled: () => !!win.active?.path || editorActive(),
        action: f.computeHashActive,
      }),
      "Open containing folder": () => ({ label: "Open containing folder", enabled: () => !!win.active?.path, action: () => f.openContainingFolder() }),
      "File associations…": () => ({ label: "File associations…", action: f.fileAssociations }),
    },
  });
  c.add(menuRows, {
    menu: "Edit",
    rows: {
      "Copy file and line": () => ({ label: "Copy file and line", enabled: editorActive, action: f.copyFileAndLine }),
      "Copy full file path": () => ({ label: "Copy full file path", enabled: f.hasPathNotSaving, action: f.copyFullPath }),
      "Copy file name": () => ({ label: "Copy file name", enabled: f.hasPathNotSaving, action: f.copyFileName }),
      "Copy folder path": () => ({ label: "Copy folder path", enabled: f.hasPathNotSaving, action: f.copyFolderPath }),
    },
  });
  c.add(menuRows, {
    menu: "Settings",
    rows: { "Open Windows default apps": () => ({ label: "Open Windows default apps", action: defaultApps }) },
  });
}
