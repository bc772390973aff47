// The tab context menu ("File tab actions") of one entry.

import { systemClipboard, writeClipboard } from "../../documents/clipboards";
import { contributions } from "../../contributions";
import { showInFolder } from "../../backend/shell";
import { showMessage, showPopupMenu, type PopupEntry } from "../../frame/api";
import { canMoveToNewWindow, isEditorWindow, moveToMainWindow, moveToNewWindow } from "../handOver";
import { closeTab, closeTabSet, setCloseTabs } from "../lifecycle";
import { closeSaver } from "../points";
import { isModified, type Tab } from "../tab";
import { win } from "../window";
import { moveTabBy } from "./operations";

export function tabMenuEntries(tab: Tab): PopupEntry[] {
  const index = () => win.tabs.indexOf(tab);
  const entries: PopupEntry[] = [
    {
      label: "Save",
      enabled: () => isModified(tab) && !tab.saving,
      action: () => contributions.last(closeSaver)?.(tab),
    },
    {
      label: "Copy full file path",
      enabled: () => tab.path !== null,
      action: async () => {
        if (!tab.path) return;
        await writeClipboard(tab.path, { to: systemClipboard });
        showMessage("Copied full file path");
      },
    },
    { label: "Open containing folder", enabled: () => tab.path !== null, action: () => (tab.path ? showInFolder(tab.path) : undefined) },
    null,
    { label: "Move tab left", enabled: () => index() > 0, action: () => moveTabBy(tab, -1) },
    { label: "Move tab right", enabled: () => index() >= 0 && index() < win.tabs.length - 1, action: () => moveTabBy(tab, 1) },
    { label: "Move to new window", enabled: () => canMoveToNewWindow(tab), action: () => moveToNewWindow(tab) },
  ];
  if (isEditorWindow()) entries.push({ label: "Move to main window", enabled: () => !tab.saving, action: () => moveToMainWindow(tab) });
  entries.push(
    null,
    { label: "Close tab", enabled: () => !tab.saving, action: () => closeTab(tab) },
    { label: "Close other tabs", enabled: () => win.tabs.length > 1, action: () => closeTabSet(setCloseTabs("others", tab)) },
  );
  return entries;
}

export function openTabMenu(event: MouseEvent, tab: Tab): void {
  const anchor = (event.target as Element).closest<HTMLElement>(".tab") ?? document.body;
  showPopupMenu(event, anchor, tabMenuEntries(tab), { label: "File tab actions", placement: "pointer" });
}
