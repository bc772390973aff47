import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { undo } from "@codemirror/commands";
import { installMessageLine } from "../frame/messageLine";
import { buildFrame } from "../frame/template";
import { settings } from "../settings/store";
import { autoSaveBackups, saveTab } from "../saving/save";
import { autoSaveIntervalPrompt, runAutoSave } from "../saving/autoSave";
import { setSplitLayout } from "./operations";
import {
  closeTab,
  closeTabSet,
  openFailureText,
  convertLineEndings,
  goToPosition,
  navigate,
  newDocument,
  openDocument,
  reloadTab,
  reopenClosed,
  setCloseTabs,
  setSaveEncoding,
} from "./lifecycle";
import { isModified } from "./tab";
import { win } from "./window";

// The page's shell answered by a small in-memory file system: the backend
// cannot run inside the unit tests (the end-to-end suite uses the real one).
interface StoredFile {
  text: string | null;
  version: number;
}
let files: Map<string, StoredFile>;
let calls: Array<{ command: string; args: Record<string, unknown> }>;
let saveDialogAnswers: Array<string | null>;
let saveFailure: string | undefined;

function opened(path: string, file: StoredFile) {
  return {
    path,
    size: file.text?.length ?? 8,
    text: file.text,
    encoding: file.text === null ? null : "utf8",
    largeTextEncoding: null,
    contentHash: `hash-${file.version}`,
    stamp: `stamp-${file.version}`,
    readOnly: false,
  };
}

async function shellCall(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  calls.push({ command, args });
  const path = args.path as string;
  switch (command) {
    case "open_file": {
      const file = files.get(path);
      if (!file) throw "No such file or directory (os error 2)";
      return opened(path, file);
    }
    case "save_file": {
      if (saveFailure) throw saveFailure;
      const file = files.get(path);
      if (args.expected != null && (!file || `stamp-${file.version}` !== args.expected)) {
        throw "File changed on disk. Use Save As to keep your edits.";
      }
      const next = { text: args.text as string, version: (file?.version ?? 0) + 1 };
      files.set(path, next);
      return { stamp: `stamp-${next.version}`, size: next.text!.length, contentHash: `hash-${next.version}` };
    }
    case "resolve_save_destination":
      return path;
    case "dialog.save":
      return saveDialogAnswers.shift() ?? null;
    default:
      return null;
  }
}

const saves = () => calls.filter((c) => c.command === "save_file").map((c) => c.args);
const shownDialog = () => vi.waitFor(() => {
  const dialog = document.querySelector("dialog");
  if (!dialog) throw new Error("no dialog yet");
  return dialog;
});
async function answer(label: string): Promise<string> {
  const dialog = await shownDialog();
  const text = dialog.querySelector(".dialog-text")?.textContent ?? "";
  [...dialog.querySelectorAll("button")].find((b) => b.textContent === label)!.click();
  return text;
}

function type(text: string, at?: number): void {
  const view = win.panes[win.focusedPane]!;
  const from = at ?? view.state.selection.main.head;
  view.dispatch({ changes: { from, insert: text }, selection: { anchor: from + text.length }, userEvent: "input.type" });
}

const realFocus = HTMLElement.prototype.focus;
const message = () => document.getElementById("message")!.textContent;

beforeEach(() => {
  files = new Map();
  calls = [];
  saveDialogAnswers = [];
  saveFailure = undefined;
  window.__BRIGHTQUILL__ = { invoke: shellCall, listen: () => () => undefined };
  const app = document.createElement("div");
  app.id = "app";
  document.body.replaceChildren(app);
  buildFrame(app);
  installMessageLine(document.getElementById("message")!);
  // happy-dom reports selection changes synchronously, inside the editor's own
  // update; the panes are kept unfocused so the editor never moves the DOM selection.
  HTMLElement.prototype.focus = function (this: HTMLElement, options?: FocusOptions) {
    if (!this.classList.contains("cm-content")) realFocus.call(this, options);
  };
});

afterEach(() => {
  HTMLElement.prototype.focus = realFocus;
  for (const pane of win.panes) pane.destroy();
  Object.assign(win, { tabs: [], active: null, shown: null, mru: [], closed: [], history: [], historyAt: -1, panes: [], focusedPane: 0, layout: "single" });
  win.closing.clear();
  autoSaveBackups.clear();
  for (const name of ["trim-on-save", "save-backup", "auto-save-minutes"]) settings().remove(name);
  delete window.__BRIGHTQUILL__;
  document.body.replaceChildren();
});

describe("opening and closing", () => {
  it("activates a tab that already has the path and opens nothing", async () => {
    files.set("/d/a.txt", { text: "a\n", version: 1 });
    files.set("/d/b.txt", { text: "b\n", version: 1 });
    const a = await openDocument("/d/a.txt");
    await openDocument("/d/b.txt");
    const opens = calls.filter((c) => c.command === "open_file").length;
    expect(await openDocument("/d/a.txt")).toBe(a);
    expect(win.active).toBe(a);
    expect(calls.filter((c) => c.command === "open_file")).toHaveLength(opens);
    expect(win.tabs).toHaveLength(2);
  });

  it("explains a long path that was not found, and passes every other failure on", () => {
    const long = "/d/" + "x".repeat(260) + "/end-of-the-name.txt";
    expect(openFailureText(long, "No such file or directory (os error 2)")).toBe(
      `The Open dialog may have cut this long path, so the file wasn't found. Drag it in from the file manager instead. (…${long.slice(-40)})`,
    );
    expect(openFailureText(long, "Permission denied (os error 13)")).toBe("Permission denied (os error 13)");
    expect(openFailureText("/d/short.txt", "No such file or directory (os error 2)")).toBe("No such file or directory (os error 2)");
  });

  it("Close All with two modified tabs asks once and puts the first tab on top of the recently closed list", async () => {
    for (const name of ["a", "b", "c"]) files.set(`/d/${name}.txt`, { text: `${name}\n`, version: 1 });
    const a = await openDocument("/d/a.txt");
    type("x");
    await openDocument("/d/b.txt");
    type("y");
    await openDocument("/d/c.txt");
    const closing = closeTabSet(setCloseTabs("all"));
    expect(await answer("Yes")).toBe("Discard unsaved changes in 2 document(s)?");
    expect(await closing).toBe(true);
    expect(document.querySelector("dialog")).toBeNull();
    expect(win.tabs).toEqual([]);
    expect(win.closed.map((e) => e.path)).toEqual(["/d/a.txt", "/d/b.txt", "/d/c.txt"]);
    expect(a.state!.doc.toString()).toBe("xa\n");
  });

  it("keeps a tab whose document changed while the close question was open", async () => {
    files.set("/d/a.txt", { text: "a\n", version: 1 });
    const tab = await openDocument("/d/a.txt");
    type("x");
    const closing = closeTab(tab);
    await shownDialog();
    type("y");
    await answer("Discard");
    expect(await closing).toBe(false);
    expect(message()).toBe("The document changed while confirming close. Your edits are still open.");
    expect(win.tabs).toEqual([tab]);
  });

  it("refuses to close a tab that is saving", async () => {
    const tab = newDocument();
    tab.saving = true;
    expect(await closeTab(tab)).toBe(false);
    expect(message()).toBe("Untitled 1 is still saving. Close again when the save finishes.");
    expect(await closeTabSet([tab, newDocument()])).toBe(false);
    expect(message()).toBe("Untitled 1 is still saving. Close again when the save finishes.");
  });

  it("reopens a closed hex tab in hex at its old position and index", async () => {
    files.set("/d/a.txt", { text: "a\n", version: 1 });
    files.set("/d/b.bin", { text: null, version: 1 });
    files.set("/d/c.txt", { text: "c\n", version: 1 });
    await openDocument("/d/a.txt");
    const hex = await openDocument("/d/b.bin", { caret: 5 });
    await openDocument("/d/c.txt");
    expect(hex.hex).toBe(true);
    expect(await closeTab(hex)).toBe(true);
    const again = await reopenClosed();
    expect(again!.hex).toBe(true);
    expect(again!.hexCursor).toBe(5);
    expect(win.tabs.map((t) => t.name)).toEqual(["a.txt", "b.bin", "c.txt"]);
    expect(win.active).toBe(again);
  });
});

describe("reload and per-tab commands", () => {
  it("reopening a file that is not text in a named encoding fails with the label", async () => {
    files.set("/d/a.txt", { text: "a\n", version: 1 });
    const tab = await openDocument("/d/a.txt");
    files.set("/d/a.txt", { text: null, version: 2 });
    await expect(reloadTab(tab, "shift-jis")).rejects.toBe("This file cannot be opened as Japanese (Shift-JIS) text.");
    expect(calls.filter((c) => c.command === "open_file").at(-1)!.args).toEqual({ path: "/d/a.txt", encoding: "shift-jis" });
    expect(tab.saving).toBe(false);
    expect(tab.state!.doc.toString()).toBe("a\n");
  });

  it("a reload in the current encoding names only encodings detection cannot find", async () => {
    files.set("/d/a.txt", { text: "a", version: 1 });
    const tab = await openDocument("/d/a.txt");
    const lastOpen = () => calls.filter((c) => c.command === "open_file").at(-1)!.args;
    for (const [clean, sent] of [["utf16-le", undefined], ["shift-jis", "shift-jis"], ["utf8", undefined]] as const) {
      tab.cleanEncoding = clean;
      tab.encoding = clean;
      expect(await reloadTab(tab, "current")).toBe("reloaded");
      expect(lastOpen().encoding).toBe(sent);
    }
    expect(message()).toBe("Reloaded a.txt");
  });

  it("a save encoding or a converted mixed text makes the tab modified without a change of text", async () => {
    files.set("/d/m.txt", { text: "a\r\nb\nc", version: 1 });
    const tab = await openDocument("/d/m.txt");
    expect(tab.mixedEol).toBe(true);
    convertLineEndings("\n");
    expect(tab.mixedEol).toBe(false);
    expect(isModified(tab)).toBe(true);

    files.set("/d/u.txt", { text: "u", version: 1 });
    const other = await openDocument("/d/u.txt");
    setSaveEncoding("utf16-le");
    expect(isModified(other)).toBe(true);
    setSaveEncoding("utf8");
    expect(isModified(other)).toBe(false);
  });
});

describe("navigation and panes", () => {
  it("Back after jumps in two tabs returns to the first tab at its old caret, and stops at the oldest entry", async () => {
    files.set("/d/a.txt", { text: "0123456789\n".repeat(5), version: 1 });
    files.set("/d/b.txt", { text: "b".repeat(40), version: 1 });
    const a = await openDocument("/d/a.txt");
    goToPosition(3);
    goToPosition(30);
    const b = await openDocument("/d/b.txt");
    goToPosition(20);
    navigate(false);
    expect(win.active).toBe(b);
    expect(b.state!.selection.main.head).toBe(0);
    navigate(false);
    expect(win.active).toBe(a);
    expect(a.state!.selection.main.head).toBe(30);
    navigate(false);
    navigate(false);
    expect(a.state!.selection.main.head).toBe(0);
    navigate(false);
    expect(message()).toBe("No earlier navigation location.");
    navigate(true);
    expect(a.state!.selection.main.head).toBe(3);
  });

  it("a split layout copies every edit to the other pane without adding to its undo history", async () => {
    files.set("/d/a.txt", { text: "abc", version: 1 });
    const tab = await openDocument("/d/a.txt");
    await setSplitLayout("vertical");
    expect(win.panes).toHaveLength(2);
    type("X", 0);
    expect(win.panes[1]!.state.doc.toString()).toBe("Xabc");
    expect(undo(win.panes[1]!)).toBe(false);
    expect(tab.state!.doc.toString()).toBe("Xabc");
    await setSplitLayout("single");
    expect(win.panes).toHaveLength(1);
    expect(win.panes[0]!.state.doc.toString()).toBe("Xabc");
  });
});

describe("saving", () => {
  it("trims trailing spaces in the file and in the editor as one undoable edit", async () => {
    settings().setFlag("trim-on-save", true);
    files.set("/d/t.txt", { text: "a  \nb\t\n", version: 1 });
    const tab = await openDocument("/d/t.txt");
    expect(await saveTab(tab)).toBe(true);
    expect(files.get("/d/t.txt")!.text).toBe("a\nb\n");
    expect(tab.state!.doc.toString()).toBe("a\nb\n");
    expect(isModified(tab)).toBe(false);
    const view = win.panes[0]!;
    undo(view);
    expect(view.state.doc.toString()).toBe("a  \nb\t\n");
  });

  it("a named tab without edits and without trailing spaces writes nothing", async () => {
    settings().setFlag("trim-on-save", true);
    files.set("/d/t.txt", { text: "clean\n", version: 1 });
    const tab = await openDocument("/d/t.txt");
    expect(await saveTab(tab)).toBeUndefined();
    expect(saves()).toEqual([]);
  });

  it("Save As onto the path of another open tab is refused and writes nothing", async () => {
    files.set("/d/a.txt", { text: "a", version: 1 });
    await openDocument("/d/a.txt");
    const untitled = newDocument();
    type("new");
    saveDialogAnswers.push("/d//a.txt");
    await expect(saveTab(untitled, { saveAs: true })).rejects.toBe("That file is already open in another tab.");
    expect(saves()).toEqual([]);
    expect(untitled.saving).toBe(false);
  });

  it("a failed save keeps the tab modified with its text", async () => {
    files.set("/d/a.txt", { text: "a", version: 1 });
    const tab = await openDocument("/d/a.txt");
    type("b");
    saveFailure = "Permission denied (os error 13)";
    await expect(saveTab(tab)).rejects.toBe("Permission denied (os error 13)");
    expect(isModified(tab)).toBe(true);
    expect(tab.state!.doc.toString()).toBe("ba");
    expect(tab.saving).toBe(false);
  });

  it("Overwrite after a conflict saves without an expected stamp or hash", async () => {
    files.set("/d/a.txt", { text: "a", version: 1 });
    const tab = await openDocument("/d/a.txt");
    type("b");
    files.set("/d/a.txt", { text: "outside", version: 2 });
    const saving = saveTab(tab);
    await answer("Overwrite");
    expect(await saving).toBe(true);
    expect(saves().map((s) => [s.expected, s.expectedHash])).toEqual([
      ["stamp-1", "hash-1"],
      [null, undefined],
    ]);
    expect(files.get("/d/a.txt")!.text).toBe("ba");
    expect(isModified(tab)).toBe(false);
    expect(tab.stamp).toBe("stamp-3");
  });

  it("a vanished file is written again with recreate after the question", async () => {
    files.set("/d/gone.txt", { text: "a", version: 1 });
    const tab = await openDocument("/d/gone.txt");
    type("b");
    saveFailure = "The file no longer exists on disk.";
    const saving = saveTab(tab);
    await shownDialog();
    saveFailure = undefined;
    expect(await answer("Yes")).toBe("gone.txt no longer exists on disk. Save it there again?");
    expect(await saving).toBe(true);
    expect(saves().at(-1)).toMatchObject({ path: "/d/gone.txt", text: "ba", expected: null, recreate: true });
  });

  it("auto-save skips untitled and mixed tabs and backs up a path only once", async () => {
    settings().setNumber("auto-save-minutes", 5);
    settings().setChoice("save-backup", "append");
    files.set("/d/a.txt", { text: "a", version: 1 });
    files.set("/d/m.txt", { text: "1\r\n2\n", version: 1 });
    const named = await openDocument("/d/a.txt");
    type("1");
    await openDocument("/d/m.txt");
    type("x");
    newDocument();
    type("draft");
    await runAutoSave();
    expect(saves().map((s) => [s.path, s.backup])).toEqual([["/d/a.txt", "append"]]);
    expect(message()).toBe("Auto-saved 1 file(s).");

    named.state = named.state!.update({ changes: { from: 0, insert: "2" } }).state;
    await runAutoSave();
    expect(saves().at(-1)).toMatchObject({ path: "/d/a.txt", text: "21a" });
    expect(saves().at(-1)!.backup).toBeUndefined();

    named.state = named.state!.update({ changes: { from: 0, insert: "3" } }).state;
    await saveTab(named);
    expect(saves().at(-1)!.backup).toBe("append");
  });

  it.each(["1441", "5.5", "-1", "x"])("refuses the auto-save interval %j", async (entry) => {
    const asking = autoSaveIntervalPrompt();
    const input = (await shownDialog()).querySelector("input")!;
    input.value = entry;
    await answer("Apply");
    await expect(asking).rejects.toBe("Enter a whole number from 0 to 1440.");
  });
});
