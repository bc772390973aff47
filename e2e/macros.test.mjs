// Macros in the real window: recording typing, keys and a command that
// answers a prompt from the Macro menu, then playing it into another tab
// without the prompt, undone by one Ctrl+Z.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startEditor, waitFor } from "./harness.mjs";
import * as page from "./page.mjs";

const { keys, pageReady } = page;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const type = (text) => page.type(editor, text);
const press = (...sequence) => page.press(editor, ...sequence);

let editor;
let folder;

before(async () => {
  editor = await startEditor();
  folder = join(editor.home, "docs");
  mkdirSync(folder);
  await pageReady(editor);
});

after(async () => {
  await editor?.stop();
});

const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const text = () => inPage(`async (frame) => frame.tabs.tabQueries.active().state.doc.toString()`);
const editorFocused = () => editor.execute("return document.activeElement?.closest('#surface .cm-content') !== null;");
const focusEditor = () => editor.execute(`document.querySelector("#surface .cm-content").focus();`);

async function macroMenu(label) {
  await press([keys.alt, "o"]);
  await waitFor(
    () => editor.execute(`return [...document.querySelectorAll(".menu-bar-popup .menu-item .menu-label")].some((l) => l.textContent === arguments[0]);`, label),
    `the Macro menu row ${label}`,
  );
  await editor.execute(
    `[...document.querySelectorAll(".menu-bar-popup .menu-item")].find((i) => i.querySelector(".menu-label").textContent === arguments[0]).click();`,
    label,
  );
}

async function runFromPalette(label) {
  await press([keys.ctrl, keys.shift, "p"]);
  await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the palette");
  await type(label.replace("…", ""));
  await waitFor(
    () => editor.execute(`return [...document.querySelectorAll(".picker-option .picker-label")].some((l) => l.textContent === arguments[0]);`, label),
    `the command ${label}`,
  );
  await editor.execute(
    `[...document.querySelectorAll(".picker-option")].find((o) => o.querySelector(".picker-label").textContent === arguments[0]).click();`,
    label,
  );
}

test("a recording of typing, End, Shift+Down and a prompted command plays into another tab as one undo step", async () => {
  const start = "one\ntwo\nthree\n";
  await page.openFiles(editor, folder, { "target.txt": start, "source.txt": start });
  await focusEditor();
  await macroMenu("Start recording");
  await waitFor(async () => (await message()) === "Recording macro…", "the recording to start");
  assert.equal(await editor.execute(`return document.getElementById("macro-recording").hidden;`), false);
  await waitFor(editorFocused, "the editor focus");

  await type("X");
  await press(keys.end);
  await type(";");
  await press([keys.shift, keys.down]);
  await type("Q");
  await runFromPalette("Editor font size…");
  await waitFor(() => editor.execute(`return document.querySelector("dialog[open] input")?.closest("dialog")?.textContent.includes("Size in pixels") === true;`), "the font size prompt");
  await editor.execute(`const input = document.querySelector("dialog[open] input"); input.value = "";`);
  await type("20");
  await press(keys.enter);
  await waitFor(() => editor.execute(`return document.querySelector("dialog[open]") === null;`), "the prompt to close");
  if (!(await editorFocused())) await focusEditor();
  await type("!");
  assert.equal(await text(), "Xone;Q!\nthree\n");

  await press([keys.ctrl, keys.shift, "r"]);
  await waitFor(async () => (await message()) === "Macro saved.", "the recording to stop");
  assert.equal(await editor.execute(`return document.getElementById("macro-recording").hidden;`), true);
  const steps = await inPage(`async (frame) => JSON.parse(frame.settings().text("macro-v1"))`);
  assert.deepEqual(steps, [
    { kind: "text", text: "X" },
    { kind: "key", key: "End" },
    { kind: "text", text: ";" },
    { kind: "key", key: "Shift+Down" },
    { kind: "text", text: "Q" },
    { kind: "command", id: "Editor font size…", answers: ["20"] },
    { kind: "text", text: "!" },
  ]);

  // Back to the first font size, so the playback's answer shows.
  await inPage(`async (frame, path) => {
    frame.settings().remove("zoom");
    window.__bqDialogs = 0;
    new MutationObserver(() => { if (document.querySelector("dialog[open]")) window.__bqDialogs++; })
      .observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["open"] });
    await frame.tabs.openPath(path);
  }`, join(folder, "target.txt"));
  await waitFor(async () => (await text()) === start, "the target tab");
  await focusEditor();
  await press([keys.ctrl, "m"]);
  await waitFor(async () => (await message()) === "Macro played once.", "the playback");
  assert.equal(await text(), "Xone;Q!\nthree\n");
  assert.equal(await editor.execute("return window.__bqDialogs;"), 0);
  assert.equal(await inPage(`async (frame) => frame.settings().text("zoom")`), "20");
  await waitFor(editorFocused, "the editor focus after playing");
  await press([keys.ctrl, "z"]);
  assert.equal(await text(), start);
});
