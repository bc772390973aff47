// Tabs moving between windows: to a new editor window, to the main window,
// to the editor window a tab is dragged onto; the window that loses its
// last tab closes, and editor windows take the tabs handed to them.

import { contributions } from "../contributions";
import { editorWindowAt, openEditorWindow, sendTabsToWindow } from "../backend/shell";
import { showMessage, type PageContext } from "../frame/api";
import { currentWindow, listen } from "../shell/bridge";
import { removeMovedTabs, setReadOnly } from "./lifecycle";
import { handOverStore, type HandOverStore } from "./points";
import { refreshStrip } from "./render";
import type { Tab } from "./tab";
import { isOpen, win } from "./window";

export const receiveTabsEvent = "brightquill-receive-tabs";
export const stillSavingMoveText = "Wait for the save to finish, then move the tab.";
export const onlyTabText = "This is the only tab in this window.";
export const mainClosedText = "The main window is closed.";

const place = { isMainWindow: true, label: "main" };

function store(): HandOverStore {
  const found = contributions.last(handOverStore);
  if (!found) throw "Moving tabs between windows is not available in this build.";
  return found;
}

/** Runs `send` with the tabs read-only while they travel; true when they were taken. */
async function transfer(tabs: readonly Tab[], send: (payload: string) => Promise<boolean>): Promise<boolean> {
  if (tabs.some((t) => t.saving)) throw stillSavingMoveText;
  const payload = await store().payload(tabs);
  const locked = tabs.filter((t) => !t.readOnly);
  for (const tab of locked) setReadOnly(tab, true);
  refreshStrip();
  let moved: boolean;
  try {
    moved = await send(payload);
  } finally {
    for (const tab of locked) if (isOpen(tab)) setReadOnly(tab, false);
    refreshStrip();
  }
  if (moved) await removeMoved(tabs);
  return moved;
}

/** The moved tabs leave; an editor window left without tabs deletes its recovery and closes. */
async function removeMoved(tabs: readonly Tab[]): Promise<void> {
  removeMovedTabs(tabs);
  if (place.isMainWindow || win.tabs.length > 0) return;
  await store().forget();
  await currentWindow.destroy();
}

export function canMoveToNewWindow(tab: Tab | null): boolean {
  return !!tab && !tab.saving && (place.isMainWindow || win.tabs.length > 1);
}

export const isEditorWindow = (): boolean => !place.isMainWindow;

/** Move to new window, optionally at a physical screen position. */
export async function moveToNewWindow(tab: Tab | null = win.active, x?: number, y?: number): Promise<void> {
  if (!tab) return;
  if (tab.saving) throw stillSavingMoveText;
  if (!place.isMainWindow && win.tabs.length === 1) throw onlyTabText;
  await transfer([tab], async (payload) => {
    await openEditorWindow(payload, x, y);
    return true;
  });
}

/** Send tabs: true when the target window took them. */
export function sendTabs(tabs: readonly Tab[], target: string): Promise<boolean> {
  return transfer(tabs, (payload) => sendTabsToWindow(target, payload));
}

export async function moveToMainWindow(tab: Tab | null = win.active): Promise<void> {
  if (!tab) return;
  if (!(await sendTabs([tab], "main"))) throw mainClosedText;
}

/** A tab released outside the window at a screen point (CSS pixels). */
export async function dragOut(tab: Tab, screenX: number, screenY: number): Promise<void> {
  const ratio = window.devicePixelRatio || 1;
  const x = Math.round(screenX * ratio);
  const y = Math.round(screenY * ratio);
  const target = await editorWindowAt(x, y);
  if (target !== null && target !== place.label) {
    if (!(await sendTabs([tab], target))) throw mainClosedText;
    return;
  }
  if (target === place.label) return;
  await moveToNewWindow(tab, x - 120 * ratio, y - 16 * ratio);
}

/** Editor windows take the tabs queued for them now and on every hand-over event. */
export async function receiveInEditorWindow(page: PageContext): Promise<void> {
  place.isMainWindow = page.isMainWindow;
  place.label = page.label;
  if (page.isMainWindow) return;
  const take = async () => {
    try {
      const notices = await store().receive(false);
      if (notices.length > 0) showMessage(notices.join(" "));
    } catch (error) {
      showMessage(typeof error === "string" ? error : String(error));
    }
  };
  listen(receiveTabsEvent, () => void take());
  await take();
}
