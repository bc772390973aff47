// The hex view joins the page: the view of byte tabs, View › Show as hex /
// Show as text with the one-time Ctrl+H choice, Search › Navigate › Go to
// byte offset…, Edit › Undo and Redo while the hex view is shown, and what
// Copy takes from it.

import { copySource } from "../clipboard/points";
import type { MenuItem } from "../commands/menuItem";
import { pageCommands } from "../commands/pageCommands";
import { lastCtrlHPress } from "../commands/routing";
import { contributions, Prec, type Contributions } from "../contributions";
import { chooseDialog, promptDialog, showMessage } from "../frame/api";
import { menuRows, type MenuRows, type RowProvider } from "../menus/model";
import { toolbarPressed } from "../menus/points";
import { goToWithoutEditor } from "../navigation/points";
import { settings } from "../settings/store";
import { checkpoint, hexView, stampRenewed, tabRecordParts, tabRenamed, unappliedEdits } from "../tabs/points";
import { renderActive } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { canUndo, undoByteEdit } from "./edits";
import { findNext, focusFindBox } from "./find";
import { clampOffset, pageStart, parseHexOffset } from "./rows";
import { shownHexTab } from "./session";
import { hexRecordPart, hexState } from "./state";
import { copyText, hexTabView, moveCursor } from "./view";

const pageEditText = (action: string) => `Save or discard the current page edits before ${action}.`;

/** The tab can switch views: it has a path, is not saving, and holds text or is a large text file. */
function canToggle(tab: Tab | null): tab is Tab {
  return !!tab && tab.path !== null && !tab.saving && (tab.state !== null || tab.largeTextEncoding !== undefined);
}

/** The tab shows the hex view: switched to it, or a file whose bytes are not text. */
const inHex = (tab: Tab | null) => !!tab && (tab.hex || (!tab.state && tab.largeTextEncoding === undefined));

async function offerCtrlHChoice(): Promise<void> {
  const registry = pageCommands();
  if (settings().text("ctrl-h-explained") !== undefined) return;
  if (performance.now() - lastCtrlHPress() > 1000 || !registry.keys("Toggle hex mode").includes("Ctrl+H")) return;
  settings().setText("ctrl-h-explained", "true");
  const answer = await chooseDialog(
    "Ctrl+H switches between the text and hex views. Find and Replace is Ctrl+R.",
    [
      { label: "Keep Ctrl+H for hex view", value: "keep", isDefault: true },
      { label: "Use Ctrl+H for Replace", value: "replace" },
    ],
    "Ctrl+H opened the hex view",
  );
  if (answer !== "replace") return;
  registry.bindKey("Ctrl+H", "Replace");
  registry.bindKey("Ctrl+Shift+H", "Toggle hex mode");
  const tab = win.active;
  if (tab && tab.hex && tab.state) {
    tab.hex = false;
    renderActive();
  }
  const replace = registry.byId("Replace");
  if (replace) await registry.invoke(replace, (action) => action());
  showMessage("Ctrl+H now opens Replace. Hex view is Ctrl+Shift+H.");
}

export async function toggleHexMode(tab: Tab | null = win.active): Promise<void> {
  if (!canToggle(tab)) return;
  if (tab.largeTextDraft !== undefined) throw pageEditText("switching to hex");
  tab.hex = !tab.hex;
  tab.hexCursor = clampOffset(tab.hexCursor, tab.size);
  tab.offset = pageStart(tab.hexCursor);
  renderActive();
  contributions.notify(checkpoint);
  if (tab.hex) await offerCtrlHChoice();
}

export async function goToByteOffset(tab: Tab | null = win.active): Promise<void> {
  if (!tab || !tab.path || tab.saving) return;
  if (tab.largeTextDraft !== undefined) throw pageEditText("moving");
  const answer = await promptDialog({ title: "Go to byte offset", label: "Hexadecimal offset", initial: tab.hexCursor.toString(16).toUpperCase(), accept: "Go" });
  if (answer === undefined || win.active !== tab) return;
  const offset = parseHexOffset(answer);
  if (offset === undefined) throw "Enter a hexadecimal offset.";
  const target = clampOffset(offset, tab.size);
  if (!tab.state && tab.largeTextEncoding && !tab.hex) {
    tab.hexCursor = target;
    tab.offset = target;
    renderActive();
    return;
  }
  if (shownHexTab() === tab) {
    moveCursor(tab, target);
    return;
  }
  tab.hex = true;
  tab.hexCursor = target;
  tab.offset = pageStart(target);
  renderActive();
}

/**
 * A row the hex view takes over while it is shown (its rows stand above the
 * others' by precedence); elsewhere the row's own provider answers.
 */
function inHexView(slot: string, item: (tab: Tab) => MenuItem): RowProvider {
  return () => {
    const tab = shownHexTab();
    return tab ? { ...item(tab), id: slot } : undefined;
  };
}

export function install(c: Contributions): void {
  c.add(hexView, hexTabView);
  c.add(tabRecordParts, hexRecordPart);
  c.add(unappliedEdits, (tab) => hexState(tab).pendingHexBytes === true);
  // The marked match stays shown when the file got a new stamp for the same bytes; a renamed file drops it.
  c.add(stampRenewed, (tab, from, to) => {
    const match = hexState(tab).hexMatch;
    if (match?.stamp === from) match.stamp = to;
  });
  c.add(tabRenamed, (tab) => {
    hexState(tab).hexMatch = undefined;
  });
  // The selected characters, or the bytes of the current match.
  c.add(copySource, () => {
    const tab = shownHexTab();
    return tab ? copyText(tab) : undefined;
  });
  // Go to asks for a byte offset, except in a large-text view asked without a prepared request (its line box answers).
  c.add(goToWithoutEditor, (tab, prepared) => {
    if (tab.path === null || tab.saving || (!prepared && tab.largeTextEncoding !== undefined && !tab.hex)) return undefined;
    return () => goToByteOffset(tab);
  });
  c.add(toolbarPressed, { id: "Toggle hex mode", pressed: () => inHex(win.active) });
  // While the hex view shows, these rows are its own.
  const shownRows: MenuRows[] = [
    {
      menu: "Edit",
      rows: {
        Undo: inHexView("Undo", (tab) => ({
          label: "Undo",
          enabled: () => canUndo(tab, false) && !tab.saving,
          action: () => undoByteEdit(tab, false),
        })),
        Redo: inHexView("Redo", (tab) => ({
          label: "Redo",
          enabled: () => canUndo(tab, true) && !tab.saving,
          action: () => undoByteEdit(tab, true),
        })),
      },
    },
    {
      menu: "Search",
      rows: {
        "Go to line…": inHexView("Go to line…", () => ({ label: "Go to…", action: () => goToByteOffset() })),
        // Find and Replace go to the view's own boxes, Find next and previous to its find buttons.
        Find: inHexView("Find", () => ({ label: "Find", action: () => focusFindBox(false) })),
        Replace: inHexView("Replace", () => ({ label: "Replace", action: () => focusFindBox(true) })),
        "Find next": inHexView("Find next", (tab) => ({ label: "Find next", action: () => findNext(tab, false) })),
        "Find previous": inHexView("Find previous", (tab) => ({ label: "Find previous", action: () => findNext(tab, true) })),
      },
    },
  ];
  const searchRows: MenuRows = {
    menu: "Search",
    rows: {
      "Go to byte offset…": () => ({
        label: "Go to byte offset…",
        enabled: () => !!win.active?.path && !win.active.saving,
        action: () => goToByteOffset(),
      }),
    },
  };
  const viewRows: MenuRows = {
    menu: "View",
    rows: {
      "Toggle hex mode": () => ({
        label: inHex(win.active) ? "Show as text" : "Show as hex",
        id: "Toggle hex mode",
        enabled: () => canToggle(win.active),
        action: () => toggleHexMode(),
      }),
    },
  };
  for (const rows of shownRows) c.add(menuRows, rows, Prec.high);
  c.add(menuRows, searchRows);
  c.add(menuRows, viewRows);
}
