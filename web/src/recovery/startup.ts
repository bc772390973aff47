// Start-up of a window: the main window restores its workspace (or the
// legacy file list) and adopts what closed editor windows left behind; an
// editor window only takes the tabs handed to it.

import { contributions } from "../contributions";
import { showMessage, type PageContext } from "../frame/api";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { listen } from "../shell/bridge";
import { activateTab } from "../tabs/lifecycle";
import { receiveTabsEvent } from "../tabs/handOver";
import { renderActive } from "../tabs/render";
import { isOpen, win } from "../tabs/window";
import { deleteDatabase, otherWindowDatabases, RecoveryStore, type StoredWorkspace } from "./db";
import { appearanceRestored, legacySessionLoader, workspaceRestorer } from "./points";
import { readWorkspaceRecord, resolveDrafts, type WorkspaceRecord } from "./records";
import { restoreTabRecords } from "./restore";
import { appearance, recoveryStore, schedule, useStore, writeWorkspace } from "./state";
import { receiveTabs } from "./handover";


/** Known theme identifiers; until the themes join, any identifier is kept as recorded. */
export const knownTheme = (theme: string): string => (theme === "" ? "system" : theme);

const showNotices = (notices: readonly string[]) => {
  if (notices.length > 0) showMessage(notices.join(" "));
};

/** Restores a workspace read from the store: place, layout, theme, tabs, the active tab and the tree. */
export async function restoreWorkspace(workspace: WorkspaceRecord, stored: StoredWorkspace["drafts"], notices: string[]): Promise<void> {
  const { records, drafts } = resolveDrafts(workspace.tabs, stored, notices);
  const restorer = contributions.last(workspaceRestorer);
  await restorer?.restorePlace({ root: workspace.root, projectPath: workspace.projectPath }, notices);
  win.layout = workspace.mode;
  const split = document.getElementById("split");
  if (split instanceof HTMLSelectElement) split.value = workspace.mode;
  appearance.theme = knownTheme(workspace.theme);
  appearance.accent = workspace.accent;
  contributions.notify(appearanceRestored, appearance.theme, appearance.accent);
  const active = await restoreTabRecords(records, workspace.active, drafts, notices);
  const first = active && isOpen(active) ? active : win.tabs[0];
  if (first) activateTab(first);
  else renderActive();
  await restorer?.fillTree(notices);
}

async function adoptEditorDatabases(notices: string[]): Promise<void> {
  const names = await otherWindowDatabases();
  if (names.length === 0) return;
  for (const name of names) {
    const stored = await new RecoveryStore(name).read();
    const workspace = readWorkspaceRecord(stored.workspace);
    if (!workspace) continue;
    const { records, drafts } = resolveDrafts(workspace.tabs, stored.drafts, notices);
    await restoreTabRecords(records, undefined, drafts, notices);
  }
  if (!win.active && win.tabs[0]) activateTab(win.tabs[0]);
  else renderActive();
  await writeWorkspace(false);
  for (const name of names) await deleteDatabase(name);
}

/** The restore while the page is inert. */
export async function restoreAtStart(page: PageContext): Promise<void> {
  useStore(page.recoveryStoreName);
  if (!page.isMainWindow) {
    schedule.enabled = true;
    return;
  }
  const notices: string[] = [];
  try {
    const stored = await recoveryStore().read();
    const workspace = readWorkspaceRecord(stored.workspace);
    if (workspace) {
      await restoreWorkspace(workspace, stored.drafts, notices);
    } else {
      const legacy = readGeneralSettings(settings()).legacySession;
      const load = contributions.last(legacySessionLoader);
      if (legacy !== undefined && load) {
        try {
          await load(legacy);
        } catch {
          notices.push("Could not fully restore the previous file list.");
        }
      }
    }
    schedule.enabled = true;
    await adoptEditorDatabases(notices);
    showNotices(notices);
  } catch (error) {
    showMessage(`Session recovery unavailable: ${typeof error === "string" ? error : String(error)}`);
  }
}

/**
 * After the main window is ready: the tabs handed to it, and from then on
 * every hand-over. Editor windows take theirs with the hand-over feature.
 */
export async function receiveAtStart(page: PageContext): Promise<void> {
  if (!page.isMainWindow) {
    schedule.change();
    return;
  }
  const take = async () => {
    try {
      showNotices(await receiveTabs(page.isMainWindow));
    } catch (error) {
      showMessage(typeof error === "string" ? error : String(error));
    }
    schedule.change();
  };
  listen(receiveTabsEvent, () => void take());
  await take();
}
