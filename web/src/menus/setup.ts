// Builds the menus, the command registry, the menu bar, the toolbar and the
// key routing of the page, and fills the rows whose features exist.

import { redo, selectAll, undo } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { CommandRegistry, groupOrder, type Group } from "../commands/registry";
import { radioLabel, toggleLabel, type MenuEntry, type MenuItem } from "../commands/menuItem";
import { installKeyRouting } from "../commands/routing";
import { encodingLabel, encodingMenuOrder, explicitEncodings } from "../documents/encodings";
import { openUrl } from "../documents/shellCommands";
import { setToolbarRefresher } from "../frame/frameState";
import { runCommand } from "../frame/messageLine";
import { readGeneralSettings, tabCloseFocuses } from "../settings/general";
import { settings } from "../settings/store";
import { currentWindow } from "../shell/bridge";
import { features } from "../tabs/features";
import * as ops from "../tabs/operations";
import { focusedView } from "../tabs/render";
import { openCommandPalette, paletteSources } from "../pickers/palette";
import { openPicker } from "../pickers/picker";
import type { LineTarget } from "../pickers/paletteModel";
import { buildMenuBar, type MenuBar } from "./menuBar";
import { menuItems, onRowsProvided, provideRows, provideSubmenu } from "./model";
import { menuTitles, type MenuTitle } from "./tables";
import { buildToolbar } from "./toolbar";
import "./menus.css";

const q = ops.tabQueries;
const productSite = "https://www.brightquill.com/";

let registry: CommandRegistry | undefined;
let menuBar: MenuBar | undefined;

/** The page's registry (built by setUpMenus). */
export function commandRegistry(): CommandRegistry {
  if (!registry) throw "The menus are not built yet.";
  return registry;
}

// Enabling marks: [E] an editor view is active, [W] and editable, [F] the tab has a path and is not saving.
const editor = (): EditorView | null => focusedView();
const markE = () => editor() !== null;
const markW = () => markE() && !q.active()?.readOnly;
const markF = () => {
  const tab = q.active();
  return !!tab && tab.path !== null && !tab.saving;
};
const withView = (command: (view: EditorView) => boolean) => () => {
  const view = editor();
  if (view) command(view);
};

function provideFileRows(): void {
  const tabs = q.tabs;
  const activeIndex = () => (q.active() ? tabs().indexOf(q.active()!) : -1);
  provideRows("File", {
    New: () => ({ label: "New", action: ops.newDocument }),
    "Open…": () => ({ label: "Open…", action: ops.openFilesDialog }),
    "Reopen closed file": () => ({ label: "Reopen closed file", enabled: q.canReopenClosed, action: ops.reopenClosedFile }),
    "Recently closed files…": () => ({ label: "Recently closed files…", enabled: q.canReopenClosed, action: ops.recentlyClosedFiles }),
    "Reload from disk": () => ({ label: "Reload from disk", enabled: markF, action: () => ops.reloadFromDisk() }),
    Close: () => ({ label: "Close", enabled: () => q.active() !== null, action: () => ops.closeActive() }),
    "Close All": () => ({ label: "Close All", enabled: () => tabs().length > 0, action: ops.closeAll }),
    "Close tabs to the left": () => ({ label: "Close tabs to the left", enabled: () => activeIndex() > 0, action: () => ops.closeLeft() }),
    "Close tabs to the right": () => ({
      label: "Close tabs to the right",
      enabled: () => activeIndex() >= 0 && activeIndex() < tabs().length - 1,
      action: () => ops.closeRight(),
    }),
    "Close other tabs": () => ({ label: "Close other tabs", enabled: () => tabs().length >= 2, action: () => ops.closeOthers() }),
    "Close saved tabs": () => ({ label: "Close saved tabs", enabled: () => tabs().some((t) => !q.isModified(t)), action: ops.closeSaved }),
    Save: () => ({
      label: "Save",
      enabled: () => {
        const tab = q.active();
        return markE() || (!!tab && !tab.saving && (q.isModified(tab) || !!tab.pendingHexBytes));
      },
      action: () => ops.save(),
    }),
    "Save As…": () => ({ label: "Save As…", enabled: markE, editorOnly: true, action: () => ops.saveAs() }),
    "Save Selection As…": () => ({ label: "Save Selection As…", enabled: q.hasSelection, action: ops.saveSelectionAs }),
    "Save a Copy As…": () => ({ label: "Save a Copy As…", enabled: markE, editorOnly: true, action: () => ops.saveCopyAs() }),
    "Save All": () => ({ label: "Save All", enabled: q.anyModified, action: ops.saveAll }),
    Exit: () => ({ label: "Exit", configurable: false, shortcut: "Alt+F4", action: () => currentWindow.close() }),
  });
  provideSubmenu("File", "Open recent", { enabled: q.canReopenClosed });
  provideSubmenu("File", "Close tabs", { enabled: () => tabs().length > 0 });
}

function provideEditRows(): void {
  provideRows("Edit", {
    Undo: () => ({ label: "Undo", enabled: markW, editorOnly: true, action: withView(undo) }),
    Redo: () => ({ label: "Redo", enabled: markW, editorOnly: true, action: withView(redo) }),
    "Select all": () => ({ label: "Select all", enabled: markE, editorOnly: true, action: withView(selectAll) }),
    "Toggle read-only": () => ({
      label: q.readOnlyLabel(),
      id: "Toggle read-only",
      enabled: () => !!q.active() && !q.active()!.saving,
      action: ops.toggleReadOnly,
    }),
  });
}

function provideSearchRows(): void {
  provideRows("Search", {
    "Back in navigation history": () => ({ label: "Back in navigation history", action: ops.navigateBack }),
    "Forward in navigation history": () => ({ label: "Forward in navigation history", action: ops.navigateForward }),
  });
}

function provideFormatRows(): void {
  const notSaving = () => !q.active()?.saving;
  provideRows("Format", {
    "*save as encodings": () =>
      encodingMenuOrder().map((encoding): MenuItem => ({
        label: encodingLabel(encoding),
        id: `Save as ${encodingLabel(encoding)}`,
        enabled: () => markW() && notSaving(),
        editorOnly: true,
        action: () => ops.saveAsEncoding(encoding),
      })),
    "Automatic encoding": () => ({ label: "Automatic encoding", enabled: markF, action: () => ops.reopenAs("auto") }),
    "*reopen as encodings": () =>
      encodingMenuOrder()
        .filter((e) => explicitEncodings.includes(e))
        .map((encoding): MenuItem => ({
          label: encodingLabel(encoding),
          id: `Reopen as ${encodingLabel(encoding)}`,
          enabled: markF,
          action: () => ops.reopenAs(encoding),
        })),
    "Reopen as UTF-8": () => ({ label: "Reopen as UTF-8", enabled: markF, action: () => ops.reopenAs("utf8") }),
    "Line endings · Windows (CRLF)": () => ({ label: "Line endings · Windows (CRLF)", enabled: markW, editorOnly: true, action: () => ops.setLineEndings("crlf") }),
    "Line endings · Unix (LF)": () => ({ label: "Line endings · Unix (LF)", enabled: markW, editorOnly: true, action: () => ops.setLineEndings("lf") }),
    "Line endings · classic Mac (CR)": () => ({ label: "Line endings · classic Mac (CR)", enabled: markW, editorOnly: true, action: () => ops.setLineEndings("cr") }),
  });
}

function provideSettingsRows(): void {
  const backup = (label: string, mode: "append" | "replace" | undefined) => () => ({
    label: radioLabel(q.saveBackupMode() === mode, label),
    id: label,
    action: () => ops.setSaveBackupMode(mode),
  });
  const closeFocus = (label: string, mode: (typeof tabCloseFocuses)[number]) => () => ({
    label: radioLabel(readGeneralSettings(settings()).tabCloseFocus === mode, label),
    id: `Focus after tab close: ${mode}`,
    action: () => settings().setChoice("tab-close-focus", mode),
  });
  provideRows("Settings", {
    "Focus after tab close: next": closeFocus("Next tab", "next"),
    "Focus after tab close: previous": closeFocus("Previous tab", "previous"),
    "Focus after tab close: recent": closeFocus("Most recently used tab", "recent"),
    "Trim trailing spaces on save": () => ({
      label: toggleLabel(q.trimOnSave(), "Trim trailing spaces on save"),
      id: "Trim trailing spaces on save",
      action: ops.toggleTrimOnSave,
    }),
    "Auto-save interval…": () => ({ label: q.autoSaveMenuLabel(), id: "Auto-save interval…", action: ops.autoSaveIntervalPrompt }),
    "No backup": backup("No backup", undefined),
    "Append .bak to the filename": backup("Append .bak to the filename", "append"),
    "Replace the extension with .bak": backup("Replace the extension with .bak", "replace"),
    "Open files read-only by default": () => {
      const on = readGeneralSettings(settings()).openReadOnly;
      return {
        label: toggleLabel(on, "Open files read-only by default"),
        id: "Open files read-only by default",
        action: () => settings().setFlag("open-read-only", !on),
      };
    },
  });
}

function provideHelpRows(): void {
  provideRows("Help", {
    "Keyboard shortcuts…": () => ({ label: "Keyboard shortcuts…", action: () => commandRegistry().open() }),
    "Command palette…": () => ({ label: "Command palette…", action: () => openCommandPalette(commandRegistry(), runCommand) }),
    "User guide": () => ({ label: "User guide", action: () => openUrl(`${productSite}guide.html`) }),
    "What’s new": () => ({ label: "What’s new", action: () => openUrl(`${productSite}whats-new.html`) }),
  });
}

/** Focus after a menu or toolbar choice: the editor, else the hex data, else the start panel's first button. */
export function focusWorkArea(): void {
  const view = editor();
  if (view) {
    view.focus();
    return;
  }
  const target = document.querySelector<HTMLElement>("#surface .hex-data, #surface .welcome button");
  target?.focus();
}

function goToLine(target: LineTarget): unknown {
  const view = editor();
  if (!view) return undefined;
  const doc = view.state.doc;
  const current = doc.lineAt(view.state.selection.main.head).number;
  const number = target.kind === "relative" ? current + target.delta : target.line;
  const line = doc.line(Math.max(1, Math.min(doc.lines, number)));
  const column = target.kind === "line" && target.column !== undefined ? target.column - 1 : 0;
  return ops.goTo(line.from + Math.min(column, line.length));
}

function connectPalette(): void {
  paletteSources.editorActive = markE;
  paletteSources.editorEditable = markW;
  paletteSources.goToLine = goToLine;
  paletteSources.tabs = () => q.tabs().map((tab) => ({ name: tab.name, path: tab.path, activate: () => ops.activate(tab) }));
  paletteSources.activeFilePath = () => q.active()?.path ?? undefined;
  paletteSources.recentFiles = () => readGeneralSettings(settings()).recent;
  paletteSources.openPath = (path) => ops.openPath(path);
  paletteSources.openPaths = (paths) => ops.openPaths(paths);
  features.pickFromList = (title, items) =>
    new Promise((resolve) => {
      let chosen: number | undefined;
      const entries = items.map((item, i) => ({ ...item, action: () => void (chosen = i) }));
      void openPicker(title, entries, (action) => action()).then(() => resolve(chosen));
    });
}

export function setUpMenus(): void {
  provideFileRows();
  provideEditRows();
  provideSearchRows();
  provideFormatRows();
  provideSettingsRows();
  provideHelpRows();
  connectPalette();

  const menuAccess = (): MenuEntry[] =>
    menuTitles.map((title) => ({ label: `${title} menu`, action: () => menuBar?.open(title) }));
  const groups: Group[] = groupOrder.map((name) => ({
    name,
    items: name === "Menu access" ? menuAccess : () => menuItems(name as MenuTitle),
  }));
  registry = new CommandRegistry(groups, {
    read: () => settings().text("shortcuts-v1"),
    write: (text) => settings().setText("shortcuts-v1", text),
  });
  onRowsProvided(() => registry?.refresh());
  const nav = document.getElementById("menu-bar");
  if (nav) menuBar = buildMenuBar(nav, { registry: commandRegistry, items: menuItems, run: runCommand, focusWorkArea });
  const host = document.getElementById("icon-toolbar");
  if (host) {
    const toolbar = buildToolbar(host, commandRegistry, runCommand, focusWorkArea);
    setToolbarRefresher(toolbar.refresh);
  }
  installKeyRouting(commandRegistry, runCommand);
}
