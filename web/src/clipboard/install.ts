// Cut, Copy and Paste, the Clipboard and Numbered clipboards submenus and the
// active clipboard's indicator join the page (and with them the toolbar
// buttons and the registry's keys); the web view's own context menu runs the
// same Edit commands through the shell's event, and its paste event (the
// keyboard's or the middle button's) takes the same road as Paste.

import { EditorView, ViewPlugin } from "@codemirror/view";
import { itemEnabled } from "../commands/menuItem";
import { pageCommands } from "../commands/pageCommands";
import type { Contributions } from "../contributions";
import { editorExtensions } from "../editor/setup";
import { frameBuilt, runCommand } from "../frame/api";
import { menuRows, type RowProvider } from "../menus/model";
import { listen } from "../shell/bridge";
import { editorActive, editorEditable } from "../tabs/enabling";
import * as c from "./commands";
import { activeClipboardItems, installIndicator } from "./indicator";

export const editCommandEvent = "brightquill://edit-command";

function runEditCommand(id: unknown): void {
  if (typeof id !== "string") return;
  const command = pageCommands().byId(id);
  if (command?.action && itemEnabled(command)) void runCommand(command.action);
}

const copyEnabled = () => editorActive() || c.viewCopyText() !== undefined;

const row = (label: string, action: () => unknown, enabled: () => boolean = editorEditable): RowProvider => () => ({ label, action, enabled });

const rows: Record<string, RowProvider> = {
  Cut: row("Cut", () => c.cut()),
  Copy: () => ({ label: "Copy", enabled: copyEnabled, allowDefaultWhenDisabled: true, action: () => c.copy() }),
  Paste: row("Paste", () => c.paste()),
  "Paste and copy": row("Paste and copy", () => c.paste(undefined, true)),
  "Copy and append to clipboard": row("Copy and append to clipboard", () => c.copy(undefined, true), copyEnabled),
  "Cut and append to clipboard": row("Cut and append to clipboard", () => c.cut(undefined, true)),
  "Paste from history…": row("Paste from history…", c.pasteFromHistory),
  "*clipboards": activeClipboardItems,
  "Copy to numbered clipboard…": row("Copy to numbered clipboard…", () => c.toNumberedClipboard(false), copyEnabled),
  "Cut to numbered clipboard…": row("Cut to numbered clipboard…", () => c.toNumberedClipboard(true)),
  "Paste from numbered clipboard…": row("Paste from numbered clipboard…", c.fromNumberedClipboard),
};

/** The last press of the middle button, whose paste brings the X PRIMARY selection. */
let middlePress: { x: number; y: number; at: number } | undefined;
const middlePasteMs = 2000;
const middlePasting = () => middlePress !== undefined && Date.now() - middlePress.at < middlePasteMs;

/** The web view's paste event (the keyboard's or the context menu's): recorded in the history and inserted as Paste inserts. */
const pasteEvents = EditorView.domEventHandlers({
  mousedown(event) {
    if (event.button === 1) middlePress = { x: event.clientX, y: event.clientY, at: Date.now() };
    return false;
  },
  paste(event, view) {
    const text = event.clipboardData?.getData("text/plain") ?? "";
    if (text === "" || view.state.readOnly) return false;
    c.pasteEvent(view, text);
    return true;
  },
});

/**
 * The middle button's paste: its paste event carries the CLIPBOARD text
 * rather than PRIMARY's, so it is kept from the editor and left to go on;
 * the input that follows holds PRIMARY's text, which goes in at the pointer
 * (or into a rectangle) the way Paste puts text in.
 */
const middlePaste = ViewPlugin.fromClass(
  class {
    private readonly skip = (event: Event) => {
      if (middlePasting()) event.stopPropagation();
    };
    constructor(private readonly view: EditorView) {
      view.dom.addEventListener("paste", this.skip, true);
    }
    destroy(): void {
      this.view.dom.removeEventListener("paste", this.skip, true);
    }
  },
  {
    eventHandlers: {
      beforeinput(event, view) {
        if (event.inputType !== "insertFromPaste" || !middlePasting()) return false;
        const press = middlePress!;
        middlePress = undefined;
        const text = event.dataTransfer?.getData("text/plain") ?? "";
        if (text === "" || view.state.readOnly) return true;
        if (!c.ownSelection(view)) {
          const pos = view.posAtCoords({ x: press.x, y: press.y });
          if (pos !== null) view.dispatch({ selection: { anchor: pos } });
        }
        c.pasteEvent(view, text);
        return true;
      },
    },
  },
);

export function install(contributions: Contributions): void {
  contributions.add(menuRows, { menu: "Edit", rows });
  contributions.add(editorExtensions, [pasteEvents, middlePaste]);
  contributions.add(frameBuilt, (app) => {
    installIndicator(app);
    listen<unknown>(editCommandEvent, runEditCommand);
  });
}
