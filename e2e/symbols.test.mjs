// Document symbols in the real window: Go to symbol (F8) through the symbol
// worker, built-in patterns and stored rules, and Copy document symbols.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { chooseMenu, keys, openFiles, press, runFromPalette, type, withFrame } from "./page.mjs";


const message = () => editor.execute("return document.getElementById('message').textContent;");
const status = () => editor.execute("return document.getElementById('cursor').textContent;");
const options = () =>
  editor.execute(`return [...document.querySelectorAll("dialog.list-picker .picker-option")].map((o) => o.textContent);`);

async function pickerOpen(title) {
  await waitFor(
    () => editor.execute("return document.querySelector('dialog.list-picker')?.open === true && document.querySelector('dialog.list-picker h2')?.textContent === arguments[0];", title),
    `the ${title} picker`,
  );
}

const { editor, scratch, answers } = useEditor({ answers: true, scratch: "bq-symbols-" });

test("F8 lists the document's symbols and moves the caret to the chosen one", async () => {
  await openFiles(editor, scratch, { "shapes.ts": "export class Shape {}\n\nconst area = (s) => 0;\n\nfunction draw() {}\n" });
  await press(editor, "\uE038"); // F8
  await pickerOpen("Go to symbol");
  assert.deepEqual(await options(), ["ShapeLine 1", "areaLine 3", "drawLine 5"]);
  await editor.execute(`[...document.querySelectorAll(".picker-option")].find((o) => o.textContent.startsWith("draw")).click();`);
  await waitFor(async () => (await status()).startsWith("Ln 5, Col 1"), "the caret on draw");

  await openFiles(editor, scratch, { "plain.txt": "nothing to list here\n" });
  await press(editor, "\uE038");
  await waitFor(async () => (await message()) === "No symbols found in this document.", "the no-symbols message");
});

test("stored rules replace the built-in patterns for their extension; the list copies", async () => {
  const rules = [{ extension: "py", group: "Functions", pattern: String.raw`^\s*def\s+(\w+)` }];
  await withFrame(editor, `async (frame, rules) => { frame.settings().setText("symbol-rules", rules); }`, JSON.stringify(rules));
  await openFiles(editor, scratch, { "tool.py": "class Tool:\n    def run(self):\n        pass\n\ndef main():\n    pass\n" });
  await press(editor, "\uE038");
  await pickerOpen("Go to symbol");
  assert.deepEqual(await options(), ["runFunctions · Line 2", "mainFunctions · Line 5"]);
  await press(editor, keys.escape);
  await runFromPalette(editor, "Copy document symbols");
  await waitFor(async () => (await message()) === "Copied 2 symbols.", "the copy message");
});

test("Configure symbol groups imports a word file's function list into the draft, and Apply makes it the rules", async () => {
  const wordFile = join(scratch, "lang.uew");
  writeFileSync(wordFile, ['/L14"Lua" Line Comment = --', "/Regexp Type = Perl", '/TGBegin "Functions"', '/TGFindStr = "^\\s*function\\s+([\\w.:]+)"', "/TGEnd"].join("\r\n"));
  await openFiles(editor, scratch, { "game.lua": "local x = 1\nfunction update(dt)\nend\n" });
  await runFromPalette(editor, "Configure symbol groups…");
  await waitFor(() => editor.execute("return document.querySelector('dialog.symbol-rules-dialog')?.open === true;"), "the dialog");
  assert.equal(await editor.execute("return document.getElementById('symbol-rules-extension').value;"), "lua");
  writeFileSync(answers, `${wordFile}\n`);
  await editor.execute(`[...document.querySelectorAll("dialog.symbol-rules-dialog button")].find((b) => b.textContent === "Import wordfile…").click();`);
  await waitFor(
    async () => /^Added 1 rule to the draft\. Choose Apply to save\./.test(await editor.execute("return document.querySelector('.symbol-rules-status').textContent;")),
    "the import status",
  );
  const draft = JSON.parse(await editor.execute("return document.getElementById('symbol-rules-text').value;"));
  assert.equal(draft.length, 2);
  assert.deepEqual(draft[1], { extension: "lua", group: "Functions", pattern: "^\\s*function\\s+([\\w.:]+)" });
  await editor.execute(`[...document.querySelectorAll("dialog.symbol-rules-dialog button")].find((b) => b.textContent === "Apply").click();`);
  await waitFor(() => editor.execute("return !document.querySelector('dialog.symbol-rules-dialog');"), "the dialog to close");
  await editor.execute(`document.querySelector(".editor-pane .cm-content").focus();`);
  await press(editor, "\uE038");
  await pickerOpen("Go to symbol");
  assert.deepEqual(await options(), ["updateFunctions · Line 2"]);
  await press(editor, keys.escape);
});


test("the word-file import reports each warning on a line of its own, with its line number", async () => {
  const wordFile = join(scratch, "warned.uew");
  writeFileSync(
    wordFile,
    ["/Regexp Type = Perl", '/TGFindStr = "^x(y)"', '/TGBegin "Functions"', '/TGFindStr = "^\\s*function\\s+(\\w+)"', "/TGEnd", '/TGBegin "Open"'].join("\n"),
  );
  await openFiles(editor, scratch, { "warned.lua": "function a()\nend\n" });
  await chooseMenu(editor, "View", "Panels", "Configure symbol groups…");
  await waitFor(() => editor.execute("return document.querySelector('dialog.symbol-rules-dialog')?.open === true;"), "the dialog");
  writeFileSync(answers, `${wordFile}\n`);
  await editor.execute(`[...document.querySelectorAll("dialog.symbol-rules-dialog button")].find((b) => b.textContent === "Import wordfile…").click();`);
  const shown = () => editor.execute("return document.querySelector('.symbol-rules-status').innerText;");
  await waitFor(async () => (await shown()).startsWith("Added 1 rule"), "the import report");
  assert.deepEqual((await shown()).trimEnd().split("\n"), [
    "Added 1 rule to the draft. Choose Apply to save.",
    "Line 2 · TGFindStr is outside a group.",
    "Line 6 · Group is missing TGEnd.",
    "Line 1 · Brightquill matches symbols with JavaScript regular expressions; the other editor's case-insensitive matching and comment stripping are not imported.",
  ]);
  await editor.execute(`[...document.querySelectorAll("dialog.symbol-rules-dialog button")].find((b) => b.textContent === "Cancel").click();`);
  await waitFor(() => editor.execute("return !document.querySelector('dialog.symbol-rules-dialog');"), "the dialog to close");
});

test("the symbol panel lists the document's symbols as a tree, filters, marks the caret's symbol and jumps", async () => {
  const rules = [
    {
      extension: "js",
      group: "Functions",
      pattern: String.raw`function\s+(\w+)`,
      subgroups: [{ group: "Parameters", open: String.raw`\(`, close: String.raw`\)`, pattern: String.raw`(\w+)` }],
    },
  ];
  await withFrame(editor, `async (frame, rules) => { frame.settings().setText("symbol-rules", rules); }`, JSON.stringify(rules));
  await openFiles(editor, scratch, { "app.js": "function start(config, init) {\n}\n\nfunction stop() {\n}\n" });
  await runFromPalette(editor, "Show document symbols");
  const panel = () =>
    editor.execute(`const s = document.getElementById("symbol-panel");
      return { hidden: s.hidden, status: s.querySelector(".symbol-status").textContent,
        rows: [...s.querySelectorAll(".symbol-row")].map((r) => (r.classList.contains("symbol-current") ? "*" : "") + r.querySelector(".symbol-name").textContent) };`);
  await waitFor(async () => (await panel()).rows.length === 4, "the symbols");
  assert.deepEqual(await panel(), { hidden: false, status: "", rows: ["*start", "config", "init", "stop"] });
  assert.equal(await editor.execute("return document.activeElement?.getAttribute('placeholder');"), "Filter symbols");

  await type(editor, "init");
  await waitFor(async () => (await panel()).rows.join() === "*start,init", "the filtered tree");
  await editor.execute(`const f = document.querySelector("#symbol-panel input[type=search]"); f.value = "zzz"; f.dispatchEvent(new Event("input"));`);
  await waitFor(async () => (await panel()).status === "No matching symbols.", "nothing matching");
  await editor.execute(`const f = document.querySelector("#symbol-panel input[type=search]"); f.value = ""; f.dispatchEvent(new Event("input"));`);
  await editor.execute(`[...document.querySelectorAll("#symbol-panel .symbol-row")].find((r) => r.textContent.startsWith("stop")).click();`);
  await waitFor(async () => (await status()).startsWith("Ln 4, Col 1"), "the caret on stop");
  await waitFor(async () => (await panel()).rows.includes("*stop"), "the mark on stop");
  await runFromPalette(editor, "Hide document symbols");
  await waitFor(async () => (await panel()).hidden, "the panel to hide");
});

test("with a project open the panel lists every project file's symbols and jumps into a file not yet open", async () => {
  const project = join(scratch, "proj");
  mkdirSync(join(project, "src"), { recursive: true });
  writeFileSync(join(project, "src", "one.ts"), "export function alpha() {}\n");
  writeFileSync(join(project, "src", "two.ts"), "\n\nexport class Beta {}\n");
  const projectFile = join(project, "p.brightquill-project");
  writeFileSync(projectFile, JSON.stringify({ version: 1, folder: ".", items: [{ kind: "folder", path: "src" }], groups: [] }));
  await withFrame(editor, `async (frame, path) => { await frame.workspace.openProject(path); }`, projectFile);
  await runFromPalette(editor, "Show document symbols");
  await editor.execute(`const s = document.querySelector('#symbol-panel select[aria-label="Symbol scope"]'); s.value = "project"; s.dispatchEvent(new Event("change"));`);
  const rows = () => editor.execute(`return [...document.querySelectorAll("#symbol-panel .symbol-row")].map((r) => r.textContent);`);
  await waitFor(async () => (await rows()).length === 2, "the project's symbols");
  assert.deepEqual((await rows()).sort(), ["Betatwo.ts:3", "alphaone.ts:1"]);
  await editor.execute(`[...document.querySelectorAll("#symbol-panel .symbol-row")].find((r) => r.textContent.startsWith("Beta")).click();`);
  await waitFor(async () => (await editor.execute("return document.title;")) === "two.ts — Brightquill", "two.ts to open");
  await waitFor(async () => (await status()).startsWith("Ln 3, Col 1"), "the caret on Beta");
  await withFrame(editor, `async (frame) => { await frame.workspace.closeProject(); }`);
  await runFromPalette(editor, "Hide document symbols");
});

test("a project of 12,000 files scans the first 10,000 and says the results are partial", async () => {
  const project = join(scratch, "big");
  mkdirSync(join(project, "src"), { recursive: true });
  for (let i = 0; i < 12_000; i++) writeFileSync(join(project, "src", `f${String(i).padStart(5, "0")}.txt`), "");
  const projectFile = join(project, "big.brightquill-project");
  writeFileSync(projectFile, JSON.stringify({ version: 1, folder: ".", items: [{ kind: "folder", path: "src" }], groups: [] }));
  await withFrame(editor, `async (frame, path) => { await frame.workspace.openProject(path); }`, projectFile);
  await runFromPalette(editor, "Show document symbols");
  await editor.execute(`const s = document.querySelector('#symbol-panel select[aria-label="Symbol scope"]'); s.value = "project"; s.dispatchEvent(new Event("change"));`);
  await waitFor(
    async () => (await editor.execute(`return document.querySelector("#symbol-panel .symbol-status").textContent;`)) === "No matching symbols. Showing partial results.",
    "the partial project result",
    180_000,
  );
  await withFrame(editor, `async (frame) => { await frame.workspace.closeProject(); }`);
  await runFromPalette(editor, "Hide document symbols");
});
