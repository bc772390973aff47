// Macros in the real window: recording typing, keys and a command that
// answers a prompt from the Macro menu, then playing it into another tab
// without the prompt, undone by one Ctrl+Z; a macro written as text, played
// from its own row, exported, removed and imported again.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const type = (text) => page.type(editor, text);
const press = (...sequence) => page.press(editor, ...sequence);

const { editor, folder, answers } = useEditor({ folder: "docs", answers: true, scratch: "bq-macros-" });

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

const runFromPalette = (label) => page.runFromPalette(editor, label);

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

const dialogOpen = (text) => editor.execute(`return document.querySelector("dialog[open]")?.textContent.includes(arguments[0]) === true;`, text);
const clickButton = (label) =>
  editor.execute(`[...document.querySelector("dialog[open]").querySelectorAll("button")].find((b) => b.textContent === arguments[0]).click();`, label);
const menuRows = () => editor.execute(`return [...document.querySelectorAll(".menu-bar-popup .menu-item .menu-label")].map((l) => l.textContent);`);

async function answerPrompt(title, value) {
  await waitFor(() => dialogOpen(title), `the prompt ${title}`);
  await editor.execute(`const input = document.querySelector("dialog[open] input"); input.value = arguments[0];`, value);
  await press(keys.enter);
  await waitFor(async () => !(await dialogOpen(title)), `the prompt ${title} to close`);
}

async function pick(title, label) {
  await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), `the picker ${title}`);
  await editor.execute(
    `[...document.querySelectorAll(".picker-option")].find((o) => o.querySelector(".picker-label").textContent === arguments[0]).click();`,
    label,
  );
}

test("a macro written as text plays End and Shift+Down from its own row, and travels as a .bqmacro file", async () => {
  const start = "ab\ncd\nef\n";
  await page.openFiles(editor, folder, { "text.txt": start });
  await macroMenu("New macro…");
  await waitFor(() => dialogOpen("Edit macro"), "the Edit macro dialog");
  assert.equal(
    await editor.execute(`return document.querySelector("dialog[open] textarea").value;`),
    '# Example: add a semicolon to the end of each line\nKey End\nType ";"\nKey Down',
  );
  await editor.execute(`const d = document.querySelector("dialog[open]");
    d.querySelector("input").value = "semis";
    d.querySelector("textarea").value = 'Key End\\nType ";"\\nKey Shift+Down\\nType "-"\\nBogus line';`);
  await clickButton("Save macro");
  assert.equal(await editor.execute(`return document.querySelector("dialog[open] .dialog-status").textContent;`),
    "Line 5: “Bogus line” isn’t a step. Use Key, Type, Command, Answer, Search, FindNext, FindPrevious, Replace, ReplaceAll, SelectAllMatches or Edit.");
  await editor.execute(`const t = document.querySelector("dialog[open] textarea"); t.value = t.value.replace("\\nBogus line", "");`);
  await clickButton("Save macro");
  await waitFor(async () => (await message()) === "Saved macro semis.", "the macro to be saved");

  await focusEditor();
  await macroMenu("Play · semis");
  await waitFor(async () => (await text()) === "ab;-\nef\n", "the named macro to play");
  await press(keys.escape);
  await focusEditor();
  await press([keys.ctrl, "z"]);
  assert.equal(await text(), start);

  const file = join(folder, "semis.bqmacro");
  appendFileSync(answers, `${file}\n`);
  await macroMenu("Export macro…");
  await pick("Export macro", "semis");
  await waitFor(async () => (await message()) === "Exported macro to semis.bqmacro", "the export");
  const exported = JSON.parse(readFileSync(file, "utf8"));
  assert.deepEqual([exported.format, exported.version, exported.name, exported.steps.length], ["brightquill-macro", 2, "semis", 4]);

  await macroMenu("Remove named macro…");
  await answerPrompt("Remove named macro", "semis");
  assert.equal(await message(), "Removed macro semis.");
  await press([keys.alt, "o"]);
  await waitFor(async () => (await menuRows()).includes("Import macro…"), "the Macro menu");
  assert.equal((await menuRows()).includes("Play · semis"), false);
  await press(keys.escape);

  appendFileSync(answers, `${file}\n`);
  await macroMenu("Import macro…");
  await answerPrompt("Import macro", "semis");
  assert.equal(await message(), "Saved macro semis.");
  await focusEditor();
  await macroMenu("Play · semis");
  await waitFor(async () => (await text()) === "ab;-\nef\n", "the imported macro to play");
});

test("a macro written with a key named like an object member plays on past that key", async () => {
  await page.openFiles(editor, folder, { "member.txt": "ab\n" });
  await macroMenu("New macro…");
  await waitFor(() => dialogOpen("Edit macro"), "the Edit macro dialog");
  await editor.execute(`const d = document.querySelector("dialog[open]");
    d.querySelector("input").value = "members";
    d.querySelector("textarea").value = 'Key Ctrl+toString\\nKey constructor\\nType "x"';`);
  await clickButton("Save macro");
  await waitFor(async () => (await message()) === "Saved macro members.", "the macro to be saved");
  await focusEditor();
  await macroMenu("Play · members");
  await waitFor(async () => (await text()) === "xab\n", "the macro to play its text step");
});

test("activating another tab while recording stops and saves the recording", async () => {
  await page.openFiles(editor, folder, { "other.txt": "1\n", "rec.txt": "2\n" });
  await focusEditor();
  await press([keys.ctrl, keys.shift, "r"]);
  await waitFor(async () => (await message()) === "Recording macro…", "the recording to start");
  await type("z");
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, "other.txt"));
  await waitFor(async () => (await message()) === "Macro saved." || (await inPage(`async (frame) => frame.settings().text("macro-v1")`)) === '[{"kind":"text","text":"z"}]', "the recording to be saved");
  assert.equal(await inPage(`async (frame) => frame.settings().text("macro-v1")`), '[{"kind":"text","text":"z"}]');
  assert.equal(await editor.execute(`return document.getElementById("macro-recording").hidden;`), true);
});

test("a save macro runs before trimming, and a macro with keys is not offered for files", async () => {
  await macroMenu("New macro…");
  await waitFor(() => dialogOpen("Edit macro"), "the Edit macro dialog");
  await editor.execute(`const d = document.querySelector("dialog[open]");
    d.querySelector("input").value = "tail";
    d.querySelector("textarea").value = 'Edit {"changes":[{"from":0,"to":0,"insert":"!  "}],"ranges":[{"anchor":3,"head":3}],"main":0}';`);
  await clickButton("Save macro");
  await waitFor(async () => (await message()) === "Saved macro tail.", "the macro to be saved");

  await macroMenu("Macros on open and save…");
  await waitFor(() => dialogOpen("Macros on open and save"), "the file macro dialog");
  const offered = await editor.execute(`const selects = document.querySelectorAll("dialog[open] select");
    const options = [...selects[1].options].map((o) => o.textContent);
    selects[1].value = [...selects[1].options].find((o) => o.textContent === "tail").value;
    selects[1].dispatchEvent(new Event("change"));
    return options;`);
  assert.deepEqual(offered, ["Disabled", "tail"]);
  await clickButton("Apply");
  await waitFor(async () => (await message()) === "File macro settings saved.", "the settings to be saved");

  await inPage(`async (frame) => frame.settings().setFlag("trim-on-save", true)`);
  const file = join(folder, "save.txt");
  await page.openFiles(editor, folder, { "save.txt": "line\n" });
  await focusEditor();
  await press(keys.end);
  await press([keys.ctrl, "s"]);
  await waitFor(() => readFileSync(file, "utf8") === "line!\n", "the save with its macro");
  await waitFor(async () => (await text()) === "line!\n", "the tab to match the file");
  await inPage(`async (frame) => frame.settings().setFlag("trim-on-save", false)`);
});

test("Play macro on all open files plays a chosen macro from the top of every text tab", async () => {
  await page.openFiles(editor, folder, { "all1.txt": "1\n2\n", "all2.txt": "x\n" });
  const count = await inPage(`async (frame) => frame.tabs.tabQueries.tabs().length`);
  await macroMenu("Play macro on all open files…");
  await pick("Play macro on all open files", "tail");
  await answerPrompt("Play macro on all open files", "1");
  await waitFor(async () => (await message()) === `Played the macro in ${count} files.`, "the playback in every file");
  const texts = await inPage(`async (frame) => Object.fromEntries(frame.tabs.tabQueries.tabs().map((t) => [t.name, t.state.doc.toString()]))`);
  assert.equal(texts["all1.txt"], "!  1\n2\n");
  assert.equal(texts["all2.txt"], "!  x\n");
});

const F3 = "\uE033";
const selection = () => inPage(`async (frame) => frame.tabs.tabQueries.active().state.selection.ranges.map((r) => [r.from, r.to])`);
const setFindField = (name, value) => page.setFindField(editor, name, value);

/** Starts recording, then opens the Find panel and sets its search text. */
async function recordFromFindPanel(search) {
  await focusEditor();
  await macroMenu("Start recording");
  await waitFor(async () => (await message()) === "Recording macro…", "the recording to start");
  await focusEditor();
  await press([keys.alt, F3]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search input[name=search]");`), "the Find panel");
  await setFindField("search", search);
}

test("a recorded Find panel search and a Quick Find search play back with their own search text", async () => {
  const start = "one two one two one\n";
  await page.openFiles(editor, folder, { "find.txt": start });
  await recordFromFindPanel("two");
  await focusEditor();
  await press(F3);
  await waitFor(async () => JSON.stringify(await selection()) === "[[4,7]]", "the first match");
  await type("2");
  await press([keys.ctrl, keys.shift, "r"]);
  await waitFor(async () => (await message()) === "Macro saved.", "the recording to stop");
  const steps = await inPage(`async (frame) => JSON.parse(frame.settings().text("macro-v1"))`);
  const search = steps.find((s) => s.id === "Find next")?.search;
  assert.equal(search?.search, "two", JSON.stringify(steps));
  assert.deepEqual(steps.at(-1), { kind: "text", text: "2" });

  // The panel now searches for something else; the playback uses the recorded search and puts the panel's back.
  await setFindField("search", "one");
  await page.openFiles(editor, folder, { "again.txt": start });
  // The Find panel's field shows the view's own query ("" while the panel has never searched here).
  const panelSearch = () => editor.execute(`return document.querySelector("#surface .cm-search input[name=search]")?.value ?? "";`);
  const before = await panelSearch();
  await focusEditor();
  await press([keys.ctrl, "m"]);
  await waitFor(async () => (await message()) === "Macro played once.", "the playback");
  assert.equal(await text(), "one 2 one two one\n");
  assert.notEqual(before, "two");
  assert.equal(await panelSearch(), before);
  await focusEditor();
  await press([keys.ctrl, "z"]);
  assert.equal(await text(), start);

  // Quick Find: the text typed into the bar becomes one find step.
  await page.openFiles(editor, folder, { "quick.txt": start });
  await focusEditor();
  await macroMenu("Start recording");
  await waitFor(async () => (await message()) === "Recording macro…", "the second recording to start");
  await focusEditor();
  await press([keys.ctrl, "f"]);
  await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("aria-label") === "Quick Find text";`), "the Quick Find field");
  await type("two");
  await waitFor(async () => JSON.stringify(await selection()) === "[[4,7]]", "the Quick Find match");
  await press(keys.escape);
  await waitFor(editorFocused, "the editor focus after Quick Find");
  await type("Q");
  await press([keys.ctrl, keys.shift, "r"]);
  await waitFor(async () => (await message()) === "Macro saved.", "the second recording to stop");
  assert.deepEqual(await inPage(`async (frame) => JSON.parse(frame.settings().text("macro-v1"))`), [
    { kind: "find", op: "next", search: "two", replace: "", caseSensitive: false, regexp: false, wholeWord: false, literal: true },
    { kind: "text", text: "Q" },
  ]);
  await page.openFiles(editor, folder, { "quick2.txt": start });
  await focusEditor();
  await press([keys.ctrl, "m"]);
  await waitFor(async () => (await message()) === "Macro played once.", "the Quick Find playback");
  assert.equal(await text(), "one Q one two one\n");
});

test("a search by the editor's own Find next becomes a find step that plays in another tab", async () => {
  const start = "one two one two one\n";
  await page.openFiles(editor, folder, { "stock.txt": start });
  await recordFromFindPanel("two");
  await inPage(`async (frame) => frame.stockFindNext(frame.EditorView.findFromDOM(document.querySelector("#surface .cm-editor")))`);
  await waitFor(async () => JSON.stringify(await selection()) === "[[4,7]]", "the first match");
  await focusEditor();
  await type("2");
  await press([keys.ctrl, keys.shift, "r"]);
  await waitFor(async () => (await message()) === "Macro saved.", "the recording to stop");
  // The Find command that opened the panel gives way to the find step.
  assert.deepEqual(await inPage(`async (frame) => JSON.parse(frame.settings().text("macro-v1"))`), [
    { kind: "find", op: "next", search: "two", replace: "", caseSensitive: false, regexp: false, wholeWord: false },
    { kind: "text", text: "2" },
  ]);

  await setFindField("search", "one");
  await page.openFiles(editor, folder, { "stock2.txt": start });
  await focusEditor();
  await press([keys.ctrl, "m"]);
  await waitFor(async () => (await message()) === "Macro played once.", "the playback");
  assert.equal(await text(), "one 2 one two one\n");
  await focusEditor();
  await press([keys.ctrl, "z"]);
  assert.equal(await text(), start);
});

test("the other pane of a split view taking the focus stops and saves the recording", async () => {
  await page.openFiles(editor, folder, { "split.txt": "abc\n" });
  await inPage(`async (frame) => frame.tabs.setSplitLayout("vertical")`);
  await waitFor(() => editor.execute(`return document.querySelectorAll("#surface .editor-pane").length === 2;`), "two panes");
  await editor.execute(`document.querySelectorAll("#surface .editor-pane .cm-content")[0].focus();`);
  await macroMenu("Start recording");
  await waitFor(async () => (await message()) === "Recording macro…", "the recording to start");
  await editor.execute(`document.querySelectorAll("#surface .editor-pane .cm-content")[0].focus();`);
  await type("Z");
  await editor.execute(`document.querySelectorAll("#surface .editor-pane .cm-content")[1].focus();`);
  await waitFor(async () => (await message()) === "Macro saved.", "the recording to stop");
  assert.equal(await editor.execute(`return document.getElementById("macro-recording").hidden;`), true);
  assert.deepEqual(await inPage(`async (frame) => JSON.parse(frame.settings().text("macro-v1"))`), [{ kind: "text", text: "Z" }]);
  await inPage(`async (frame) => frame.tabs.setSplitLayout("single")`);
});

test("Play macro to end of file chosen with the pointer from the Macro menu plays every line and gives the focus back", async () => {
  await page.openFiles(editor, folder, { "dash-rec.txt": "r\ns\n" });
  await focusEditor();
  await press([keys.ctrl, keys.shift, "r"]);
  await waitFor(async () => (await message()) === "Recording macro…", "the recording to start");
  await type("-");
  await press(keys.down, keys.home);
  await press([keys.ctrl, keys.shift, "r"]);
  await waitFor(async () => (await message()) === "Macro saved.", "the recording to stop");

  await page.openFiles(editor, folder, { "dash.txt": "a\nb\nc\nd\n" });
  await focusEditor();
  await page.pointer(editor, '#menu-bar [data-menu="Macro"]', [[0, 0], "down", "up"]);
  await waitFor(async () => (await menuRows()).includes("Play macro to end of file"), "the Macro menu");
  // Every row of the menu takes the pointer itself, even where the editor's breadcrumbs lie under it.
  const covered = await editor.execute(`return [...document.querySelectorAll(".menu-bar-popup .menu-item")].flatMap((item) => {
    const r = item.getBoundingClientRect();
    // A disabled row lets the press through to its list, which lies above the editor too.
    const owner = item.disabled ? item.closest(".menu-bar-popup") : item;
    return owner.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)) ? [] : [item.textContent];
  });`);
  assert.deepEqual(covered, []);
  await editor.execute(`[...document.querySelectorAll(".menu-bar-popup .menu-item")].find((i) => i.querySelector(".menu-label").textContent === "Play macro to end of file").dataset.pick = "";`);
  await page.pointer(editor, ".menu-bar-popup [data-pick]", [[-60, 0], "down", "up"]);
  await waitFor(async () => (await message()) === "Macro played 4 times.", "the playback to the end of the file");
  assert.equal(await text(), "-a\n-b\n-c\n-d\n");
  await waitFor(editorFocused, "the editor focus after playing");
});

test("a paste by Ctrl+V and Shift+Insert records the pasted text, so the macro replays it whatever the clipboard holds then", async () => {
  await page.openFiles(editor, folder, { "paste-rec.txt": "" });
  await focusEditor();
  page.setClipboardText(editor, "one");
  await press([keys.ctrl, keys.shift, "r"]);
  await waitFor(async () => (await message()) === "Recording macro…", "the recording to start");
  await type("<");
  await press([keys.ctrl, "v"]);
  await waitFor(async () => (await text()) === "<one", "the first paste");
  await press([keys.shift, "\uE016"]);
  await waitFor(async () => (await text()) === "<oneone", "the second paste");
  await type(">");
  await press([keys.ctrl, keys.shift, "r"]);
  await waitFor(async () => (await message()) === "Macro saved.", "the recording to stop");
  assert.deepEqual(await inPage(`async (frame) => JSON.parse(frame.settings().text("macro-v1"))`), [{ kind: "text", text: "<oneone>" }]);

  page.setClipboardText(editor, "two");
  await page.openFiles(editor, folder, { "paste-play.txt": "" });
  await focusEditor();
  await press([keys.ctrl, "m"]);
  await waitFor(async () => (await message()) === "Macro played once.", "the playback");
  assert.equal(await text(), "<oneone>");
});

test("a key macro played 100 times from Repeat macro… is undone by one Ctrl+Z, even when the git base arrives meanwhile", async () => {
  const start = "abc\n".repeat(120);
  await page.openFiles(editor, folder, { "keys.txt": start });
  await macroMenu("New macro…");
  await waitFor(() => dialogOpen("Edit macro"), "the Edit macro dialog");
  await editor.execute(`document.querySelector("dialog[open] textarea").value = 'Type ";"\\nKey Down\\nKey End';`);
  await clickButton("Save macro");
  await waitFor(async () => (await message()).startsWith("Saved as the last recording"), "the macro to be saved");
  // The window taking the focus fetches the git base again once the cached one is two seconds old.
  await new Promise((resolve) => setTimeout(resolve, 2100));
  await focusEditor();
  await press([keys.ctrl, "l"]);
  await waitFor(() => dialogOpen("Number of times, or end"), "the Repeat macro prompt");
  await editor.execute(`document.querySelector("dialog[open] input").value = "100";
    window.dispatchEvent(new Event("focus"));
    [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Play").click();`);
  await waitFor(async () => (await message()) === "Macro played 100 times.", "the playback");
  const lines = start.split("\n");
  const played = lines.map((line, i) => (i === 0 ? `;${line}` : i < 100 ? `${line};` : line)).join("\n");
  assert.equal(await text(), played);
  await waitFor(editorFocused, "the editor focus after playing");
  await press([keys.ctrl, "z"]);
  assert.equal(await text(), start);
});
