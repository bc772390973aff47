// Go to file…: the open untitled tabs, then the paths of the open tabs, the
// recent files and the workspace files (each file once), then the open dialog.

import { contributions } from "../contributions";
import { workspaceFiles } from "../backend/workspace";
import { baseName, normalizedPath } from "../documents/paths";
import { listPicker } from "../tabs/points";
import { activateTab } from "../tabs/lifecycle";
import { openFilesDialog, openPath } from "../tabs/operations";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { recentPaths } from "./lists";
import { goToFileScope } from "./points";

export interface GoToEntry {
  label: string;
  detail?: string;
  choose: () => unknown;
}

/** The picker's entries: untitled tabs, each normalised path once in the order met, the open dialog last. */
export function goToEntries(
  tabs: readonly Pick<Tab, "name" | "path">[],
  recent: readonly string[],
  workspace: readonly string[],
  actions: { activate: (index: number) => unknown; open: (path: string) => unknown; dialog: () => unknown },
): GoToEntry[] {
  const entries: GoToEntry[] = [];
  tabs.forEach((tab, i) => {
    if (tab.path === null) entries.push({ label: tab.name, choose: () => actions.activate(i) });
  });
  const seen = new Set<string>();
  for (const path of [...tabs.flatMap((t) => (t.path === null ? [] : [t.path])), ...recent, ...workspace]) {
    const key = normalizedPath(path);
    if (seen.has(key)) continue;
    seen.add(key);
    entries.push({ label: baseName(path), detail: path, choose: () => actions.open(path) });
  }
  entries.push({ label: "Open file from disk…", choose: actions.dialog });
  return entries;
}

export async function goToFile(): Promise<void> {
  const scopeOf = contributions.last(goToFileScope);
  const scope = scopeOf?.();
  let listed: string[] = [];
  if (scope?.root !== undefined) {
    listed = await workspaceFiles(scope.root, scope.targets);
    if (scopeOf?.().generation !== scope.generation) return;
  }
  const tabs = [...win.tabs];
  const entries = goToEntries(tabs, recentPaths("recent"), listed, {
    activate: (i) => {
      const tab = tabs[i];
      if (tab && win.tabs.includes(tab)) activateTab(tab);
    },
    open: (path) => openPath(path),
    dialog: openFilesDialog,
  });
  const pick = contributions.last(listPicker);
  if (!pick) throw "The list picker is not available in this build.";
  const chosen = await pick("Go to file", entries.map(({ label, detail }) => (detail === undefined ? { label } : { label, detail })));
  if (chosen !== undefined) await entries[chosen]?.choose();
}
