// View options, modes, Go to, zoom and the active-file commands in the real window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync, appendFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "./harness.mjs";
import { click, keys, pageReady, press, type } from "./page.mjs";

let editor;
let scratch;
let answers;

const message = (e) => e.execute("return document.getElementById('message').textContent;");
const title = (e) => e.execute("return document.title;");

async function openFile(name, text) {
  const file = join(scratch, name);
  writeFileSync(file, text);
  appendFileSync(answers, `${file}\n`);
  await press(editor, [keys.ctrl, "o"]);
  await waitFor(async () => (await title(editor)) === `${name} — Brightquill`, `${name} to open`);
  await waitFor(() => editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), "the editor focus");
  return file;
}

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "bq-view-"));
  answers = join(scratch, "dialog-answers");
  writeFileSync(answers, "");
  editor = await startEditor({ env: { BRIGHTQUILL_DIALOG_ANSWERS: answers }, windowManager: true });
  await pageReady(editor);
});

after(async () => {
  await editor?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

test("the title-bar mode buttons switch Coding and Plain text mode", async () => {
  await openFile("modes.js", "function f() { return [1, 2]; }\n");
  const state = () => editor.execute(`const app = document.getElementById("app");
    const c = document.getElementById("coding-mode"), p = document.getElementById("plain-text");
    return { coding: [c.classList.contains("on"), c.title], plain: [p.classList.contains("on"), p.title],
      numbers: app.classList.contains("hide-line-numbers"), sidebar: app.classList.contains("hide-sidebar"),
      folds: !!document.querySelector(".editor-pane .cm-foldGutter"), coded: localStorage.getItem("brightquill-coding-mode") };`);
  await click(editor, "#plain-text");
  await waitFor(async () => (await message(editor)) === "Plain text mode is on: code extras, line numbers and the sidebar are off.", "plain");
  assert.deepEqual(await state(), {
    coding: [false, "Coding mode: turn every code feature on."],
    plain: [true, "Plain text mode is on. Click to go back to Normal."],
    numbers: true, sidebar: true, folds: false, coded: "false",
  });
  // Show line numbers refuses while Plain text mode is on.
  await editor.execute(`document.querySelector('#icon-toolbar [data-command="Line numbers"]').click();`);
  assert.equal(await message(editor), "Line numbers stay hidden while Plain text mode is on.");
  await click(editor, "#coding-mode");
  await waitFor(async () => (await message(editor)) === "Coding mode is on: every code feature is on.", "coding");
  assert.deepEqual(await state(), {
    coding: [true, "Coding mode is on. Click to go back to Normal."],
    plain: [false, "Plain text mode: turn code extras off."],
    numbers: false, sidebar: false, folds: true, coded: "true",
  });
  // Clicking the pressed button returns to Normal.
  await click(editor, "#coding-mode");
  await waitFor(async () => (await message(editor)) === "Back to Normal: each feature follows its own setting.", "normal");
  assert.equal((await state()).coding[0], false);
});

test("Ctrl+W switches word wrap for the tab", async () => {
  await openFile("wrap.txt", `${"word ".repeat(400)}\n`);
  const wraps = () => editor.execute("return document.querySelector('.editor-pane .cm-content').classList.contains('cm-lineWrapping');");
  assert.equal(await wraps(), false);
  await press(editor, [keys.ctrl, "w"]);
  await waitFor(async () => (await message(editor)) === "Word wrap on", "wrap on");
  assert.equal(await wraps(), true);
  assert.equal(await editor.execute(`return document.querySelector('#icon-toolbar [data-command="Word wrap"]').getAttribute("aria-pressed");`), "true");
  await press(editor, [keys.alt, "z"]);
  await waitFor(async () => (await message(editor)) === "Word wrap off", "wrap off");
  assert.equal(await wraps(), false);
  assert.equal(await title(editor), "wrap.txt — Brightquill");
});
