import { beforeAll, expect, test } from "vitest";
import { pinCollationLocale } from "../text/collation";
import type { Command } from "./menuItem";
import { keyOrigin } from "./routing";
import { rowMatches, shortcutRows } from "./shortcutEditor";

beforeAll(() => pinCollationLocale("en-US"));

const command = (group: string, label: string): Command => ({ group, label, id: label });

test("rows: groups in registry order, then labels without marks, case and accents ignored, numbers by value", () => {
  const rows = shortcutRows([
    command("Help", "Command palette…"),
    command("Settings", "✓ Wrap editor searches"),
    command("Window", "Tab 10"),
    command("Window", "Tab 9"),
    command("Settings", " ask before quitting"),
    command("Settings", "● Élan"),
    command("File", "Save"),
    command("Menu access", "File menu"),
  ]);
  expect(rows.map((r) => `${r.group}:${r.label}`)).toEqual([
    "File:Save",
    "Window:Tab 9",
    "Window:Tab 10",
    "Settings: ask before quitting",
    "Settings:● Élan",
    "Settings:✓ Wrap editor searches",
    "Help:Command palette…",
    "Menu access:File menu",
  ]);
});

test("the filter looks at group, label and keys together", () => {
  const save = command("File", "Save");
  expect(["file save", "CTRL+S", "save ctrl", "edit"].map((f) => rowMatches(save, ["Ctrl+S"], f))).toEqual([true, true, true, false]);
});

test("where a key went", () => {
  document.body.innerHTML = `<div class="cm-editor"><div class="cm-content" contenteditable="true"><span id="in-editor">x</span></div></div>
    <input id="field" value="abc"><select id="choice"></select><div id="plain"></div>`;
  const field = document.getElementById("field") as HTMLInputElement;
  field.setSelectionRange(1, 1);
  expect(keyOrigin(document.getElementById("in-editor"))).toEqual({ origin: "editor", emptyTextField: false });
  expect(keyOrigin(field)).toEqual({ origin: "field", emptyTextField: true });
  field.setSelectionRange(0, 2);
  expect(keyOrigin(field)).toEqual({ origin: "field", emptyTextField: false });
  expect(keyOrigin(document.getElementById("choice")).origin).toBe("field");
  expect(keyOrigin(document.getElementById("plain")).origin).toBe("other");
});
