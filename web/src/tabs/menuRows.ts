// The menu rows of the tab lifecycle: opening, closing, reloading, the
// read-only toggle, navigation history, encodings and line endings.

import { redo, selectAll, undo } from "@codemirror/commands";
import { radioLabel, toggleLabel, type MenuItem } from "../commands/menuItem";
import { encodingLabel, encodingMenuOrder, explicitEncodings } from "../documents/encodings";
import type { MenuRows, MenuSubmenu } from "../menus/model";
import { readGeneralSettings, type diskChangeChecks, type tabCloseFocuses } from "../settings/general";
import { settings } from "../settings/store";
import { currentWindow } from "../shell/bridge";
import type { WizardQuestion } from "../wizard/engine";
import { editorActive, editorEditable, fileReady, withView } from "./enabling";
import * as ops from "./operations";
import { checkDiskChanges } from "./diskChanges";
import { canFollow, toggleFollowing } from "./follow";
import { followingOf } from "./following";
import { win } from "./window";

const q = ops.tabQueries;
const activeIndex = () => (q.active() ? q.tabs().indexOf(q.active()!) : -1);
const notSaving = () => !q.active()?.saving;

const fileRows: MenuRows = {
  menu: "File",
  rows: {
    New: () => ({ label: "New", action: ops.newDocument }),
    "Open…": () => ({ label: "Open…", action: ops.openFilesDialog }),
    "Reopen closed file": () => ({ label: "Reopen closed file", enabled: q.canReopenClosed, action: ops.reopenClosedFile }),
    "Recently closed files…": () => ({ label: "Recently closed files…", enabled: q.canReopenClosed, action: ops.recentlyClosedFiles }),
    "Reload from disk": () => ({ label: "Reload from disk", enabled: fileReady, action: () => ops.reloadFromDisk() }),
    "Check for disk changes now": () => ({
      label: "Check for disk changes now",
      enabled: () => win.tabs.some((t) => t.path !== null && !t.saving),
      action: ops.checkForDiskChanges,
    }),
    Close: () => ({ label: "Close", enabled: () => q.active() !== null, action: () => ops.closeActive() }),
    "Close All": () => ({ label: "Close All", enabled: () => q.tabs().length > 0, action: ops.closeAll }),
    "Close tabs to the left": () => ({ label: "Close tabs to the left", enabled: () => activeIndex() > 0, action: () => ops.closeLeft() }),
    "Close tabs to the right": () => ({
      label: "Close tabs to the right",
      enabled: () => activeIndex() >= 0 && activeIndex() < q.tabs().length - 1,
      action: () => ops.closeRight(),
    }),
    "Close other tabs": () => ({ label: "Close other tabs", enabled: () => q.tabs().length >= 2, action: () => ops.closeOthers() }),
    "Close saved tabs": () => ({ label: "Close saved tabs", enabled: () => q.tabs().some((t) => !q.isModified(t)), action: ops.closeSaved }),
    Exit: () => ({ label: "Exit", configurable: false, shortcut: "Alt+F4", action: () => currentWindow.close() }),
  },
};

const reopenAsUtf8 = () => ops.reopenAs("utf8");

const fileSubmenus: MenuSubmenu[] = [
  { menu: "File", label: "Close tabs", rule: { enabled: () => q.tabs().length > 0 } },
];

const editRows: MenuRows = {
  menu: "Edit",
  rows: {
    Undo: () => ({ label: "Undo", enabled: editorEditable, editorOnly: true, action: withView(undo) }),
    Redo: () => ({ label: "Redo", enabled: editorEditable, editorOnly: true, action: withView(redo) }),
    "Select all": () => ({ label: "Select all", enabled: editorActive, editorOnly: true, action: withView(selectAll) }),
    "Toggle read-only": () => ({
      label: q.readOnlyLabel(),
      id: "Toggle read-only",
      enabled: () => !!q.active() && !q.active()!.saving,
      action: ops.toggleReadOnly,
    }),
  },
};

const searchRows: MenuRows = {
  menu: "Search",
  rows: {
    "Back in navigation history": () => ({ label: "Back in navigation history", action: ops.navigateBack }),
    "Forward in navigation history": () => ({ label: "Forward in navigation history", action: ops.navigateForward }),
  },
};

const formatRows: MenuRows = {
  menu: "Format",
  rows: {
    "*save as encodings": () =>
      encodingMenuOrder().map((encoding): MenuItem => ({
        label: encodingLabel(encoding),
        id: `Save as ${encodingLabel(encoding)}`,
        enabled: () => editorEditable() && notSaving(),
        editorOnly: true,
        action: () => ops.saveAsEncoding(encoding),
      })),
    "Automatic encoding": () => ({ label: "Automatic encoding", enabled: fileReady, action: () => ops.reopenAs("auto") }),
    "*reopen as encodings": () =>
      encodingMenuOrder()
        .filter((e) => explicitEncodings.includes(e))
        .map((encoding): MenuItem => ({
          label: encodingLabel(encoding),
          id: `Reopen as ${encodingLabel(encoding)}`,
          enabled: fileReady,
          // UTF-8's entry is the "Reopen as UTF-8" row's command, so it runs that row's action.
          action: encoding === "utf8" ? reopenAsUtf8 : () => ops.reopenAs(encoding),
        })),
    "Reopen as UTF-8": () => ({ label: "Reopen as UTF-8", enabled: fileReady, action: reopenAsUtf8 }),
    "Line endings · Windows (CRLF)": () => ({
      label: "Line endings · Windows (CRLF)", enabled: editorEditable, editorOnly: true, action: () => ops.setLineEndings("crlf"),
    }),
    "Line endings · Unix (LF)": () => ({
      label: "Line endings · Unix (LF)", enabled: editorEditable, editorOnly: true, action: () => ops.setLineEndings("lf"),
    }),
    "Line endings · classic Mac (CR)": () => ({
      label: "Line endings · classic Mac (CR)", enabled: editorEditable, editorOnly: true, action: () => ops.setLineEndings("cr"),
    }),
  },
};

const closeFocus = (label: string, mode: (typeof tabCloseFocuses)[number]) => () => ({
  label: radioLabel(readGeneralSettings(settings()).tabCloseFocus === mode, label),
  id: `Focus after tab close: ${mode}`,
  action: () => settings().setChoice("tab-close-focus", mode),
});

async function setDiskChangeCheck(mode: (typeof diskChangeChecks)[number]): Promise<void> {
  settings().setChoice("disk-change-check", mode);
  if (mode !== "off") await checkDiskChanges();
}

const diskMode = (label: string, mode: (typeof diskChangeChecks)[number]) => () => ({
  label: radioLabel(readGeneralSettings(settings()).diskChangeCheck === mode, label),
  id: label,
  action: () => setDiskChangeCheck(mode),
});

/** The settings wizard's question on files changed on disk. */
export const diskCheckQuestion = (): WizardQuestion => ({
  id: "disk-check",
  label: "When an open file changes on disk",
  choices: [
    { value: "prompt", label: "Ask before reloading it" },
    { value: "reload", label: "Reload it if it has no unsaved edits", detail: "A tab with unsaved edits still asks." },
    { value: "off", label: "Don’t check" },
  ],
  current: () => readGeneralSettings(settings()).diskChangeCheck,
  apply: (value) => setDiskChangeCheck(value as (typeof diskChangeChecks)[number]),
});

const diskScope = (label: string, activeOnly: boolean) => () => ({
  label: radioLabel(readGeneralSettings(settings()).diskChangeActiveOnly === activeOnly, label),
  id: label,
  action: async () => {
    settings().setFlag("disk-change-active-only", activeOnly);
    if (!activeOnly) await checkDiskChanges();
  },
});

const viewRows: MenuRows = {
  menu: "View",
  rows: {
    "Follow file updates": () => ({
      label: win.active && followingOf(win.active) ? "Stop following file updates" : "Follow file updates",
      id: "Follow file updates",
      enabled: () => canFollow(win.active),
      action: () => toggleFollowing(),
    }),
  },
};

const settingsRows: MenuRows = {
  menu: "Settings",
  rows: {
    "Disable automatic checks": diskMode("Disable automatic checks", "off"),
    "Prompt before reloading": diskMode("Prompt before reloading", "prompt"),
    "Automatically reload clean tabs": diskMode("Automatically reload clean tabs", "reload"),
    "Check active file only": diskScope("Check active file only", true),
    "Check all open files": diskScope("Check all open files", false),
    "Focus after tab close: next": closeFocus("Next tab", "next"),
    "Focus after tab close: previous": closeFocus("Previous tab", "previous"),
    "Focus after tab close: recent": closeFocus("Most recently used tab", "recent"),
    "Open files read-only by default": () => {
      const on = readGeneralSettings(settings()).openReadOnly;
      return {
        label: toggleLabel(on, "Open files read-only by default"),
        id: "Open files read-only by default",
        action: () => settings().setFlag("open-read-only", !on),
      };
    },
  },
};

export const tabRows: readonly MenuRows[] = [fileRows, editRows, searchRows, formatRows, viewRows, settingsRows];
export const tabSubmenus: readonly MenuSubmenu[] = fileSubmenus;
