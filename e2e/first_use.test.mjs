// Areas the first window does not show load on first use: their key, their
// menu row, the palette and a macro work as the very first action after a
// start, and the area's module is fetched only then.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "./harness.mjs";
import { keys, pageReady, press, type } from "./page.mjs";

const scratch = mkdtempSync(join(tmpdir(), "bq-first-use-"));
after(() => rmSync(scratch, { recursive: true, force: true }));

/** A fresh start with one file of three lines open and its editor focused. */
async function started(name) {
  const file = join(scratch, name);
  writeFileSync(file, "alpha\nbeta\ngamma\n");
  const editor = await startEditor({ args: [file] });
  await pageReady(editor);
  await waitFor(() => editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), "the focused editor");
  return editor;
}

const text = (e) => e.execute(`return [...document.querySelectorAll("#surface .cm-line")].map((l) => l.textContent).join("\\n");`);

/** Whether areas still wait for their first use (read without loading them, as the frame helpers do). */
const areasWaiting = (e) =>
  e.executeAsync(`const done = arguments[0]; import("/assets/frame.js").then((frame) => done(frame.areasWaiting()));`);

test("a key of an area not loaded yet runs its command as the first action", async () => {
  const editor = await started("key.txt");
  try {
    assert.equal(await areasWaiting(editor), true);
    // Ctrl+E is Edit › Delete line, from the text tools.
    await press(editor, [keys.ctrl, "e"]);
    await waitFor(async () => (await text(editor)) === "beta\ngamma\n", "the first line to go");
    assert.equal(await areasWaiting(editor), false);
    await press(editor, [keys.ctrl, "e"]);
    await waitFor(async () => (await text(editor)) === "gamma\n", "the second line to go");
  } finally {
    await editor.stop();
  }
});

test("a menu row of an area not loaded yet is listed and runs as the first action", async () => {
  const editor = await started("menu.txt");
  try {
    // Help's last row, About Brightquill, belongs to a later area.
    await press(editor, [keys.alt, "h"], keys.up);
    const focused = await editor.execute("return document.activeElement.querySelector('.menu-label')?.textContent;");
    assert.equal(focused, "About Brightquill");
    await press(editor, keys.enter);
    await waitFor(() => editor.execute("return [...document.querySelectorAll('dialog')].some((d) => d.open && /Brightquill/.test(d.textContent));"), "the About dialog");
  } finally {
    await editor.stop();
  }
});

test("the palette lists and runs a command of an area not loaded yet as the first action", async () => {
  const editor = await started("palette.txt");
  try {
    await press(editor, [keys.ctrl, keys.shift, "p"]);
    await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the palette");
    await type(editor, "delete line");
    const shown = await editor.execute(`return [...document.querySelectorAll(".picker-option")].map((o) => o.querySelector(".picker-label").textContent);`);
    assert.ok(shown.includes("Delete line"), shown.join(", "));
    await waitFor(async () => {
      const selected = await editor.execute(`return document.querySelector('.picker-option[aria-selected="true"] .picker-label')?.textContent;`);
      if (selected === "Delete line") return true;
      await press(editor, keys.down);
      return false;
    }, "Delete line chosen");
    await press(editor, keys.enter);
    await waitFor(async () => (await text(editor)) === "beta\ngamma\n", "the first line to go");
  } finally {
    await editor.stop();
  }
});

test("a macro recorded over the first use of an area plays that command again", async () => {
  const editor = await started("macro.txt");
  try {
    await press(editor, [keys.ctrl, keys.shift, "r"]);
    await press(editor, [keys.ctrl, "e"]);
    await waitFor(async () => (await text(editor)) === "beta\ngamma\n", "the recorded delete");
    await press(editor, [keys.ctrl, keys.shift, "r"]);
    await press(editor, [keys.ctrl, "m"]);
    await waitFor(async () => (await text(editor)) === "gamma\n", "the played delete");
  } finally {
    await editor.stop();
  }
});
