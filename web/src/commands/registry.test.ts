import { describe, expect, test } from "vitest";
import { CommandRegistry, readOverrides, type Group, type KeyDispatch } from "./registry";
import type { MenuEntry, MenuItem } from "./menuItem";

function memory(initial?: string) {
  const box = { text: initial };
  return { box, storage: { read: () => box.text, write: (t: string) => (box.text = t) } };
}

interface Fixture {
  registry: CommandRegistry;
  ran: string[];
  box: { text: string | undefined };
}

function fixture(menus: Record<string, MenuEntry[]>, stored?: string): Fixture {
  const ran: string[] = [];
  const withLog = (entries: MenuEntry[]): MenuEntry[] =>
    entries.map((e) => (e === null ? null : e.children ? { ...e, children: () => withLog(e.children!()) } : { ...e, action: () => ran.push(e.id ?? e.label) }));
  const groups: Group[] = Object.entries(menus).map(([name, entries]) => ({ name, items: () => withLog(entries) }));
  const { box, storage } = memory(stored);
  return { registry: new CommandRegistry(groups, storage), ran, box };
}

const item = (label: string, extra: Partial<MenuItem> = {}): MenuItem => ({ label, ...extra });
const run = (action: () => unknown) => action();
const key = (keyText: string, origin: KeyDispatch["origin"] = "editor", extra: Partial<KeyDispatch> = {}): KeyDispatch => ({ keyText, origin, ...extra });

describe("default keys", () => {
  test("two commands with the same default key: the later group owns it, commandFor reports the earlier", () => {
    // "Next tab" and "Alt+Down" are defaults of one command; give a second, later command the same key.
    const defaults = new Map([
      ["Go to file…", ["Ctrl+Q"]],
      ["Quick open", ["Ctrl+Q"]],
    ]);
    const ran: string[] = [];
    const groups: Group[] = [
      { name: "File", items: () => [item("Go to file…", { action: () => ran.push("file") })] },
      { name: "Search", items: () => [item("Quick open", { action: () => ran.push("search") })] },
    ];
    const registry = new CommandRegistry(groups, memory().storage, defaults);
    expect(registry.commandFor("Ctrl+Q")).toBe("Go to file…");
    registry.dispatch(key("Ctrl+Q", "other"), run);
    expect(ran).toEqual(["search"]);
  });

  test("flattening keeps leaves with their submenu, drops dividers and unconfigurable items", () => {
    const { registry } = fixture({
      File: [item("New"), null, item("Open recent", { children: () => [item("a.txt", { configurable: false }), item("Reopen closed file")] }), item("Exit", { configurable: false })],
    });
    expect(registry.commands().map((c) => [c.group, c.id, c.parent])).toEqual([
      ["File", "New", undefined],
      ["File", "Reopen closed file", "Open recent"],
    ]);
    expect(registry.keys("New")).toEqual(["Ctrl+N"]);
    expect(registry.keys("Reopen closed file")).toEqual(["Ctrl+Shift+T"]);
  });

  test("decorate joins keys with a slash and leaves unconfigurable items alone", () => {
    const { registry } = fixture({ Edit: [item("Redo")] });
    expect(registry.decorate(item("Redo")).shortcut).toBe("Ctrl+Y / Ctrl+Shift+Z");
    expect(registry.decorate(item("Exit", { configurable: false, shortcut: "Alt+F4" })).shortcut).toBe("Alt+F4");
  });
});

describe("user bindings", () => {
  const menus = () => ({ File: [item("New"), item("Go to file…"), item("Save")] });

  test("bindKey moves a key from the command that had it and keeps the others", () => {
    const { registry, box } = fixture(menus());
    registry.bindKey("Ctrl+Q", "New");
    expect(registry.keys("New")).toEqual(["Ctrl+N", "Ctrl+Q"]);
    expect(registry.keys("Go to file…")).toEqual([]);
    expect(registry.keys("Save")).toEqual(["Ctrl+S"]);
    expect(JSON.parse(box.text!)).toEqual({ "Go to file…": [], New: ["Ctrl+N", "Ctrl+Q"] });
    expect(registry.decorate(item("Go to file…")).shortcut).toBe("");
  });

  test("an override equal to the defaults is not stored", () => {
    const { registry, box } = fixture(menus());
    registry.bindKey("Ctrl+Q", "New");
    registry.unbindKey("Ctrl+Q", "New");
    expect(JSON.parse(box.text!)).toEqual({ "Go to file…": [] });
    registry.bindKey("Ctrl+Q", "Go to file…");
    expect(JSON.parse(box.text!)).toEqual({});
  });

  test("stored overrides win over defaults, and a key taken by an override leaves the default owner", () => {
    const { registry, ran } = fixture(menus(), JSON.stringify({ Save: ["ctrl+n"] }));
    expect(registry.keys("Save")).toEqual(["Ctrl+N"]);
    expect(registry.keys("New")).toEqual([]);
    registry.dispatch(key("Ctrl+N", "other"), run);
    registry.dispatch(key("Ctrl+S", "other"), run);
    expect(ran).toEqual(["Save"]);
  });

  test("an override of a command that is not in the menus does not take keys once the menus are known", () => {
    const { registry } = fixture(menus(), JSON.stringify({ "Removed tool": ["Ctrl+S"] }));
    expect(registry.keys("Save")).toEqual(["Ctrl+S"]);
  });

  test.each([
    ["not JSON", "{"],
    ["a list", "[1,2]"],
    ["a value that is not a list of texts", JSON.stringify({ Save: ["Ctrl+S", 3], New: "Ctrl+N" })],
  ])("unreadable overrides are ignored: %s", (_name, text) => {
    expect(readOverrides(text).size).toBe(0);
  });
});

describe("dispatch", () => {
  const menus = (): Record<string, MenuEntry[]> => ({
    File: [item("Save"), item("Save As…", { editorOnly: true })],
    Edit: [item("Copy", { enabled: () => false, allowDefaultWhenDisabled: true }), item("Select all", { enabled: () => false })],
    Search: [item("Quick Find")],
  });

  test.each<[string, KeyDispatch, boolean, boolean, string[]]>([
    ["a command key runs it", key("Ctrl+S", "other"), true, true, ["Save"]],
    ["an editor-only key outside the editor is left alone", key("F12", "other"), false, false, []],
    ["an editor-only key in the editor runs", key("F12"), true, true, ["Save As…"]],
    ["a disabled command that allows the default lets the key through", key("Ctrl+C"), false, false, []],
    ["a disabled command swallows its key", key("Ctrl+A"), true, true, []],
    ["an unbound editing-surface key in the editor is swallowed", key("Ctrl+D"), true, true, []],
    ["an unbound editing-surface key elsewhere is left alone", key("Ctrl+D", "other"), false, false, []],
    ["field editing keys are left to the field", key("Ctrl+A", "field"), false, false, []],
    ["while a dialog is open nothing is dispatched", key("Ctrl+S", "other", { dialogOpen: true }), false, false, []],
    ["a key an earlier listener handled is left alone", key("Ctrl+S", "other", { handledBefore: true }), false, false, []],
    ["no key text", { keyText: undefined, origin: "editor" }, false, false, []],
  ])("%s", (_name, press, handled, swallow, ran) => {
    const f = fixture(menus());
    const result = f.registry.dispatch(press, run);
    expect([result.handled, result.swallow, f.ran]).toEqual([handled, swallow, ran]);
  });

  test("Ctrl+F removed from Quick Find and bound to nothing: swallowed in the editor, left to the page elsewhere", () => {
    const f = fixture(menus());
    f.registry.unbindKey("Ctrl+F", "Quick Find");
    expect(f.registry.dispatch(key("Ctrl+F"), run)).toEqual({ handled: true, swallow: true });
    expect(f.registry.dispatch(key("Ctrl+F", "other"), run).handled).toBe(false);
  });

  test("an editing-surface key whose command is not built yet stays with the editing surface", () => {
    const f = fixture({ File: [item("Save")] });
    expect(f.registry.dispatch(key("Ctrl+F"), run).handled).toBe(false);
    expect(f.registry.dispatch(key("Ctrl+D"), run).handled).toBe(true);
  });

  test("a letter without modifiers in a field never runs a command, even when bound", () => {
    const f = fixture(menus(), JSON.stringify({ Save: ["A"] }));
    expect(f.registry.dispatch(key("A", "field"), run).handled).toBe(false);
    expect(f.ran).toEqual([]);
  });

  test("Copy's key in a text field: left to the field with a selection, dispatched with an empty one", () => {
    const enabled = { Edit: [item("Copy")] };
    const f = fixture(enabled);
    expect(f.registry.dispatch(key("Ctrl+C", "field", { emptyTextField: false }), run).handled).toBe(false);
    expect(f.registry.dispatch(key("Ctrl+C", "field", { emptyTextField: true }), run).handled).toBe(true);
    expect(f.ran).toEqual(["Copy"]);
  });

  test("a label that changes with state keeps its key through its identifier", () => {
    let on = false;
    const ran: string[] = [];
    const groups: Group[] = [
      { name: "Edit", items: () => [{ label: on ? "Insert mode" : "Overstrike mode", id: "Toggle overstrike", action: () => { ran.push("toggle"); on = !on; } }] },
    ];
    const registry = new CommandRegistry(groups, memory().storage);
    registry.dispatch(key("Insert"), run);
    registry.dispatch(key("Insert"), run);
    expect(ran).toEqual(["toggle", "toggle"]);
  });

  test("the recorder sees every invoked command except the Macro menu and the palette", () => {
    const groups: Group[] = [
      { name: "File", items: () => [item("Save", { action: () => undefined })] },
      { name: "Macro", items: () => [item("Record macro", { action: () => undefined })] },
      { name: "Help", items: () => [item("Command palette…", { action: () => undefined })] },
    ];
    const registry = new CommandRegistry(groups, memory().storage);
    const seen: string[] = [];
    registry.setRecorder((c, action) => {
      seen.push(c.id);
      return action();
    });
    for (const k of ["Ctrl+S", "Ctrl+Shift+R", "Ctrl+Shift+P"]) registry.dispatch(key(k, "other"), run);
    expect(seen).toEqual(["Save"]);
  });
});

test("byId finds a command by its identifier only, within a group when asked; find also takes a label", () => {
  const { registry } = fixture({
    Edit: [item("Make document editable", { id: "Toggle read-only" }), item("Go to…", { id: "Go to line…" })],
    Search: [item("Go to line…", { id: "Go to line…" })],
  });
  expect(registry.byId("Make document editable")).toBeUndefined();
  expect(registry.find("Make document editable")?.id).toBe("Toggle read-only");
  expect(registry.byId("Go to line…")?.group).toBe("Edit");
  expect(registry.byId("Go to line…", "Search")?.group).toBe("Search");
  expect(registry.byId("Toggle read-only", "Search")).toBeUndefined();
});
