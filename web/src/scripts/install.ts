// User scripts join the page: the Advanced › Scripts rows, with a
// "Run · <file name>" row per saved script.

import type { MenuEntry } from "../commands/menuItem";
import { contributions, type Contributions } from "../contributions";
import { openFile } from "../backend/documents";
import { baseName, parentFolder } from "../documents/paths";
import { chosenPaths, openDialog } from "../documents/services";
import { showMessage } from "../frame/api";
import { provideRows } from "../menus/model";
import { editorActive } from "../tabs/enabling";
import { openDocument } from "../tabs/lifecycle";
import { listPicker } from "../tabs/points";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { addSavedScript, removeSavedScript, savedScriptId, savedScripts } from "./library";
import { runScript, scriptRunning, stopScript } from "./runs";

const scriptFilter = [{ name: "JavaScript", extensions: ["js", "mjs"] }];

async function chooseScriptFile(title: string): Promise<string | undefined> {
  return chosenPaths(await openDialog({ title, filters: scriptFilter }))[0];
}

async function runActiveScript(): Promise<void> {
  const tab = win.active;
  const view = focusedView();
  if (!tab || !view || scriptRunning()) return;
  await runScript(tab.name, view.state.doc.toString(), tab.path ? parentFolder(tab.path) : undefined);
}

export async function runScriptFile(path: string): Promise<void> {
  if (scriptRunning()) return;
  const opened = await openFile(path);
  if (opened.text === null) throw "Choose a readable JavaScript file.";
  await runScript(baseName(path), opened.text, parentFolder(path));
}

async function pickSaved(title: string): Promise<string | undefined> {
  const picker = contributions.last(listPicker);
  if (!picker) throw "The list picker is not available in this build.";
  const paths = savedScripts();
  const chosen = await picker(title, paths.map((path) => ({ label: baseName(path), detail: path })));
  return chosen === undefined ? undefined : paths[chosen];
}

async function addToLibrary(): Promise<void> {
  const path = await chooseScriptFile("Add script to library");
  if (!path) return;
  showMessage(addSavedScript(path) ? `Added ${baseName(path)} to the script library.` : `${baseName(path)} is already in the script library.`);
}

async function editSaved(): Promise<void> {
  const path = await pickSaved("Edit saved script");
  if (path) await openDocument(path, { openMacro: false });
}

async function removeSaved(): Promise<void> {
  const path = await pickSaved("Remove saved script");
  if (!path) return;
  removeSavedScript(path);
  showMessage(`Removed ${baseName(path)} from the script library.`);
}

function savedRows(): MenuEntry[] {
  const paths = savedScripts();
  if (paths.length === 0) return [];
  return [
    null,
    ...paths.map((path) => ({ label: `Run · ${baseName(path)}`, id: savedScriptId(path), enabled: idle, action: () => runScriptFile(path) })),
  ];
}

const idle = () => !scriptRunning();
const anySaved = () => savedScripts().length > 0;

export function install(c: Contributions): void {
  provideRows(
    "Advanced",
    {
      "Run active script": () => ({ label: "Run active script", enabled: () => idle() && editorActive(), action: runActiveScript }),
      "Run script file…": () => ({
        label: "Run script file…",
        enabled: idle,
        action: async () => {
          const path = await chooseScriptFile("Run script file");
          if (path) await runScriptFile(path);
        },
      }),
      "Stop script": () => ({ label: "Stop script", enabled: scriptRunning, action: stopScript }),
      "Add script to library…": () => ({ label: "Add script to library…", action: addToLibrary }),
      "Edit saved script…": () => ({ label: "Edit saved script…", enabled: anySaved, action: editSaved }),
      "Remove saved script…": () => ({ label: "Remove saved script…", enabled: anySaved, action: removeSaved }),
      "*saved scripts": savedRows,
    },
    c,
  );
}
