// The tab lifecycle joins the page: the start panel's commands, the start-up
// files, the layout select, the window close, the plain strip, the menu rows
// and what the command palette reads of the tabs.

import "../editor/editor.css";
import { contributions, type Contributions } from "../contributions";
import { readOnlyInputReports } from "../editor/setup";
import { frameBuilt, readySteps, runCommand, showMessage, startActions } from "../frame/api";
import { menuRows, menuSubmenus } from "../menus/model";
import { workAreaFocus } from "../menus/points";
import type { LineTarget } from "../pickers/paletteModel";
import { paletteSources } from "../pickers/points";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { currentWindow } from "../shell/bridge";
import { editorActive, editorEditable } from "./enabling";
import { diskCheckQuestion, tabRows, tabSubmenus } from "./menuRows";
import * as ops from "./operations";
import { checkpoint, diskChangeCheck, diskChangeCheckOff, followingStop, windowCloseHandler } from "./points";
import { focusedView } from "./render";
import { automaticCheck, fetchMissingHashes, startDiskChangeTriggers } from "./diskChanges";
import { startFollowing, stopFollowing } from "./follow";
import { receiveInEditorWindow } from "./handOver";
import { listenToDrops, startOutsideFiles } from "./startupFiles";
import * as strip from "./strip/install";
import { wizardQuestions } from "../wizard/questions";

function goToLine(target: LineTarget): unknown {
  const view = focusedView();
  if (!view) return undefined;
  const doc = view.state.doc;
  const current = doc.lineAt(view.state.selection.main.head).number;
  const number = target.kind === "relative" ? current + target.delta : target.line;
  const line = doc.line(Math.max(1, Math.min(doc.lines, number)));
  const column = target.kind === "line" && target.column !== undefined ? target.column - 1 : 0;
  return ops.goTo(line.from + Math.min(column, line.length));
}

function focusEditor(): boolean {
  const view = focusedView();
  if (!view) return false;
  view.focus();
  return true;
}

function listenToFrame(): void {
  document.addEventListener("change", (event) => {
    const select = event.target;
    if (select instanceof HTMLSelectElement && select.id === "split") {
      void runCommand(() => ops.setSplitLayout(select.value as ops.SplitLayout));
    }
  });
  currentWindow.onCloseRequested(() => {
    void runCommand(async () => {
      const handler = contributions.last(windowCloseHandler);
      if (handler) return handler();
      // Without one, closing the window closes its tabs first, so unsaved edits are asked about, never dropped.
      await ops.closeAll();
      if (ops.tabQueries.tabs().length === 0) await currentWindow.destroy();
    });
  });
}

export function install(c: Contributions): void {
  c.add(startActions, { newDocument: ops.newDocument, openFiles: ops.openFilesDialog });
  c.add(readySteps, async (page) => {
    await receiveInEditorWindow(page);
    startDiskChangeTriggers();
    startFollowing();
    listenToDrops();
    if (page.isMainWindow) await startOutsideFiles();
  });
  c.add(frameBuilt, listenToFrame);
  c.add(checkpoint, fetchMissingHashes);
  c.add(diskChangeCheck, (tab) => automaticCheck(tab));
  c.add(diskChangeCheckOff, () => readGeneralSettings(settings()).diskChangeCheck === "off");
  c.add(followingStop, stopFollowing);
  strip.install(c);
  c.add(readOnlyInputReports, (text) => showMessage(text));
  c.add(workAreaFocus, focusEditor);
  for (const rows of tabRows) c.add(menuRows, rows);
  for (const submenu of tabSubmenus) c.add(menuSubmenus, submenu);
  c.add(wizardQuestions, { page: "Opening files", question: diskCheckQuestion });
  const q = ops.tabQueries;
  c.add(paletteSources, {
    editorActive,
    editorEditable,
    goToLine,
    tabs: () => q.tabs().map((tab) => ({ name: tab.name, path: tab.path, activate: () => ops.activate(tab) })),
    activeFilePath: () => q.active()?.path ?? undefined,
    recentFiles: () => readGeneralSettings(settings()).recent,
    openPath: (path) => ops.openPath(path),
    openPaths: (paths) => ops.openPaths(paths),
  });
}
