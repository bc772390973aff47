// User scripts in the real window: the engine worker loaded under the served
// policy edits one tab and opens another from Advanced › Scripts and
// Alt+Shift+R, a script file runs from the library, and a script that never
// ends leaves the window answering until it times out or is stopped.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const press = (...sequence) => page.press(editor, ...sequence);
const type = (text) => page.type(editor, text);

const { editor, folder, answers } = useEditor({ folder: "scripts", answers: true, scratch: "bq-scripts-" });

const message = () => editor.execute(`return document.getElementById("message").textContent;`);
/** A run ends by the page's 20-second limit at the latest; the rest is room for a loaded machine. */
const runEnds = 40_000;
/** Waits for the status message `text`; a failure names the message last shown and the Output panel's text. */
async function waitMessage(text, timeout = runEnds) {
  let last;
  await waitFor(async () => (last = await message()) === text, `the message ${text}`, timeout).catch(async (error) => {
    const report = await outputText().catch(() => undefined);
    throw new Error(`${error.message} (the message line shows ${JSON.stringify(last)}, the Output panel ${JSON.stringify(report)})`);
  });
}
const active = () => inPage(`async (frame) => { const t = frame.tabs.tabQueries.active(); return { name: t.name, text: t.state.doc.toString() }; }`);
const outputText = () =>
  inPage(`(frame) => frame.EditorView.findFromDOM(document.querySelector("#command-output .cm-editor")).state.doc.toString()`);
const outputHidden = () => editor.execute(`return document.getElementById("command-output").hidden;`);
const focusEditor = () => editor.execute(`document.querySelector("#surface .cm-content").focus();`);

async function clickRow(label) {
  await waitFor(
    () =>
      editor.execute(
        `const item = [...document.querySelectorAll(".menu-bar-popup .menu-item")].find((i) => i.querySelector(".menu-label")?.textContent === arguments[0]);
         if (!item) return false;
         item.click();
         return true;`,
        label,
      ),
    `the menu row ${label}`,
  );
}

async function scriptsMenu(label) {
  await editor.execute(`[...document.querySelectorAll(".menu-title")].find((t) => t.textContent.includes("Advanced")).click();`);
  await clickRow("Scripts");
  await clickRow(label);
}

test("Run active script edits one tab as one undo step, opens another and reports in the Output panel", async () => {
  await page.openFiles(editor, folder, {
    "target.txt": "hello world\n",
    "edit.js": [
      'const target = Editor.document.find((d) => d.path.endsWith("/target.txt"));',
      "const f = target.findReplace;",
      "f.replaceAll = true;",
      'console.log("replaced " + f.replace("o", "0"));',
      'Editor.newFile().write("made by script");',
    ].join("\n"),
  });
  await scriptsMenu("Run active script");
  await waitMessage("edit.js finished.");
  assert.equal(await outputHidden(), false);
  assert.equal(await outputText(), "edit.js finished.\n\nreplaced 2\n");
  assert.deepEqual(await active(), { name: "Untitled 1", text: "made by script" });

  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, "target.txt"));
  assert.deepEqual(await active(), { name: "target.txt", text: "hell0 w0rld\n" });
  await focusEditor();
  await press([keys.ctrl, "z"]);
  assert.equal((await active()).text, "hello world\n");

  // Alt+Shift+R runs the active tab itself.
  await page.openFiles(editor, folder, { "self.js": "Editor.activeDocument.gotoPos(0); Editor.activeDocument.write('// ran\\n');" });
  await focusEditor();
  await press([keys.alt, keys.shift, "r"]);
  await waitMessage("self.js finished.");
  assert.match((await active()).text, /^\/\/ ran\nEditor/);
  await focusEditor();
  await press([keys.ctrl, "z"]);
  assert.match((await active()).text, /^Editor/);
});

// A long report published with the panel hidden kept only its first batch once the panel was shown.
test("a long script report made with the Output panel hidden shows whole when the panel is shown", async () => {
  if (!(await outputHidden())) await page.runFromPalette(editor, "Hide command output");
  const lines = 20000;
  await page.openFiles(editor, folder, { "quiet.js": `Editor.outputWindow.showWindow(false); for (let i = 1; i <= ${lines}; i++) console.log("line " + i);` });
  await focusEditor();
  await press([keys.alt, keys.shift, "r"]);
  await waitMessage("quiet.js finished.");
  assert.equal(await outputHidden(), true);
  await page.runFromPalette(editor, "Show command output");
  assert.equal(await outputHidden(), false);
  const body = Array.from({ length: lines }, (_, i) => `line ${i + 1}\n`).join("");
  await waitFor(async () => (await outputText()).length >= body.length, "the whole report");
  assert.equal(await outputText(), `quiet.js finished.\n\n${body}`);
});

test("a script's find and replace without Match case take text with a hyphen as typed", async () => {
  await page.openFiles(editor, folder, {
    "styles.txt": "margin-left: 0;\nMARGIN-LEFT: 1px;\n",
    "hyphen.js": [
      'const target = Editor.document.find((d) => d.path.endsWith("/styles.txt"));',
      "const f = target.findReplace;",
      "f.matchCase = false;",
      "f.replaceAll = true;",
      'console.log("replaced " + f.replace("margin-left", "padding-left"));',
    ].join("\n"),
  });
  await focusEditor();
  await press([keys.alt, keys.shift, "r"]);
  await waitMessage("hyphen.js finished.");
  assert.equal(await outputText(), "hyphen.js finished.\n\nreplaced 2\n");
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, "styles.txt"));
  assert.deepEqual(await active(), { name: "styles.txt", text: "padding-left: 0;\npadding-left: 1px;\n" });
});

test("a script may make 100 new documents, which open with the window answering, and one that makes 101 changes nothing", async () => {
  const tabCount = () => inPage("(frame) => frame.tabs.tabQueries.tabs().length");
  await page.openFiles(editor, folder, { "many.js": "for (let i = 0; i < 101; i++) Editor.newFile().write('n' + i);" });
  const before = await tabCount();
  await scriptsMenu("Run active script");
  await waitMessage("A script can make at most 100 new documents in one run.");
  assert.equal(await tabCount(), before);
  assert.equal((await active()).name, "many.js");

  await page.openFiles(editor, folder, { "hundred.js": "for (let i = 0; i < 100; i++) Editor.newFile().write('n' + i);" });
  await scriptsMenu("Run active script");
  // The page answers bridge calls while the tabs are being made.
  await waitFor(async () => (await editor.invoke("build_target")) === "Linux x86_64" && (await message()) === "hundred.js finished.", "the hundred documents", runEnds);
  assert.equal(await tabCount(), before + 101);
  const last = await active();
  assert.equal(last.text, "n99");
  assert.match(last.name, /^Untitled \d+$/);
});

test("a script file from the dialog joins the library and runs from its own row", async () => {
  const path = join(folder, "hello.js");
  writeFileSync(path, "console.log('hello from a file');");
  appendFileSync(answers, `${path}\n`);
  await scriptsMenu("Run script file…");
  await waitMessage("hello.js finished.");
  assert.equal(await outputText(), "hello.js finished.\n\nhello from a file\n");

  appendFileSync(answers, `${path}\n`);
  await scriptsMenu("Add script to library…");
  await waitMessage("Added hello.js to the script library.");
  assert.deepEqual(await inPage(`async (frame) => JSON.parse(frame.settings().text("script-library"))`), [path]);
  writeFileSync(path, "console.log('changed on disk');");
  await scriptsMenu("Run · hello.js");
  await waitMessage("hello.js finished.");
  assert.equal(await outputText(), "hello.js finished.\n\nchanged on disk\n");
});

test("while (true) {} leaves typing and bridge calls answered, then times out", async () => {
  await page.openFiles(editor, folder, { "loop.js": "while (true) {}" });
  await focusEditor();
  // Taken before the key, so the run cannot have started earlier.
  const started = Date.now();
  await press([keys.alt, keys.shift, "r"]);
  await waitMessage("Running loop.js…");
  writeFileSync(join(folder, "during.txt"), "");
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, "during.txt"));
  await focusEditor();
  await type("typed");
  assert.deepEqual(await active(), { name: "during.txt", text: "typed" });
  // The window answered while the script still ran: its report is not out yet.
  assert.doesNotMatch(await outputText(), /^loop\.js/);
  await waitMessage("The script timed out.");
  const took = Date.now() - started;
  assert.ok(took >= 10_000, `timed out after ${took} ms, before the script's 10 seconds`);
  assert.equal(await outputText(), "loop.js\n\nThe script timed out.");
});

test("Stop script ends a running script at once", async () => {
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, "loop.js"));
  await focusEditor();
  await press([keys.alt, keys.shift, "r"]);
  await waitMessage("Running loop.js…");
  await scriptsMenu("Stop script");
  // Left alone, the script would end with "The script timed out." after 10 seconds.
  await waitMessage("Script stopped.");
  assert.equal(await outputText(), "loop.js\n\nScript stopped.");
  // The next run starts a fresh engine.
  await press([keys.alt, keys.shift, "r"]);
  await waitMessage("Running loop.js…");
  await scriptsMenu("Stop script");
  await waitMessage("Script stopped.");
});

test("each run takes a worker started after the previous run, never one that ran before", async () => {
  await page.openFiles(editor, folder, { "count.js": "globalThis.runs = (globalThis.runs || 0) + 1; console.log(globalThis.runs);" });
  await inPage(`async (frame) => {
    const spare = frame.waitingWorker;
    window.takenWorkers = [];
    spare.take = function () {
      const ready = this.ready;
      const worker = Object.getPrototypeOf(this).take.call(this);
      window.takenWorkers.push({ worker, ready });
      return worker;
    };
  }`);
  const readySoon = () => waitFor(() => inPage(`async (frame) => frame.waitingWorker.ready`), "a waiting worker");
  for (let i = 0; i < 3; i++) {
    await readySoon();
    await focusEditor();
    await press([keys.alt, keys.shift, "r"]);
    await waitMessage("count.js finished.");
  }
  const taken = await inPage(`async () => {
    const taken = window.takenWorkers;
    return { ready: taken.map((t) => t.ready), distinct: new Set(taken.map((t) => t.worker)).size };
  }`);
  assert.deepEqual(taken, { ready: [true, true, true], distinct: 3 });
  assert.equal(await outputText(), "count.js finished.\n\n1\n");
});
