// The text tools in the real window: Edit menu rows, the Text toolbox with
// its prompt, reports into a new tab, and Open link at caret handing the link
// to the desktop's handler.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;
let recorded;

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const press = (...sequence) => page.press(editor, ...sequence);
const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const text = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");
const tabCount = () => inPage("(frame) => frame.tabs.tabQueries.tabs().length");

let files = 0;

/** Opens a new file holding the text, with the range from..to selected. */
async function newText(content, from = 0, to = from) {
  await page.openFiles(editor, home, { [`text-${++files}.txt`]: content });
  await waitFor(async () => (await text()) === content.replace(/\r\n?/g, "\n"), "the file's text");
  await inPage("(frame, from, to) => frame.tabs.goTo(from, undefined, to)", from, to);
}

const choose = (title, ...labels) => page.chooseMenu(editor, title, ...labels);
const answerPrompt = (answer, accept) => page.answerPrompt(editor, answer, accept);

const { editor, home } = useEditor({
  prepare: ({ home }) => {
    // A desktop handler for https links that records the address it was given.
    recorded = join(home, "opened-links");
    const script = join(home, "record-link.sh");
    writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${recorded}'\n`);
    chmodSync(script, 0o755);
    mkdirSync(join(home, "data", "applications"), { recursive: true });
    writeFileSync(
      join(home, "data", "applications", "bq-record-link.desktop"),
      `[Desktop Entry]\nType=Application\nName=Record link\nExec=${script} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n`,
    );
    writeFileSync(
      join(home, "config", "mimeapps.list"),
      "[Default Applications]\nx-scheme-handler/https=bq-record-link.desktop\nx-scheme-handler/http=bq-record-link.desktop\n",
    );
  },
  // The collator follows the user's locale; under "C" ICU sorts by code point.
  env: { LANG: "en_US.UTF-8" },
});

test("Edit › Sort lines › Sort lines ascending sorts by the web view's collator in one undo step", async () => {
  await newText("b10\nB2\na\ná\nA\nb2\n");
  await choose("Edit", "Sort lines", "Sort lines ascending");
  await waitFor(async () => (await text()) !== "b10\nB2\na\ná\nA\nb2\n", "the sort");
  // Base letters and numbers by value first, then case and accents, the final line break kept.
  assert.equal(await text(), "a\nA\ná\nb2\nB2\nb10\n");
  await inPage("(frame) => frame.tabs.goTo(0)");
  await press([keys.ctrl, "z"]);
  await waitFor(async () => (await text()) === "b10\nB2\na\ná\nA\nb2\n", "one undo to bring the order back");
});

test("Edit › Change case works on the selection only and Transform text asks with its own prompt", async () => {
  await newText("one two three", 4, 7);
  await choose("Edit", "Change case", "Uppercase selection");
  await waitFor(async () => (await text()) === "one TWO three", "the upper case");
  await inPage("(frame) => frame.tabs.goTo(0, undefined, 13)");
  await choose("Edit", "Transform text", "Surround selection with…");
  const shown = await answerPrompt('<a href="x">', "Surround");
  assert.equal(shown.label, "Text before (its partner goes after)");
  assert.equal(shown.initial, "(");
  await waitFor(async () => (await text()) === '<a href="x">one TWO three</a>', "the surround");
});

test("a case change chosen with the pointer or from the palette keeps its range selected for the next command", async () => {
  const selection = () => inPage("(frame) => frame.tabs.tabQueries.active().state.selection.ranges.map((r) => [r.anchor, r.head])");
  const palette = async (label) => {
    await press([keys.ctrl, keys.shift, "p"]);
    await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the palette");
    await page.type(editor, label);
    await waitFor(() => editor.execute("return document.querySelector('.picker-option[aria-selected=true] .picker-label')?.textContent === arguments[0];", label), "the entry");
    await press(keys.enter);
  };
  // On the first line: the rewritten text there is where the focus coming back used to drop the selection.
  for (const [how, run, changed] of [
    ["Edit › Change case", () => page.pointMenu(editor, "Edit", "Change case", "Uppercase selection"), "one TWO three\n"],
    ["the Text toolbox", () => page.pointMenu(editor, "Advanced", "Text toolbox", "Case", "Title Case"), "one Two three\n"],
    ["the palette", () => palette("Uppercase selection"), "one TWO three\n"],
  ]) {
    await newText("one two three\n", 7, 4);
    await run();
    await waitFor(async () => (await text()) === changed, `the change from ${how}`);
    assert.deepEqual(await selection(), [[7, 4]], how);
    // Lowercase selection by its key acts on the range still selected.
    await press([keys.ctrl, "\uE035"]);
    await waitFor(async () => (await text()) === "one two three\n", `the next command after ${how}`);
    assert.deepEqual(await selection(), [[7, 4]], how);
  }
});

test("Advanced › Text toolbox runs an entry with its prompt, and a failure is the status text alone", async () => {
  await newText("total 1.25 and 9007199254740993\n");
  await choose("Advanced", "Text toolbox", "Numbers", "Add to every number…");
  const shown = await answerPrompt("0.1", "OK");
  assert.equal(shown.label, "Amount to add (negative subtracts)");
  await waitFor(async () => (await text()) === "total 1.35 and 9007199254740993\n", "the sums");

  await choose("Advanced", "Text toolbox", "Numbers", "Add to every number…");
  await answerPrompt("many", "OK");
  await waitFor(async () => (await message()) === "Enter a number.", "the failure");
  assert.equal(await text(), "total 1.35 and 9007199254740993\n");

  await choose("Advanced", "Text toolbox", "Case", "Title Case");
  await waitFor(async () => (await text()) === "Total 1.35 and 9007199254740993\n", "the title case");
});

test("reports go to a new tab, and an empty one shows its message instead", async () => {
  await newText("b\na\nb\n");
  const before = await tabCount();
  await choose("Search", "Extract to a new tab", "Count duplicate lines to a new tab");
  await waitFor(async () => (await tabCount()) === before + 1, "the report tab");
  assert.equal(await text(), "2  b\n1  a");

  await newText("no addresses here");
  const now = await tabCount();
  await choose("Search", "Extract to a new tab", "Extract email addresses to a new tab");
  await waitFor(async () => (await message()) === "No email addresses found.", "the empty message");
  assert.equal(await tabCount(), now);
});

test("Search › Navigate › Open link at caret hands only the link to the desktop", async () => {
  await newText("see (www.example.org/a?b=1). thanks", 12);
  await choose("Search", "Navigate", "Open link at caret");
  await waitFor(() => existsSync(recorded) && readFileSync(recorded, "utf8").length > 0, "the recorded link");
  assert.equal(readFileSync(recorded, "utf8"), "https://www.example.org/a?b=1\n");

  await newText("no link", 2);
  await choose("Search", "Navigate", "Open link at caret");
  await waitFor(async () => (await message()) === "Put the caret on a web or mail link.", "the no-link message");
});

test("a toolbox entry from the palette: a lone surrogate from the unescape is kept, and the save refuses it", async () => {
  await newText("x\\ud83dy");
  const path = join(home, `text-${files}.txt`);
  await page.runFromPalette(editor, "Unescape a C or Java string");
  await waitFor(async () => (await text()) === "x\ud83dy", "the unescaped text");
  await press([keys.ctrl, "s"]);
  // Nothing is written: the text cannot be sent as UTF-8.
  await waitFor(async () => (await message()) !== "", "the save's answer");
  assert.equal(readFileSync(path, "utf8"), "x\\ud83dy");
});

test("a prompt answered after the selection changed is refused with the stale sentence", async () => {
  await newText("alpha\nbeta\n");
  await choose("Edit", "Transform text", "Number lines…");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] input");`), "the prompt");
  await inPage("(frame) => { frame.tabs.goTo(3); }");
  await answerPrompt("#. ", "Next");
  await answerPrompt("1", "Number");
  await waitFor(async () => (await message()) === "The document changed while the dialog was open. Try again.", "the stale message");
  assert.equal(await text(), "alpha\nbeta\n");
});

// The system clipboard, read and written with xclip on the editor's display.
const clipboard = () => page.clipboardText(editor);
const setClipboard = (value) => page.setClipboardText(editor, value);

test("Edit › Copy and Paste use the system clipboard, and a CR LF tab copies CR LF", async () => {
  await newText("first\r\nsecond\r\nthird\r\n", 0, 12);
  await choose("Edit", "Copy");
  await waitFor(() => clipboard() === "first\r\nsecond", "the copied text");

  setClipboard("one\r\ntwo");
  await inPage("(frame) => frame.tabs.goTo(0)");
  await choose("Edit", "Paste");
  await waitFor(async () => (await text()) === "one\ntwofirst\nsecond\nthird\n", "the pasted text");

  await inPage("(frame) => frame.tabs.goTo(0, undefined, 3)");
  await choose("Edit", "Cut");
  await waitFor(async () => (await text()) === "\ntwofirst\nsecond\nthird\n", "the cut");
  assert.equal(clipboard(), "one");
});

test("the text's right-click menu holds the four edit items, and its Copy runs the Edit command", async () => {
  await newText("alpha\r\nbeta\r\n", 0, 0);
  setClipboard("nothing yet");
  const xdotool = (...args) => spawnSync("xdotool", args, { encoding: "utf8", env: { ...process.env, DISPLAY: editor.display }, timeout: 5000 });
  const windows = () => xdotool("search", "--onlyvisible", "--name", "").stdout.trim().split("\n");
  const before = windows();
  const box = await editor.execute(`const r = document.querySelector("#surface .cm-line").getBoundingClientRect(); return [r.left + 10, r.top + r.height / 2];`);
  // A real pointer press on the display: the web view shows its own menu for it.
  xdotool("mousemove", String(Math.round(box[0])), String(Math.round(box[1])), "click", "3");
  // The menu is the platform's own popup window: Cut, Copy, Paste and Select all, one row each.
  const geometryOf = (w) => {
    const shell = xdotool("getwindowgeometry", "--shell", w).stdout;
    const value = (name) => Number(new RegExp(`${name}=(-?\\d+)`).exec(shell)?.[1] ?? 0);
    return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
  };
  const { x, y, height } = await waitFor(
    () => windows().filter((w) => !before.includes(w)).map(geometryOf).find((g) => g.width > 50 && g.height > 50),
    "the context menu",
  );
  // GTK ignores a release that comes right after the menu opened: point, wait, then click.
  xdotool("mousemove", String(x + 20), String(Math.round(y + (height * 1.5) / 4)));
  await new Promise((done) => setTimeout(done, 400));
  xdotool("click", "1");
  // Nothing is selected: the Edit command copies the caret's line, with the tab's CR LF.
  await waitFor(() => clipboard() === "alpha\r\n", "the copy through the menu");
});
