// Joins the tab lifecycle to the page: the start panel's commands, the
// document opener, the start-up files, the layout select and the auto-save timer.

import "../editor/editor.css";
import { openWorkspaceFolder, setDocumentOpeners, setStartupHandling, startActions } from "../frame/page";
import { runCommand } from "../frame/messageLine";
import { restartAutoSave } from "../saving/autoSave";
import { currentWindow } from "../shell/bridge";
import { closeAll, newDocument, openFilesDialog, openPath, setSplitLayout, tabQueries, type SplitLayout } from "./operations";
import { handleStartupFiles } from "./startup";

export function installTabs(): void {
  startActions.newDocument = newDocument;
  startActions.openFiles = openFilesDialog;
  setDocumentOpeners((path) => openPath(path), openWorkspaceFolder);
  setStartupHandling(async (page) => {
    if (page.isMainWindow) await handleStartupFiles();
  });
  document.addEventListener("change", (event) => {
    const select = event.target;
    if (select instanceof HTMLSelectElement && select.id === "split") {
      void runCommand(() => setSplitLayout(select.value as SplitLayout));
    }
  });
  restartAutoSave();
  // Closing the window closes its tabs first, so unsaved edits are asked about, never dropped.
  currentWindow.onCloseRequested(() => {
    void runCommand(async () => {
      await closeAll();
      if (tabQueries.tabs().length === 0) await currentWindow.destroy();
    });
  });
}
