// A window's close request: an editor window hands its tabs to the main
// window; the main window writes its workspace (dropping the edits only when
// the user agreed) and closes, or stays open and says why.

import { contributions } from "../contributions";
import { confirmDialog, setAppInert, showMessage, showMessageDialog, type PageContext } from "../frame/api";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { currentWindow } from "../shell/bridge";
import { capture } from "../tabs/stillCurrent";
import { isModified } from "../tabs/tab";
import { stillSavingText, win } from "../tabs/window";
import { sendTabs } from "./handover";
import { closeGuards, closeHandling } from "./points";
import { recoveryStore, schedule, writeWorkspace } from "./state";

export const keptNoteTitle = "Unsaved changes are kept";
export const keptNoteText =
  "Your unsaved changes are kept, and your tabs will be just as you left them the next time you start Brightquill.\n\n" +
  "To be asked about unsaved changes when you quit, turn on Settings › Ask before quitting.";

let ready = false;
let running = false;

export function markReady(): void {
  ready = true;
}

/** True while a close is running (auto-save waits for it). */
export function closeRunning(): boolean {
  return running;
}

const text = (error: unknown) => (typeof error === "string" ? error : error instanceof Error ? error.message : String(error));

/** Closes an editor window; false when it stays open. */
async function closeEditorWindow(): Promise<boolean> {
  if (win.tabs.length === 0) {
    await recoveryStore().delete();
    return true;
  }
  try {
    if (await sendTabs(win.tabs, "main")) {
      await recoveryStore().delete();
    } else {
      await writeWorkspace(false);
    }
    return true;
  } catch (error) {
    await showMessageDialog(`This window stayed open. Move its tabs or try closing again.\n\n${text(error)}`, "Closing the window failed");
    return false;
  }
}

/** Closes the main window; false when it stays open. */
async function closeMainWindow(app: HTMLElement): Promise<boolean> {
  const modified = win.tabs.some(isModified);
  if (!schedule.enabled) {
    if (modified) {
      showMessage("Recovery is unavailable. Save your edited tabs before quitting.");
      return false;
    }
    return true;
  }
  const general = readGeneralSettings(settings());
  let discard = false;
  if (general.askOnQuit && modified) {
    const tabs = [...win.tabs];
    const asked = tabs.map((t) => capture(t));
    if (!(await confirmDialog("Exit and discard unsaved changes?"))) return false;
    const changed = win.tabs.length !== tabs.length || win.tabs.some((t, i) => t !== tabs[i]) || asked.some((a) => !a.unchanged());
    if (changed || win.tabs.some((t) => t.saving)) {
      showMessage("A document changed while confirming exit. Your edits are still open.");
      return false;
    }
    discard = true;
  } else if (!general.askOnQuit && modified && !general.quitNoteShown) {
    settings().setFlag("quit-note-shown", true);
    await showMessageDialog(keptNoteText, keptNoteTitle);
  }
  setAppInert(app, true);
  try {
    const noted = schedule.changeCount;
    await writeWorkspace(discard);
    if (schedule.changeCount !== noted || win.tabs.some((t) => t.saving)) {
      showMessage("The workspace changed while closing. Close again to keep the latest changes.");
      return false;
    }
    return true;
  } catch (error) {
    await showMessageDialog(`Brightquill stayed open. Save your edits or try closing again.\n\n${text(error)}`, "Session recovery failed");
    return false;
  }
}

/** The window's close-requested handler. */
export async function handleCloseRequest(page: PageContext): Promise<void> {
  const finishers = contributions.all(closeHandling).map((start) => start(page));
  let closed = false;
  try {
    closed = await closeOnce(page);
  } finally {
    for (const finish of finishers) finish?.(closed);
  }
}

/** True when the window closed. */
async function closeOnce(page: PageContext): Promise<boolean> {
  for (const guard of contributions.all(closeGuards)) {
    const answer = guard();
    if (answer === "silent") return false;
    if (answer !== undefined) {
      showMessage(answer);
      return false;
    }
  }
  if (!ready || running) return false;
  const saving = win.tabs.filter((t) => t.saving);
  if (saving.length > 0) {
    showMessage(stillSavingText(saving));
    return false;
  }
  running = true;
  schedule.closing = true;
  schedule.cancel();
  let closed = false;
  try {
    closed = page.isMainWindow ? await closeMainWindow(page.app) : await closeEditorWindow();
    if (closed) await currentWindow.destroy();
  } catch (error) {
    closed = false;
    showMessage(text(error));
  } finally {
    running = false;
    schedule.closing = false;
    if (!closed) {
      setAppInert(page.app, false);
      schedule.change();
    }
  }
  return closed;
}
