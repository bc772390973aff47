// Find and Replace in the real window: the Find panel from its key, wrapping,
// the open-tabs scope, Replace All's limit and its single undo step, the
// open-tabs confirmation, the toolbar's find box and saved searches.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const type = (text) => page.type(editor, text);
const press = (...sequence) => page.press(editor, ...sequence);

const { editor, folder } = useEditor({ folder: "docs" });

const openFiles = (files) => page.openFiles(editor, folder, files);

/** The active tab's name, selection, message and (optionally) its text. */
const activeState = (withText = false) =>
  inPage(
    `async (frame, withText) => {
      const tab = frame.tabs.tabQueries.active();
      const s = tab.state;
      return {
        tab: tab.name,
        selection: s.selection.ranges.map((r) => [r.from, r.to]),
        message: document.getElementById("message").textContent,
        text: withText ? s.doc.toString() : undefined,
        panel: !!document.querySelector("#surface .cm-search"),
      };
    }`,
    withText,
  );

const message = () => editor.execute(`return document.getElementById("message").textContent;`);

/** Closes every tab, dropping unsaved edits. */
async function closeEverything() {
  await editor.execute(`window.__bqClosed = undefined;
    import("/assets/frame.js").then((f) => f.tabs.closeAll()).then(() => { window.__bqClosed = true; });`);
  for (;;) {
    const state = await editor.execute(`return window.__bqClosed ? "done" : document.querySelector("dialog[open]") ? "dialog" : null;`);
    if (state === "done") break;
    if (state === "dialog") await answerDialog("No");
    await new Promise((r) => setTimeout(r, 50));
  }
}

const shownDialog = () =>
  waitFor(
    () =>
      editor.execute(`const d = document.querySelector("dialog[open]");
        return d ? { title: d.querySelector("h2")?.textContent, text: d.querySelector(".dialog-text")?.textContent } : null;`),
    "a dialog",
  );

async function answerDialog(label) {
  await editor.execute(
    `const d = document.querySelector("dialog[open]");
     [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[0]).click();`,
    label,
  );
}

/** Sets a panel field as if typed (the panel commits on input). */
const setField = (name, value) => page.setFindField(editor, name, value);

/** Runs a command by its label through the command palette. */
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

const clickPanel = (selector) => page.click(editor, `#surface .cm-search ${selector}`);

beforeEach(async () => {
  await closeEverything();
  await inPage(`async (frame) => { for (const k of ["find-scope", "wrap-editor-search", "regex-dialect", "saved-searches", "find-history"]) frame.settings().remove(k); }`);
});

test("Alt+F3 opens Find; typing and Enter select the next match; at the last match Enter wraps silently", async () => {
  await openFiles({ "one.txt": "alpha needle beta\nneedle gamma\n" });
  await press([keys.alt, "\uE033"]);
  await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("name") === "search";`), "the find field's focus");
  await type("needle");
  await press(keys.enter);
  let state = await activeState();
  assert.deepEqual(state.selection, [[6, 12]]);
  await press(keys.enter);
  state = await activeState();
  assert.deepEqual(state.selection, [[18, 24]]);
  await press(keys.enter);
  state = await activeState();
  assert.deepEqual(state.selection, [[6, 12]], "wrapped to the first match");
  assert.doesNotMatch(state.message, /wrapped/);
  assert.equal(state.panel, true);
  // The find history got the text.
  const history = await inPage(`async (frame) => frame.settings().json("find-history")`);
  assert.deepEqual(history, ["needle"]);
});

test("text with a hyphen is found by the Find panel, counted, replaced by Replace all, and found by the toolbar box and F3", async () => {
  const text = "a { margin-left: 0; }\nb { margin-left: 1px; }\nrun --flags on 2026-12-27\n";
  await openFiles({ "style.txt": text });
  await press([keys.alt, "\uE033"]);
  await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("name") === "search";`), "the find field's focus");
  await type("margin-left");
  await press(keys.enter);
  let state = await activeState();
  assert.deepEqual(state.selection, [[4, 15]]);
  await press([keys.shift, keys.enter]);
  assert.deepEqual((await activeState()).selection, [[26, 37]], "Shift+Enter goes back, wrapping");
  await clickPanel("button[name=count]");
  assert.equal(await editor.execute(`return document.querySelector("#surface .cm-search .find-count").textContent;`), "2 matches");
  await setField("replace", "padding-left");
  await clickPanel("button[name=replaceAll]");
  await waitFor(async () => (await message()) === "Replaced 2 matches.", "the replace message");
  state = await activeState(true);
  assert.equal(state.text, text.replaceAll("margin-left", "padding-left"));
  await press(keys.escape);
  // One undo step takes the replacement back (and leaves the tab unmodified for the next test).
  await inPage(`async () => document.querySelector("#surface .cm-content").focus()`);
  await press([keys.ctrl, "z"]);
  assert.equal((await activeState(true)).text, text);

  // The toolbar box shows the panel's pattern; what is typed over it is searched.
  const at = (word) => [[text.indexOf(word), text.indexOf(word) + word.length]];
  const typeInToolbar = async (word) => {
    await page.click(editor, "#toolbar-find");
    await editor.execute(`document.getElementById("toolbar-find").select();`);
    await type(word);
  };
  await typeInToolbar("--flags");
  await press(keys.enter);
  assert.deepEqual((await activeState()).selection, at("--flags"));
  await typeInToolbar("2026-12-27");
  await inPage(`async (frame) => { const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane")); view.dispatch({ selection: { anchor: 0 } }); view.focus(); }`);
  await press("\uE033");
  state = await activeState();
  assert.deepEqual(state.selection, at("2026-12-27"), "F3 goes on with the toolbar's text");
  assert.doesNotMatch(state.message, /Invalid|regular expression/);
});

test("the open-tabs scope moves through three tabs and says the search wrapped only for an earlier tab", async () => {
  await openFiles({ "a.txt": "x needle\n", "b.txt": "nothing here\n", "c.txt": "needle y\r\nneedle z\r\n" });
  await inPage(`async (frame) => frame.tabs.activate(frame.tabs.tabQueries.tabs()[1])`);
  await press([keys.alt, "\uE033"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search select[name=find-scope]");`), "the panel");
  await editor.execute(`const s = document.querySelector("#surface .cm-search select[name=find-scope]");
    s.value = "tabs"; s.dispatchEvent(new Event("change", { bubbles: true }));`);
  await setField("search", "needle");
  const steps = [];
  for (let i = 0; i < 4; i++) {
    await clickPanel("button[name=next]");
    await waitFor(async () => (await message()).startsWith("Match in "), "a match");
    const state = await activeState();
    steps.push([state.tab, state.selection[0], state.message]);
    await editor.execute(`document.getElementById("message").textContent = "";`);
  }
  assert.deepEqual(steps, [
    ["c.txt", [0, 6], "Match in c.txt"],
    ["c.txt", [9, 15], "Match in c.txt"],
    ["a.txt", [2, 8], "Match in a.txt · Search wrapped"],
    ["c.txt", [0, 6], "Match in c.txt"],
  ]);
  assert.equal(await inPage(`async (frame) => frame.settings().text("find-scope")`), "tabs");
});

test("Replace All refuses 100,001 edits and leaves the text; 100,000 are one step that one Ctrl+Z undoes", async () => {
  const filler = "-".repeat(150);
  const text = `${`needle abc ${filler}\r\n`.repeat(100_000)}needle end\r\n`;
  await openFiles({ "big.txt": text });
  await press([keys.alt, "\uE033"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the panel");
  await setField("search", "needle");
  await setField("replace", "pin");
  await clickPanel("button[name=replaceAll]");
  await waitFor(async () => (await message()) === "More than 100,000 edits would be made. Narrow the search first.", "the limit message");
  const unchanged = await inPage(`async (frame) => frame.tabs.tabQueries.active().state.doc.length`);
  assert.equal(unchanged, text.length - 100_001);
  await clickPanel("input[name=re]");
  await setField("search", "needle(?= abc)");
  await clickPanel("button[name=replaceAll]");
  await waitFor(async () => (await message()) === "Replaced 100,000 matches.", "the replace message");
  const after = await inPage(`async (frame) => {
    const doc = frame.tabs.tabQueries.active().state.doc;
    return { length: doc.length, first: doc.line(1).text.slice(0, 10), last: doc.line(100001).text };
  }`);
  assert.deepEqual(after, { length: text.length - 100_001 - 300_000, first: "pin abc --", last: "needle end" });
  await inPage(`async () => document.querySelector("#surface .cm-content").focus()`);
  await press([keys.ctrl, "z"]);
  const undone = await inPage(`async (frame) => frame.tabs.tabQueries.active().state.doc.line(1).text.slice(0, 10)`);
  assert.equal(undone, "needle abc");
  assert.equal(await inPage(`async (frame) => frame.tabs.tabQueries.active().state.doc.length`), text.length - 100_001);
});

test("an edit during the open-tabs confirmation replaces nothing", async () => {
  await openFiles({ "p.txt": "cat cat\n", "q.txt": "cat\n" });
  await press([keys.alt, "\uE033"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the panel");
  await setField("search", "cat");
  await setField("replace", "dog");
  await runFromPalette("Replace in open tabs…");
  const dialog = await shownDialog();
  assert.equal(dialog.title, "Replace in open tabs");
  assert.equal(
    dialog.text,
    'Replace "cat" with "dog" in open tabs?\n\n3 edits across 2 tab(s)\np.txt — 2\nq.txt — 1\n\nReview the edits in each tab before saving.',
  );
  // The background tab changes while the question is shown.
  await inPage(`async (frame) => {
    const tab = frame.tabs.tabQueries.tabs()[0];
    tab.state = tab.state.update({ changes: { from: 0, insert: "x" } }).state;
  }`);
  await answerDialog("Yes");
  await waitFor(async () => (await message()) === "An open tab or the search changed. Run the preview again.", "the changed message");
  const texts = await inPage(`async (frame) => frame.tabs.tabQueries.tabs().map((t) => t.state.doc.toString())`);
  assert.deepEqual(texts, ["xcat cat\n", "cat\n"]);
  // Asked again, the edits go to both tabs.
  await runFromPalette("Replace in open tabs…");
  await shownDialog();
  await answerDialog("Yes");
  await waitFor(async () => (await message()) === "Applied 3 edits across 2 open tab(s).", "the applied message");
  const replaced = await inPage(`async (frame) => frame.tabs.tabQueries.tabs().map((t) => t.state.doc.toString())`);
  assert.deepEqual(replaced, ["xdog dog\n", "dog\n"]);
});

test("the toolbar box finds on Enter and brings the history back with Up", async () => {
  await openFiles({ "t.txt": "one two one two\n" });
  await inPage(`async (frame) => frame.settings().setJson("find-history", ["two"])`);
  await page.click(editor, "#toolbar-find");
  await type("one");
  await press(keys.enter);
  assert.deepEqual((await activeState()).selection, [[0, 3]]);
  await page.click(editor, "#toolbar-find");
  await press(keys.enter);
  assert.deepEqual((await activeState()).selection, [[8, 11]]);
  await press(keys.up);
  assert.equal(await editor.execute(`return document.getElementById("toolbar-find").value;`), "one");
  await press(keys.up);
  assert.equal(await editor.execute(`return document.getElementById("toolbar-find").value;`), "two");
  await press(keys.enter);
  assert.deepEqual((await activeState()).selection, [[12, 15]]);
  // Down past the newest entry brings back the text typed before the walk.
  await press(keys.down, keys.down);
  assert.equal(await editor.execute(`return document.getElementById("toolbar-find").value;`), "one");
});

test("opening a saved search sets its dialect and puts its query into the panel", async () => {
  await openFiles({ "s.txt": "id 42 and 7\n" });
  await inPage(`async (frame) => frame.settings().setJson("saved-searches", [
    { name: "digits", query: { search: "\\\\d+", replace: "", caseSensitive: false, regexp: true, wholeWord: false, literal: false }, dialect: "unix" },
    { name: "broken", query: { search: "(", regexp: true }, dialect: "native" },
  ])`);
  await runFromPalette("Open saved search…");
  const options = await waitFor(
    () => editor.execute(`const d = document.querySelector("dialog.list-picker[open]");
      return d ? [...d.querySelectorAll(".picker-label")].map((l) => l.textContent) : null;`),
    "the picker",
  );
  assert.deepEqual(options, ["digits"]);
  await press(keys.enter);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the panel");
  const panel = await editor.execute(`const p = document.querySelector("#surface .cm-search");
    return { search: p.querySelector("input[name=search]").value, re: p.querySelector("input[name=re]").checked,
      dialect: p.querySelector("select[name=regex-dialect]").value };`);
  assert.deepEqual(panel, { search: "\\d+", re: true, dialect: "unix" });
  assert.equal(await inPage(`async (frame) => frame.settings().text("regex-dialect")`), "unix");
  await press(keys.enter);
  assert.deepEqual((await activeState()).selection, [[3, 5]]);
});

test("an expression that does not compile keeps the panel open with its message; Special characters follows Regex", async () => {
  await openFiles({ "r.txt": "a(b\n" });
  await press([keys.alt, "\uE033"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the panel");
  await clickPanel("input[name=re]");
  await setField("search", "a(");
  await editor.execute(`document.querySelector("#surface .cm-search input[name=search]").focus();`);
  await press(keys.enter);
  await waitFor(async () => (await message()) === "Enter a valid search first.", "the message");
  const panel = await editor.execute(`const p = document.querySelector("#surface .cm-search");
    return { special: p.querySelector("input[name=special-characters]").disabled, dialect: p.querySelector("select[name=regex-dialect]").disabled,
      help: p.querySelector("button[name=regex-help]").hidden };`);
  assert.deepEqual(panel, { special: true, dialect: false, help: false });
  await clickPanel("input[name=re]");
  await editor.execute(`document.querySelector("#surface .cm-search input[name=search]").focus();`);
  await press(keys.enter);
  assert.deepEqual((await activeState()).selection, [[0, 2]]);
  const off = await editor.execute(`const p = document.querySelector("#surface .cm-search");
    return [p.querySelector("input[name=special-characters]").disabled, p.querySelector("button[name=regex-help]").hidden];`);
  assert.deepEqual(off, [false, true]);
});
