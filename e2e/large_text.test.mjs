// The large-text view in the real window, on a generated CR LF file over 16 MiB:
// paging, the line box, a page edit saved byte for byte, Find, a regex across
// lines and Replace All on disk.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const click = (selector) => page.click(editor, selector);
const type = (text) => page.type(editor, text);
const press = (...sequence) => page.press(editor, ...sequence);

const lineCount = 720000;
const row = (n) => `row ${String(n).padStart(7, "0")} lorem ipsum`;

/** The 720,000 lines of the test file; a few carry markers the searches look for. */
function rows() {
  const lines = [];
  for (let n = 1; n <= lineCount; n++) {
    if (n === 5000 || n === 400000) lines.push(`row ${n} has NEEDLE here`);
    else if (n === 300000) lines.push("begin-block");
    else if (n === 300001) lines.push("end-block");
    else lines.push(row(n));
  }
  return lines;
}

/** 720,000 lines ending in `lineBreak` (CR LF unless given; about 18 MB). */
function largeFile(name, lineBreak = "\r\n") {
  const text = rows().join(lineBreak) + lineBreak;
  const path = join(folder, name);
  writeFileSync(path, text);
  return { path, text };
}

/** Runs `body` in the page with the view's page surface (a CodeMirror view) as `page`; null without the view. */
const onSurface = (body, ...args) =>
  inPage(
    `(frame, ...args) => {
      const area = document.querySelector("section.large-text .large-text-area");
      const page = area && frame.EditorView.findFromDOM(area.querySelector(".cm-editor"));
      return page ? (${body})(page, area, ...args) : null;
    }`,
    ...args,
  );

/** The number the line-number column shows for the first line in sight, "" while it shows none. */
const gutterFirst = `[...document.querySelectorAll("section.large-text .large-text-gutter .cm-gutterElement")]
  .find((e) => e.style.visibility !== "hidden")?.textContent ?? ""`;

const viewState = () =>
  onSurface(`(page, area) => {
    const v = area.closest("section.large-text");
    const text = page.state.doc.toString();
    const { from, to } = page.state.selection.main;
    const button = (text) => [...v.querySelectorAll("button")].find((b) => b.textContent === text);
    return {
      status: v.querySelector("[role=status]").textContent,
      busy: area.getAttribute("aria-busy") === "true",
      offset: v.querySelector(".large-offset").value,
      firstLine: text.split("\\n")[0],
      lines: page.state.doc.lines,
      selected: text.slice(from, to),
      gutterFirst: ${gutterFirst},
      previousDisabled: button("Previous page").disabled,
      nextDisabled: button("Next page").disabled,
      saveShown: !button("Save page").hidden,
      message: document.getElementById("message").textContent,
      title: document.title,
      focused: document.activeElement?.getAttribute("aria-label") ?? null,
    };
  }`);

/** Waits until the view shows a page whose status line satisfies `check`. */
async function settled(check = () => true) {
  let last;
  try {
    return await waitFor(async () => {
      last = await viewState();
      return last && !last.busy && /Bytes|No text/.test(last.status) && check(last) ? last : null;
    }, "the large-text page");
  } catch (error) {
    throw new Error(`${error.message}; the view showed ${JSON.stringify(last)}`);
  }
}

const setValue = (selector, value) =>
  editor.execute(
    `const box = document.querySelector(arguments[0]); box.value = arguments[1]; box.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    value,
  );

const clickButton = (text) =>
  editor.execute(
    `[...document.querySelectorAll("section.large-text button")].find((b) => b.textContent === arguments[0]).click();`,
    text,
  );

const shownDialog = () =>
  waitFor(
    () =>
      editor.execute(`const d = document.querySelector("dialog[open]");
        return d ? { title: d.querySelector("h2")?.textContent, text: d.querySelector(".dialog-text")?.textContent } : null;`),
    "a dialog",
  );

const answerDialog = (label) =>
  editor.execute(
    `const d = document.querySelector("dialog[open]");
     [...d.querySelectorAll(".dialog-buttons button")].find((b) => b.textContent === arguments[0]).click();`,
    label,
  );

async function open(path) {
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", path);
  return settled();
}

const closeAll = () => inPage("(frame) => frame.tabs.closeAll()");

const { editor, folder } = useEditor({ folder: "large" });

test("paging and the line box", async () => {
  const { path } = largeFile("paging.txt");
  let state = await open(path);
  assert.equal(state.firstLine, row(1));
  assert.equal(state.previousDisabled, true);
  assert.equal(state.offset, "0");
  state = await settled((s) => s.gutterFirst === "1");
  assert.match(state.status, /^Lines 1–\d[\d,]* of 720,001 · Bytes 0–\d[\d,]* of 17,999,978$/);
  assert.match(await editor.execute("return document.getElementById('cursor').textContent;"), /bytes {2}· {2}UTF-8 {2}· {2}Large text file$/);
  // The page's text follows the editor font, as every editor view does.
  const fonts = await editor.execute(`const scroller = document.querySelector("section.large-text .cm-scroller");
    const probe = document.createElement("span");
    probe.style.fontFamily = "var(--editor-font-family)";
    probe.style.fontWeight = "var(--editor-font-weight)";
    scroller.append(probe);
    const [text, editorFont] = [getComputedStyle(scroller), getComputedStyle(probe)];
    const out = { family: [text.fontFamily, editorFont.fontFamily], weight: [text.fontWeight, editorFont.fontWeight] };
    probe.remove();
    return out;`);
  assert.equal(fonts.family[0], fonts.family[1]);
  assert.equal(fonts.weight[0], fonts.weight[1]);
  assert.notEqual(fonts.family[0], "monospace");

  await clickButton("Next page");
  state = await settled((s) => s.offset === "10000");
  assert.equal(state.previousDisabled, false);
  assert.match(state.status, /Bytes 65,5\d\d–/);
  await clickButton("Previous page");
  state = await settled((s) => s.offset === "0");
  assert.equal(state.firstLine, row(1));

  // Ctrl+G reaches the line box; '1,000' goes to line 1000.
  await click("section.large-text .large-text-area");
  await press([keys.ctrl, "g"]);
  assert.equal((await viewState()).focused, "Line number");
  for (const bad of ["0", "abc"]) {
    await setValue("section.large-text .large-line", bad);
    await clickButton("Go to line");
    state = await viewState();
    assert.equal(state.message, "Enter a line number.");
    assert.equal(state.focused, "Line number");
  }
  await setValue("section.large-text .large-line", "1,000");
  await clickButton("Go to line");
  state = await settled((s) => s.firstLine === row(1000) && s.gutterFirst === "1000");
  assert.equal(state.focused, "Large file text page");
  assert.equal(state.offset, (999 * 25).toString(16).toUpperCase());

  // The file ends with a line break: its last (empty) line shows the line before it.
  await setValue("section.large-text .large-line", "720001");
  await clickButton("Go to line");
  state = await settled((s) => s.gutterFirst === "720000");
  assert.equal(state.firstLine, row(720000));
  await setValue("section.large-text .large-line", "900000");
  await clickButton("Go to line");
  state = await settled((s) => s.gutterFirst === "720000" && /past the end/.test(s.message));
  assert.equal(state.message, "Line 900,000 is past the end. The file has 720,001 lines, so this shows the last one.");

  await setValue("section.large-text .large-offset", "0x1000000000");
  await clickButton("Go to offset");
  assert.equal((await viewState()).message, "Enter a hexadecimal byte offset within the file.");
  await closeAll();
});

test("the page has the focus as the tab opens: PgDn and Ctrl+End move in it without a click", async () => {
  const { path } = largeFile("focus.txt");
  let state = await open(path);
  assert.equal(state.focused, "Large file text page");
  const caret = () => onSurface("(page) => ({ at: page.state.selection.main.head, length: page.state.doc.length, top: page.scrollDOM.scrollTop })");
  await press("\uE00F");
  // The surface scrolls to the caret in its next frame.
  let paged;
  await waitFor(async () => {
    paged = await caret();
    return paged.at > 0 && paged.top > 0;
  }, "Page Down to move and scroll").catch(() => assert.fail(JSON.stringify(paged)));
  await press([keys.ctrl, keys.end]);
  const end = await caret();
  assert.equal(end.at, end.length);
  state = await viewState();
  assert.equal(state.saveShown, false);
  await closeAll();
});

test("Ctrl+F in a large-text tab goes to its find box: the typed text is searched, never typed into the page", async () => {
  const { path, text } = largeFile("quick.txt");
  await open(path);
  await click("section.large-text .large-text-area");
  await press([keys.ctrl, "f"]);
  await waitFor(async () => (await viewState()).focused === "Find text across the file", "the find box focused");
  await type("NEEDLE");
  await press(keys.enter);
  let state = await settled((s) => s.selected === "NEEDLE");
  assert.equal(state.offset, text.indexOf("NEEDLE").toString(16).toUpperCase());
  assert.equal(state.saveShown, false);
  assert.doesNotMatch(state.status, /Unsaved page/);
  assert.equal(await inPage("(frame) => frame.tabs.tabQueries.active().largeTextDraft === undefined"), true);
  // Search › Quick Find does the same from the menu.
  await click("section.large-text .large-text-area");
  await page.chooseMenu(editor, "Search", "Quick Find");
  await waitFor(async () => (await viewState()).focused === "Find text across the file", "the find box focused from the menu");
  state = await viewState();
  assert.notEqual(state.message, "Open a text document first.");
  assert.equal(await editor.execute(`return document.getElementById("quick-find").hidden;`), true);
  await closeAll();
});

test("Edit › Copy takes the page's selected text to the active clipboard", async () => {
  const { path } = largeFile("copy.txt");
  await open(path);
  await onSurface("(page) => { page.focus(); page.dispatch({ selection: { anchor: 4, head: 11 } }); }");
  await page.chooseMenu(editor, "Edit", "Copy");
  await waitFor(() => page.x11(editor, "xclip", "-selection", "clipboard", "-o") === "0000001", "the selection on the X clipboard");
  await closeAll();
});

test("a page edit is saved byte for byte: CR LF around it is kept and new lines get CR LF", async () => {
  const { path, text } = largeFile("edit.txt");
  await open(path);
  await onSurface("(page, _area, at) => { page.focus(); page.dispatch({ selection: { anchor: at } }); }", 3 * row(1).length + 2);
  await type("!");
  await press(keys.enter);
  await type("new line");
  let state = await viewState();
  assert.equal(state.saveShown, true);
  assert.match(state.status, / · Unsaved page$/);
  assert.equal(state.title, "• edit.txt — Brightquill");
  assert.equal(state.nextDisabled, true);

  await press([keys.ctrl, "s"]);
  state = await settled((s) => !s.saveShown);
  assert.equal(state.message, "Saved page in edit.txt");
  assert.equal(state.title, "edit.txt — Brightquill");
  const at = text.indexOf(row(4));
  const expected = text.slice(0, at - 2) + "!\r\nnew line\r\n" + text.slice(at);
  assert.ok(readFileSync(path).equals(Buffer.from(expected)), "the file holds the edit with CR LF breaks");
  // The line numbers are those of the new version.
  await settled((s) => / of 720,002 · /.test(s.status));
  await closeAll();
});

test("a page edit through the page surface is saved byte for byte in LF and lone-CR files too", async () => {
  for (const [name, lineBreak] of [["lf.txt", "\n"], ["cr.txt", "\r"]]) {
    const { path } = largeFile(name, lineBreak);
    await open(path);
    // "!", a new line after row 3, and row 6 joined to row 5 with Backspace.
    await onSurface("(page, _area, at) => { page.focus(); page.dispatch({ selection: { anchor: at } }); }", 3 * row(1).length + 2);
    await type("!");
    await press(keys.enter);
    await type("new line");
    await onSurface("(page, _area, at) => { page.dispatch({ selection: { anchor: at } }); }", 5 * (row(1).length + 1) + "!\nnew line".length);
    await press("\uE003");
    let state = await viewState();
    assert.match(state.status, / · Unsaved page$/, name);
    await press([keys.ctrl, "s"]);
    state = await settled((s) => !s.saveShown);
    assert.equal(state.message, `Saved page in ${name}`);
    const lines = rows();
    lines.splice(2, 1, `${lines[2]}!`, "new line");
    lines.splice(5, 2, lines[5] + lines[6]);
    assert.ok(readFileSync(path).equals(Buffer.from(lines.join(lineBreak) + lineBreak)), `${name} holds the edit with its own line breaks`);
    await closeAll();
  }
});

test("the page shows before its line numbers, which fill in once the line index answers", async () => {
  const { path } = largeFile("numbers.txt");
  await open(path);
  await settled((s) => s.gutterFirst === "1");
  // Every change of the view is recorded with the first line shown and the number beside it.
  await inPage(`(frame) => {
    const v = document.querySelector("section.large-text");
    window.__largeTextSteps = [];
    const read = () => {
      const page = frame.EditorView.findFromDOM(v.querySelector(".cm-editor"));
      return { text: page.state.doc.line(1).text, number: ${gutterFirst} };
    };
    window.__largeTextWatch = new MutationObserver(() => window.__largeTextSteps.push(read()));
    window.__largeTextWatch.observe(v, { subtree: true, childList: true, characterData: true, attributes: true });
  }`);
  await setValue("section.large-text .large-offset", (2999 * 25).toString(16));
  await clickButton("Go to offset");
  const state = await settled((s) => s.gutterFirst === "3000");
  assert.match(state.status, /^Lines 3,000–/);
  const steps = await inPage("() => { window.__largeTextWatch.disconnect(); return window.__largeTextSteps; }");
  const shown = steps.findIndex((s) => s.text === row(3000));
  assert.ok(shown >= 0, JSON.stringify(steps.slice(0, 5)));
  assert.equal(steps[shown].number, "", "the page's text is shown before any line number");
  assert.ok(steps.slice(shown).some((s) => s.number === "3000"), "the numbers arrive later");
  await closeAll();
});

test("an edited page refuses to move or search until its edits are discarded", async () => {
  const { path, text } = largeFile("discard.txt");
  await open(path);
  await click("section.large-text .large-text-area");
  await type("x");
  await setValue("section.large-text .large-line", "10");
  await clickButton("Go to line");
  assert.equal((await viewState()).message, "Save or discard the current page edits before moving.");
  await setValue("section.large-text .large-find", "row");
  await clickButton("Find next");
  assert.equal((await viewState()).message, "Save or discard the current page edits before searching.");
  await clickButton("Discard page edits");
  assert.deepEqual(await shownDialog(), { title: "Brightquill", text: "Discard unsaved page edits in discard.txt?" });
  await answerDialog("Yes");
  const state = await settled((s) => !s.saveShown);
  assert.equal(state.firstLine, row(1));
  assert.equal(state.title, "discard.txt — Brightquill");
  assert.ok(readFileSync(path).equals(Buffer.from(text)));
  await closeAll();
});

test("Find next twice with a regular expression, then a regex across lines", async () => {
  const { path, text } = largeFile("find.txt");
  await open(path);
  await setValue("section.large-text .large-find", "NEEDLE|begin");
  await editor.execute(`const box = document.querySelector("section.large-text label input"); box.click();`);
  await clickButton("Find next");
  let state = await settled((s) => s.selected === "NEEDLE");
  assert.equal(state.offset, text.indexOf("NEEDLE").toString(16).toUpperCase());
  // F3 presses Find next: the second search continues after the first match.
  await click("section.large-text .large-find");
  await press("\uE033");
  state = await settled((s) => s.selected === "begin" && s.offset === text.indexOf("begin-block").toString(16).toUpperCase());
  await clickButton("Find next");
  state = await settled((s) => s.selected === "NEEDLE" && s.offset === text.lastIndexOf("NEEDLE").toString(16).toUpperCase());
  await clickButton("Find next");
  state = await settled((s) => s.message === "Search wrapped around the file.");
  assert.equal(state.offset, text.indexOf("NEEDLE").toString(16).toUpperCase());

  await setValue("section.large-text .large-find", "block\\r?\\nend");
  await editor.execute(`document.querySelectorAll("section.large-text label input")[1].click();`);
  await clickButton("Find next");
  state = await settled((s) => s.selected === "block\nend");
  assert.equal(state.offset, (text.indexOf("begin-block") + 6).toString(16).toUpperCase());
  await closeAll();
});

test("regex Find next finds a Kelvin sign that a folded k or an escape stands for", async () => {
  // The engine lower-cases the Kelvin sign to k: its prefilter must not pass the line by.
  const lines = rows();
  lines[600000] = "row has \u212AELVIN here";
  const text = lines.join("\r\n") + "\r\n";
  const path = join(folder, "kelvin.txt");
  writeFileSync(path, text);
  const offset = Buffer.byteLength(text.slice(0, text.indexOf("\u212A"))).toString(16).toUpperCase();
  for (const query of ["(?i)kelvin", "\\x{212A}ELVIN", "(?i)\\x{212a}elvin"]) {
    await open(path);
    await editor.execute(`const box = document.querySelector("section.large-text label input"); if (!box.checked) box.click();`);
    await setValue("section.large-text .large-find", query);
    await clickButton("Find next");
    const state = await settled((s) => s.selected === "\u212AELVIN");
    assert.equal(state.offset, offset, query);
    await closeAll();
  }
});

test("plain Find searches the file's bytes", async (t) => {
  const known = await editor.invoke("find_bytes", {}).then(
    () => true,
    (error) => !/not (available|found)|unknown command|no handler/i.test(String(error)),
  );
  if (!known) return t.skip("find_bytes is not served by this build");
  const { path, text } = largeFile("plain.txt");
  await open(path);
  await setValue("section.large-text .large-find", "NEEDLE");
  await clickButton("Find next");
  await settled((s) => s.selected === "NEEDLE" && s.offset === text.indexOf("NEEDLE").toString(16).toUpperCase());
  await clickButton("Find next");
  await settled((s) => s.selected === "NEEDLE" && s.offset === text.lastIndexOf("NEEDLE").toString(16).toUpperCase());
  await closeAll();
});

test("Replace All previews the count, asks, writes, and shows the file's start with the new stamp", async () => {
  const { path, text } = largeFile("replace.txt");
  await open(path);
  await setValue("section.large-text .large-line", "400000");
  await clickButton("Go to line");
  await settled((s) => s.gutterFirst === "400000");
  const before = await inPage("(frame) => frame.tabs.tabQueries.active().stamp");
  await clickButton("Replace…");
  await setValue("section.large-text .large-find", "NEEDLE");
  await setValue("section.large-text .large-replacement", "NEEDLE");
  await clickButton("Preview Replace All");
  assert.equal((await viewState()).message, "The replacement is identical to the search text.");

  await setValue("section.large-text .large-replacement", "PIN\nPOINT");
  await clickButton("Preview Replace All");
  assert.deepEqual(await shownDialog(), { title: "Replace all in large file", text: "Replace 2 matches in replace.txt on disk?" });
  await answerDialog("No");
  await waitFor(async () => (await viewState()).message === "Replacement canceled.", "the cancel");
  assert.ok(readFileSync(path).equals(Buffer.from(text)));

  await clickButton("Preview Replace All");
  await shownDialog();
  await answerDialog("Yes");
  const state = await settled((s) => s.message === "Replaced 2 matches in replace.txt" && s.offset === "0");
  assert.equal(state.firstLine, row(1));
  assert.ok(readFileSync(path).equals(Buffer.from(text.replaceAll("NEEDLE", "PIN\r\nPOINT"))));
  const after = await inPage("(frame) => frame.tabs.tabQueries.active().stamp");
  assert.notEqual(after, before);
  assert.equal(after, await editor.invoke("file_stamp", { path }));
  await closeAll();
});

test("the find box offers favourites, Regex help shows with Regular expression, and Ctrl+G focuses the line box", async () => {
  const { path } = largeFile("extras.txt");
  await open(path);
  const state = () =>
    editor.execute(`const v = document.querySelector("section.large-text");
      const help = v.querySelector('button[name="regex-help"]');
      return { find: !!v.querySelector('.large-text-header button[aria-label="Find favorites"]'),
        replace: !!v.querySelector('.large-text-replace button[aria-label="Replace favorites"]'),
        help: !help.hidden && !help.disabled };`);
  assert.deepEqual(await state(), { find: true, replace: true, help: false });
  await editor.execute(`const box = [...document.querySelectorAll("section.large-text label")].find((l) => l.textContent.trim() === "Regular expression").querySelector("input");
    box.click();`);
  await waitFor(async () => (await state()).help, "the Regex help button");
  await editor.execute(`document.querySelector('section.large-text button[name="regex-help"]').click();`);
  const shown = await shownDialog();
  assert.equal(shown.title, "Regular expression syntax");
  assert.match(shown.text, /^The large-text view searches with the backend's regular expressions\. Enable Match across lines/);
  await answerDialog("OK");
  await onSurface("(page) => page.focus()");
  await press([keys.ctrl, "g"]);
  await waitFor(async () => (await viewState()).focused === "Line number", "the line box focused");
  // Go to byte offset… asks, and the tab stays in the large-text view at that offset.
  await press([keys.ctrl, keys.shift, "g"]);
  const prompt = await shownDialog();
  assert.equal(prompt.title, "Go to byte offset");
  await setValue("dialog[open] input", "20000");
  await answerDialog("Go");
  await settled((s) => s.offset === "20000");
  assert.equal(await editor.execute(`return !!document.querySelector("#surface .hex-data");`), false);
  await closeAll();
});
