// Copy, Cut and Paste in the real window against the X clipboards: the
// system clipboard read back with xclip, a numbered clipboard from the menu
// and its status bar indicator, and the middle button's paste of the
// PRIMARY selection kept in the clipboard history.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys, x11 } = page;

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const press = (...sequence) => page.press(editor, ...sequence);
const choose = (title, ...labels) => page.chooseMenu(editor, title, ...labels);
const text = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");
const readX = (selection) => x11(editor, "xclip", "-selection", selection, "-o");

/** Puts the text on an X selection; xclip keeps serving it in the background until another owner takes it. */
function putX(selection, value) {
  const run = spawnSync("sh", ["-c", `printf %s "$BQ_TEXT" | xclip -selection ${selection}`], {
    env: { ...process.env, DISPLAY: editor.display, BQ_TEXT: value },
    stdio: "ignore",
  });
  assert.equal(run.status, 0, `xclip -selection ${selection}`);
}

let files = 0;

async function newText(content, from = 0, to = from) {
  await page.openFiles(editor, home, { [`clip-${++files}.txt`]: content });
  await waitFor(async () => (await text()) === content.replace(/\r\n?/g, "\n"), "the file's text");
  await inPage("(frame, from, to) => frame.tabs.goTo(from, undefined, to)", from, to);
  await waitFor(() => editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), "the editor focus");
}

/** The labels of the open list picker, once it shows; then Escape closes it unless a label is chosen. */
async function pickerLabels() {
  await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the picker");
  return editor.execute(`return [...document.querySelectorAll(".picker-option .picker-label")].map((l) => l.textContent);`);
}

const { editor, home } = useEditor();

test("Copy writes the system clipboard with the tab's line ending, and Paste reads it back", async () => {
  await newText("one\r\ntwo\r\nthree\r\n", 0, 8);
  await press([keys.ctrl, "c"]);
  await waitFor(() => readX("clipboard") === "one\r\ntwo", "the copied lines on the X clipboard");
  putX("clipboard", "from outside\r\n");
  await inPage("(frame) => frame.tabs.goTo(15)");
  await press([keys.ctrl, "v"]);
  await waitFor(async () => (await text()) === "one\ntwo\nthree\nfrom outside\n", "the pasted text");
});

test("with Clipboard 3 active Copy leaves the system clipboard alone; the numbered pickers copy and paste", async () => {
  putX("clipboard", "system text");
  await newText("alpha beta\n", 0, 5);
  await choose("Edit", "Numbered clipboards", "Active clipboard", "Clipboard 3");
  const indicator = () => editor.execute(`const b = document.getElementById("active-clipboard"); return { hidden: b.hidden, text: b.textContent, title: b.title };`);
  await waitFor(async () => !(await indicator()).hidden, "the indicator");
  assert.deepEqual(await indicator(), { hidden: false, text: "Clipboard 3", title: "Active clipboard, Clipboard 3" });

  await press([keys.ctrl, "c"]);
  await inPage("(frame) => frame.tabs.goTo(11)");
  await press([keys.ctrl, "v"]);
  await waitFor(async () => (await text()) === "alpha beta\nalpha", "the slot's text pasted");
  assert.equal(readX("clipboard"), "system text");

  // Copy to numbered clipboard… lists all nine; Paste from numbered clipboard… only the filled ones.
  await inPage("(frame) => frame.tabs.goTo(6, undefined, 10)");
  await choose("Edit", "Numbered clipboards", "Copy to numbered clipboard…");
  assert.equal((await pickerLabels()).length, 9);
  await page.chooseOption(editor, "Clipboard 7");
  await inPage("(frame) => frame.tabs.goTo(16)");
  await choose("Edit", "Numbered clipboards", "Paste from numbered clipboard…");
  assert.deepEqual(await pickerLabels(), ["Clipboard 3", "Clipboard 7"]);
  await page.chooseOption(editor, "Clipboard 7");
  await waitFor(async () => (await text()) === "alpha beta\nalphabeta", "the chosen slot pasted");
  assert.equal(readX("clipboard"), "system text");

  // The indicator's menu brings the system clipboard back and hides itself.
  await page.click(editor, "#active-clipboard");
  await waitFor(
    () => editor.execute(`const item = [...document.querySelectorAll('[role=menu][aria-label="Select active clipboard"] button')]
      .find((i) => i.textContent.includes("System clipboard")); if (!item) return false; item.click(); return true;`),
    "the indicator's menu",
  );
  await waitFor(async () => (await indicator()).hidden, "the indicator hidden");

  // Ctrl+digit picks a clipboard by its number; Ctrl+0 is the system clipboard.
  await press([keys.ctrl, "2"]);
  await waitFor(async () => (await indicator()).text === "Clipboard 2" && !(await indicator()).hidden, "Clipboard 2 by its key");
  await press([keys.ctrl, "0"]);
  await waitFor(async () => (await indicator()).hidden, "the system clipboard by its key");
});

test("a middle-button paste of the PRIMARY selection goes in and is kept in the clipboard history", async () => {
  await newText("first line\n\n");
  putX("primary", "primary words");
  const win = x11(editor, "xdotool", "search", "--onlyvisible", "--pid", String(editor.editorPid()), "--name", "Brightquill").split("\n").pop();
  x11(editor, "xdotool", "windowmove", "--sync", win, "0", "0");
  const at = await editor.execute(`const view = document.querySelector(".editor-pane .cm-content");
    const line = view.querySelectorAll(".cm-line")[1].getBoundingClientRect();
    return [Math.round(line.left + 4), Math.round(line.top + line.height / 2)];`);
  x11(editor, "xdotool", "mousemove", "--window", win, String(at[0]), String(at[1]), "click", "2");
  await waitFor(async () => (await text()).includes("primary words"), "the PRIMARY text pasted");
  assert.equal(await text(), "first line\nprimary words\n");

  await choose("Edit", "Clipboard", "Paste from history…");
  const labels = await pickerLabels();
  assert.equal(labels[0], "primary words");
  await press(keys.escape);
});

test("the feature copies fill the active numbered clipboard or the system clipboard, and every one joins the history", async () => {
  putX("clipboard", "system before");
  await newText("placeholder\n");
  await choose("Edit", "Numbered clipboards", "Active clipboard", "Clipboard 4");
  const message = () => editor.execute("return document.getElementById('message').textContent;");

  // Copy document symbols and the Output panel's Copy output go to the active clipboard.
  await page.openFiles(editor, home, { "tools.js": 'function alpha() {}\nfunction beta() {}\nconsole.log("script says hi");\n' });
  await page.runFromPalette(editor, "Copy document symbols");
  await waitFor(async () => (await message()) === "Copied 2 symbols.", "the symbols copied");
  await page.runFromPalette(editor, "Run active script");
  await waitFor(async () => (await message()) === "tools.js finished.", "the script run");
  await editor.execute(`[...document.querySelectorAll("#command-output button")].find((b) => b.textContent === "Copy output").click();`);

  // JSON Pointer and Copy XML XPath go to the system clipboard, as the Edit menu's path copies do.
  await page.openFiles(editor, home, { "data.json": '{"a":{"b/c":1}}' });
  await inPage("(frame) => frame.tabs.goTo(12)");
  await choose("Advanced", "JSON", "Copy JSON Pointer");
  await waitFor(async () => (await message()) === "Copied /a/b~1c", "the pointer copied");
  assert.equal(readX("clipboard"), "/a/b~1c");
  await page.openFiles(editor, home, { "doc.xml": "<r><item>x</item></r>\n" });
  await inPage("(frame) => frame.tabs.goTo(9)");
  await choose("Advanced", "XML", "Copy XML XPath");
  await waitFor(async () => (await message()) === "Copied /r[1]/item[1]", "the path copied");
  assert.equal(readX("clipboard"), "/r[1]/item[1]");

  await newText("");
  await choose("Edit", "Clipboard", "Paste from history…");
  const labels = await pickerLabels();
  await press(keys.escape);
  assert.deepEqual(labels.slice(0, 4), ["/r[1]/item[1]", "/a/b~1c", "tools.js finished. script says hi ", "alpha 1 beta 2"]);

  // Paste reads the active clipboard: the Output panel's text, the last copy that went there.
  await press([keys.ctrl, "v"]);
  await waitFor(async () => (await text()) === "tools.js finished.\n\nscript says hi\n", "the Output text pasted from Clipboard 4");
  await press([keys.ctrl, "0"]);
});
