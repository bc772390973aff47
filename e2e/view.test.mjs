// View options, modes, Go to, zoom and the active-file commands in the real window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync, appendFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { chooseMenu, click, keys, press, type, withFrame, x11 as x11Tool, pointer as pointerSteps } from "./page.mjs";


const message = (e) => e.execute("return document.getElementById('message').textContent;");
const title = (e) => e.execute("return document.title;");

async function openFile(name, text, folder = scratch) {
  const file = join(folder, name);
  writeFileSync(file, text);
  appendFileSync(answers, `${file}\n`);
  await press(editor, [keys.ctrl, "o"]);
  await waitFor(async () => (await title(editor)) === `${name} — Brightquill`, `${name} to open`);
  await waitFor(() => editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), "the editor focus");
  return file;
}

const { editor, scratch, answers } = useEditor({ answers: true, scratch: "bq-view-", windowManager: true });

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
  assert.equal(await editor.execute(`return getComputedStyle(document.querySelector(".editor-pane .cm-lineNumbers")).display;`), "none");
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

const cursor = (e) => e.execute("return document.getElementById('cursor').textContent;");

test("Count wrapped lines numbers every row of a wrapped line, and only while the tab wraps", async () => {
  await openFile("rows.txt", `short\n${"wrapping words ".repeat(120)}\nlast\n`);
  await press(editor, [keys.ctrl, "w"]);
  await waitFor(async () => (await message(editor)) === "Word wrap on", "wrap on");
  const gutters = () => editor.execute(`const pane = document.querySelector(".editor-pane");
    const rows = pane.querySelector(".cm-wrapped-rows");
    const lines = [...pane.querySelectorAll(".cm-line")];
    return {
      counting: pane.classList.contains("cm-count-wrapped"),
      plainShown: [...pane.querySelectorAll(".cm-lineNumbers:not(.cm-wrapped-rows)")].some((g) => getComputedStyle(g).display !== "none"),
      numbers: rows ? [...rows.querySelectorAll(".cm-gutterElement")].filter((e) => e.querySelector(".cm-wrapped-row-numbers"))
        .map((e) => [...e.querySelectorAll(".cm-wrapped-row-numbers > div")].map((d) => d.textContent)) : null,
      secondRows: Math.round(lines[1].getBoundingClientRect().height / parseFloat(getComputedStyle(lines[0]).lineHeight)),
    };`);
  assert.equal((await gutters()).counting, false);
  await withRow("Settings", "Count wrapped lines");
  // Rows are measured a few lines per tick, again after each layout change (the new gutter's width too).
  const expected = (rows) => [["1"], Array.from({ length: rows }, (_, i) => String(i + 2)), [String(rows + 2)], [String(rows + 3)]];
  let last;
  const shown = await waitFor(async () => {
    last = await gutters();
    return last.numbers && JSON.stringify(last.numbers) === JSON.stringify(expected(last.secondRows)) ? last : null;
  }, "the numbered rows").catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(last)}`);
  });
  assert.ok(shown.secondRows >= 3, `the long line wraps: ${shown.secondRows} rows`);
  assert.equal(shown.plainShown, false);
  assert.equal(await editor.execute(`return localStorage.getItem("brightquill-count-wrapped-lines");`), "true");
  // Without wrapping the gutter numbers lines as usual.
  await press(editor, [keys.ctrl, "w"]);
  await waitFor(async () => (await message(editor)) === "Word wrap off", "wrap off");
  const plain = await waitFor(async () => {
    const g = await gutters();
    return !g.counting ? g : null;
  }, "the ordinary numbers");
  assert.equal(plain.plainShown, true);
  assert.equal(plain.numbers, null);
  await withRow("Settings", "Count wrapped lines");
});

test("Go to matching bracket moves to it; under a persistent selection it selects up to it", async () => {
  await openFile("brackets.txt", "(alpha [beta] gamma)\n");
  const selection = () => cursor(editor);
  await press(editor, [keys.ctrl, keys.home]);
  await withRow("Search", "Go to matching bracket");
  await waitFor(async () => /^Ln 1, Col (20|21)/.test(await selection()), "the caret at the closing bracket");
  assert.doesNotMatch(await selection(), /selected/);
  await press(editor, [keys.ctrl, keys.home]);
  await press(editor, [keys.ctrl, keys.shift, " "]);
  await waitFor(async () => (await cursor(editor)).includes("Persistent selection"), "the mode on");
  await withRow("Search", "Go to matching bracket");
  const after = await waitFor(async () => {
    const c = await cursor(editor);
    return /(19|20) characters selected/.test(c) ? c : null;
  }, "the selection up to the bracket");
  assert.match(after, /Persistent selection/);
  await press(editor, keys.escape);
});

test("Go to in a hex tab asks for a byte offset", async () => {
  const file = join(scratch, "goto.bin");
  writeFileSync(file, Buffer.alloc(10000, 0x41));
  await withFrame(editor, `async (frame, path) => { await frame.tabs.openPath(path); }`, file);
  await withRow("View", "Toggle hex mode");
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .hex-row");`), "the hex view");
  await withFrame(editor, async (frame) => {
    const command = frame.pageCommands().commands().find((c) => c.id === "Go to line…");
    void frame.runCommand(() => command.action());
  });
  await waitFor(() => editor.execute(`return document.querySelector("dialog[open] h2")?.textContent === "Go to byte offset";`), "the offset prompt");
  await editor.execute(`const box = document.querySelector("dialog[open] input"); box.value = "2000";
    box.dispatchEvent(new Event("input", { bubbles: true }));`);
  assert.equal(await clickButton("Go"), true);
  await waitFor(() => editor.execute(`return document.querySelector('.hex-controls input[aria-label="Hex offset"]')?.value === "0x2000";`), "the cursor at 0x2000");
  assert.equal(await editor.execute(`return document.querySelector('#icon-toolbar [data-command="Toggle hex mode"]').getAttribute("aria-pressed");`), "true");
  await withRow("View", "Toggle hex mode");
  await waitFor(() => editor.execute(`return document.querySelector('#icon-toolbar [data-command="Toggle hex mode"]').getAttribute("aria-pressed") === "false";`), "the toolbar button released");
});


test("Ctrl+G goes to a line and column, and past the end says so", async () => {
  const lines = Array.from({ length: 20 }, (_, i) => `line ${String(i + 1).padStart(2, "0")} ............`.slice(0, 20));
  await openFile("go.txt", lines.join("\n"));
  await press(editor, [keys.ctrl, "g"]);
  await waitFor(() => editor.execute("return document.querySelector('dialog.go-to-dialog')?.open === true;"), "the Go to dialog");
  assert.equal(await editor.execute("return document.querySelector('dialog.go-to-dialog h2').textContent;"), "Go to");
  await type(editor, "12:400");
  await press(editor, keys.enter);
  await waitFor(async () => (await cursor(editor)).startsWith("Ln 12, Col 21"), "the caret at the end of line 12");
  assert.equal(await editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), true);
  await press(editor, [keys.ctrl, "g"]);
  await waitFor(() => editor.execute("return document.querySelector('dialog.go-to-dialog')?.open === true;"), "the Go to dialog");
  await type(editor, "999");
  await press(editor, keys.enter);
  await waitFor(async () => (await message(editor)) === "Line 999 is past the end. The document has 20 lines, so the cursor moved to the end.", "past the end");
  assert.ok((await cursor(editor)).startsWith("Ln 20, Col 21"));
  // Persistent selection: Down twice extends from the anchor.
  await press(editor, [keys.ctrl, keys.home]);
  await press(editor, [keys.ctrl, keys.shift, " "]);
  await waitFor(async () => (await cursor(editor)).includes("Persistent selection"), "the mode on");
  await press(editor, keys.down, keys.down);
  await waitFor(async () => (await cursor(editor)).includes("42 characters selected"), "the extended selection");
  await press(editor, keys.escape);
  await waitFor(async () => !(await cursor(editor)).includes("Persistent selection"), "the mode off");
});

const x11 = (...args) => x11Tool(editor, ...args);

/** The editor's X window: the visible one of the program's process. */
function editorWindow() {
  const ids = x11("xdotool", "search", "--onlyvisible", "--pid", String(editor.editorPid()), "--name", "Brightquill").split("\n");
  return ids[ids.length - 1];
}

async function wheelOverText(button) {
  const point = await editor.execute(`const r = document.querySelector(".editor-pane .cm-content").getBoundingClientRect();
    return [Math.round(r.left + 60), Math.round(r.top + 30)];`);
  const win = editorWindow();
  x11("xdotool", "mousemove", "--window", win, String(point[0]), String(point[1]));
  x11("xdotool", "keydown", "ctrl", "click", String(button), "keyup", "ctrl");
}

const textMetrics = () => editor.execute(`return {
  size: document.getElementById("editing-area").style.getPropertyValue("--editor-font-size"),
  scale: window.visualViewport.scale,
  scrollTop: document.querySelector(".editor-pane .cm-scroller").scrollTop,
  page: document.scrollingElement.scrollTop };`);

test("Ctrl+wheel zooms the text, never the page", async () => {
  await openFile("zoom.txt", Array.from({ length: 300 }, (_, i) => `zoom line ${i}`).join("\n"));
  const before = await textMetrics();
  assert.equal(before.size, "14px");
  await wheelOverText(4);
  await waitFor(async () => (await textMetrics()).size === "15px", "a zoom step in");
  const after = await textMetrics();
  assert.deepEqual([after.scale, after.scrollTop, after.page], [before.scale, before.scrollTop, before.page]);
  await press(editor, [keys.ctrl, "-"]);
  await waitFor(async () => (await textMetrics()).size === "14px", "Ctrl+- back");
  await press(editor, [keys.ctrl, "="]);
  await waitFor(async () => (await textMetrics()).size === "15px", "Ctrl+= in");
  await press(editor, [keys.ctrl, keys.alt, "0"]);
  await waitFor(async () => (await textMetrics()).size === "14px", "reset");
  // With wheel zoom disabled nothing changes, and the page still neither scrolls nor zooms.
  await editor.execute(`document.querySelector(".editor-pane .cm-content").focus();`);
  await withRow("Settings", "Disable mouse wheel zoom");
  await wheelOverText(5);
  await wheelOverText(5);
  await new Promise((r) => setTimeout(r, 300));
  const disabled = await textMetrics();
  assert.deepEqual([disabled.size, disabled.scale, disabled.scrollTop, disabled.page], ["14px", before.scale, before.scrollTop, before.page]);
  assert.equal(await editor.execute(`return localStorage.getItem("brightquill-zoom");`), "14");
});

/** Runs a menu row by its identifier through the page's command registry. */
async function withRow(menu, id) {
  await withFrame(editor, async (frame, wanted) => {
    const command = frame.pageCommands().commands().find((c) => c.group === wanted.menu && c.id === wanted.id);
    if (!command) throw new Error(`no row ${wanted.id}`);
    await frame.runCommand(() => command.action());
  }, { menu, id });
}

test("Automatically copy selected text copies a selection that stays; without line copy an empty Copy copies nothing", async () => {
  await openFile("copied.txt", "first words\nsecond line\n");
  const clipboard = () => x11("xclip", "-selection", "clipboard", "-o");
  await withRow("Settings", "Automatically copy selected text");
  await press(editor, [keys.ctrl, keys.home], [keys.shift, keys.end]);
  await waitFor(() => clipboard() === "first words", "the selection on the clipboard");
  await withRow("Settings", "Copy and cut current line without selection");
  await press(editor, keys.down, keys.home);
  await press(editor, [keys.ctrl, "c"]);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(clipboard(), "first words");
  await withRow("Settings", "Copy and cut current line without selection");
  await withRow("Settings", "Automatically copy selected text");
  assert.deepEqual(JSON.parse(await editor.execute(`return localStorage.getItem("brightquill-editor-behavior");`)), {
    copyOnSelection: false,
    copyCurrentLine: true,
  });
});

test("always on top sets the window manager's state", async () => {
  await withRow("View", "Always on top");
  const state = () => x11("xprop", "-id", editorWindow(), "_NET_WM_STATE");
  await waitFor(() => state().includes("_NET_WM_STATE_ABOVE"), "the above state");
  assert.equal(await editor.execute(`return [...document.querySelectorAll("#menu-bar .menu-title")].length > 0;`), true);
  await withRow("View", "Always on top");
  await waitFor(() => !state().includes("_NET_WM_STATE_ABOVE"), "the state cleared");
});

/** Starts a menu row without waiting for it (it may ask through a dialog). */
async function startRow(menu, id) {
  await withFrame(editor, async (frame, wanted) => {
    const command = frame.pageCommands().commands().find((c) => c.group === wanted.menu && c.id === wanted.id);
    if (!command) throw new Error(`no row ${wanted.id}`);
    void frame.runCommand(() => command.action());
  }, { menu, id });
}

const clickButton = (text) => editor.execute(`const b = [...document.querySelectorAll("dialog button")].find((b) => b.textContent === arguments[0]);
  if (!b) return false; b.click(); return true;`, text);

test("Delete active file moves it to the trash and closes its tab", async () => {
  const folder = join(editor.home, "docs");
  mkdirSync(folder, { recursive: true });
  const file = await openFile("gone.txt", "to the trash\n", folder);
  await type(editor, "x");
  await startRow("File", "Delete active file…");
  await waitFor(() => editor.execute(`return document.querySelector("dialog[role=alertdialog] .dialog-text")?.textContent ?? null;`), "the question");
  assert.equal(
    await editor.execute(`return document.querySelector("dialog[role=alertdialog] .dialog-text").textContent;`),
    "Move gone.txt to the Trash and close its tab?\n\nThe tab has unsaved edits, which will be discarded.",
  );
  assert.equal(await clickButton("Yes"), true);
  await waitFor(async () => (await message(editor)) === "Moved gone.txt to the Trash.", "the moved message");
  const trash = join(editor.home, "data", "Trash");
  assert.equal(existsSync(file), false);
  assert.equal(readFileSync(join(trash, "files", "gone.txt"), "utf8"), "to the trash\n");
  assert.match(readFileSync(join(trash, "info", "gone.txt.trashinfo"), "utf8"), /^\[Trash Info\]\nPath=.*gone\.txt/);
  assert.notEqual(await title(editor), "gone.txt — Brightquill");
  assert.equal(await editor.execute(`return [...document.querySelectorAll("dialog")].length;`), 0);
  assert.equal((await recentFiles()).includes(file), false);
});

const recentFiles = () => editor.execute(`return JSON.parse(localStorage.getItem("brightquill-recent") ?? "[]");`);

test("Rename… renames the file on disk, the tab and its recent-files entry", async () => {
  const folder = join(editor.home, "renamed");
  mkdirSync(folder, { recursive: true });
  const file = await openFile("before.md", "# notes\n", folder);
  assert.ok((await recentFiles()).includes(file));
  await startRow("File", "Rename…");
  await waitFor(() => editor.execute(`return document.querySelector("dialog[open] h2")?.textContent === "Rename file";`), "the rename prompt");
  await editor.execute(`const box = document.querySelector("dialog[open] input"); box.value = "after.txt";
    box.dispatchEvent(new Event("input", { bubbles: true }));`);
  assert.equal(await clickButton("Rename"), true);
  await waitFor(async () => (await message(editor)) === "Renamed to after.txt", "the renamed message");
  const renamed = join(folder, "after.txt");
  assert.equal(readFileSync(renamed, "utf8"), "# notes\n");
  assert.equal(existsSync(file), false);
  assert.equal(await title(editor), "after.txt — Brightquill");
  const recent = await recentFiles();
  assert.equal(recent[0], renamed);
  assert.equal(recent.includes(file), false);
});

test("Compute hash of an untitled UTF-16 LE tab hashes its bytes with the byte-order mark", async () => {
  await press(editor, [keys.ctrl, "n"]);
  await waitFor(() => editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), "the new tab");
  await type(editor, "héllo");
  await press(editor, keys.enter);
  await type(editor, "wörld");
  await withFrame(editor, async (frame) => {
    const command = frame.pageCommands().commands().find((c) => c.id === "Save as UTF-16 LE");
    if (!command) throw new Error(frame.pageCommands().commands().filter((c) => c.id.startsWith("Save as")).map((c) => c.id).join(", "));
    await frame.runCommand(() => command.action());
  });
  await startRow("File", "Compute hash…");
  await waitFor(() => editor.execute(`return document.querySelectorAll(".checksum-dialog .checksum-row").length === 4;`), "the digests");
  const shown = await editor.execute(`const d = document.querySelector(".checksum-dialog");
    return { source: d.querySelector(".checksum-source").textContent,
      sha256: d.querySelector('[data-algorithm="sha256"] input').value,
      names: [...d.querySelectorAll(".checksum-row label")].map((l) => l.textContent) };`);
  const bytesFile = join(scratch, "utf16.bin");
  // The bytes saving would write: the tab's own line break, as the status bar names it.
  const lineBreak = (await cursor(editor)).includes("CRLF") ? "\r\n" : "\n";
  writeFileSync(bytesFile, Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(`héllo${lineBreak}wörld`, "utf16le")]));
  const expected = spawnSync("sha256sum", [bytesFile], { encoding: "utf8" }).stdout.split(" ")[0];
  assert.deepEqual(shown.names, ["MD5", "CRC-32", "SHA-1", "SHA-256"]);
  assert.match(shown.source, /^Untitled \d+ · Editor contents · UTF-16 LE/);
  const text = await editor.execute(`return [...document.querySelectorAll(".cm-editor.editor-pane .cm-line")].map((l) => l.textContent);`);
  assert.deepEqual(text, ["héllo", "wörld"]);
  assert.equal(shown.sha256, expected);
  assert.equal(await clickButton("Close"), true);
});

const pointer = (selector, steps) => pointerSteps(editor, selector, steps);

test("the document map scrolls the pane on a click and follows a drag", async () => {
  await openFile("map.txt", Array.from({ length: 2000 }, (_, i) => `map line ${i + 1}`).join("\n"));
  await withRow("View", "Document map");
  await waitFor(() => editor.execute(`return document.getElementById("document-map").hidden === false;`), "the map");
  const slider = () => editor.execute(`const c = document.getElementById("document-map-canvas");
    return { role: c.getAttribute("role"), max: c.getAttribute("aria-valuemax"), now: Number(c.getAttribute("aria-valuenow")),
      text: c.getAttribute("aria-valuetext"), height: c.clientHeight };`);
  await waitFor(async () => (await slider()).max === "2000", "the first draw");
  const optionEnabled = () =>
    withFrame(editor, `async (frame) => frame.pageCommands().commands().find((c) => c.group === "View" && c.id === "Show folds").enabled()`);
  assert.equal(await optionEnabled(), true);
  const first = await slider();
  assert.equal(first.role, "slider");
  assert.equal(first.now, 1);
  // A click at three quarters of the map (zoom 1: all lines shown) puts line ~1500 half a screen below the top.
  await pointer("#document-map-canvas", [[0, Math.round(first.height / 4)], "down", "up"]);
  await waitFor(async () => (await slider()).now > 1300, "the scroll");
  const clicked = await slider();
  const visible = Number(/through (\d+)/.exec(clicked.text)[1]) - clicked.now + 1;
  assert.ok(Math.abs(clicked.now + Math.floor(visible / 2) - 1500) <= 3, `${clicked.text}`);
  // Dragging the visible box down moves the view with it.
  const boxY = Math.round(((clicked.now - 1) / 2000) * clicked.height - clicked.height / 2) + 2;
  await pointer("#document-map-canvas", [[0, boxY], "down", [0, boxY + 10], [0, boxY + 40], "up"]);
  await waitFor(async () => (await slider()).now > clicked.now + 50, "the drag");
  assert.match((await slider()).text, /^Lines \d+ through \d+ of 2000$/);
  await withRow("View", "Document map");
  await waitFor(() => editor.execute(`return document.getElementById("document-map").hidden;`), "the map hidden");
  assert.equal(await optionEnabled(), false);
});

test("the settings wizard walks its pages and saves only the changes", async () => {
  await startRow("Settings", "Settings wizard…");
  const view = () => editor.execute(`const d = document.querySelector("dialog.settings-review");
    return d ? { step: d.querySelector(".settings-review-step").textContent, heading: d.querySelector("h2").textContent,
      focused: document.activeElement.textContent } : null;`);
  await waitFor(view, "the wizard");
  assert.deepEqual(await view(), { step: "Step 1 of 5", heading: "Keyboard shortcuts", focused: "Next" });
  for (let i = 0; i < 3; i++) await clickButton("Next");
  assert.deepEqual(await view(), { step: "Step 4 of 5", heading: "Saving and closing", focused: "Next" });
  await editor.execute(`[...document.querySelectorAll(".settings-review fieldset")].find((f) => f.querySelector("legend").textContent === "Trim trailing spaces on save")
    .querySelector('input[value="on"]').click();`);
  await clickButton("Back");
  await clickButton("Next");
  assert.equal(await editor.execute(`return document.querySelector('.settings-review input[value="on"][name]:checked') !== null;`), true);
  await clickButton("Next");
  assert.deepEqual(await view(), { step: "Step 5 of 5", heading: "Look and updates", focused: "Review changes" });
  assert.ok(await editor.execute(`return [...document.querySelectorAll(".settings-review legend")].some((l) => l.textContent === "Updates");`));
  await clickButton("Review changes");
  assert.deepEqual(await view(), { step: "Done", heading: "Save these changes?", focused: "Save" });
  assert.equal(await editor.execute(`return document.querySelector(".settings-review-changes").textContent;`), "Trim trailing spaces on save: On");
  await clickButton("Save");
  await waitFor(async () => (await message(editor)) === "Saved 1 setting.", "the saved message");
  assert.equal(await editor.execute(`return localStorage.getItem("brightquill-trim-on-save");`), "true");
});

test("the editing library's rows: indent, comment, transpose, folding and carets above and below", async () => {
  await openFile("stock.js", "function f() {\n  return 1;\n}\nab\n");
  const doc = () => withFrame(editor, "async (frame) => frame.tabs.tabQueries.active().state.doc.toString()");
  const at = (anchor, head = anchor) => withFrame(editor, `async (frame) => {
    const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane"));
    view.dispatch({ selection: { anchor: ${anchor}, head: ${head} } });
    view.focus();
  }`);
  await at(0);
  await chooseMenu(editor, "Edit", "Indent and comment", "Indent");
  await waitFor(async () => (await doc()).startsWith("  function"), "the indent");
  await chooseMenu(editor, "Edit", "Indent and comment", "Outdent");
  await chooseMenu(editor, "Edit", "Indent and comment", "Comment or uncomment lines");
  await waitFor(async () => (await doc()).startsWith("// function"), "the line comment");
  await chooseMenu(editor, "Edit", "Indent and comment", "Comment or uncomment lines");
  await waitFor(async () => (await doc()).startsWith("function"), "the comment removed");
  const ab = (await doc()).indexOf("ab");
  await at(ab + 1);
  await chooseMenu(editor, "Edit", "Change at caret", "Transpose characters");
  await waitFor(async () => (await doc()).endsWith("ba\n"), "the transposed characters");

  const folded = () => editor.execute("return document.querySelectorAll('.editor-pane .cm-foldPlaceholder').length;");
  await at(0);
  await chooseMenu(editor, "View", "Folding", "Fold all");
  await waitFor(async () => (await folded()) === 1, "the fold");
  await chooseMenu(editor, "View", "Folding", "Unfold all");
  await waitFor(async () => (await folded()) === 0, "the unfold");
  await chooseMenu(editor, "View", "Folding", "Fold selected text");
  await waitFor(async () => (await message(editor)) === "Select the text you want to fold.", "the fold refusal");
  await at(0, 8);
  await chooseMenu(editor, "View", "Folding", "Fold selected text");
  await waitFor(async () => (await folded()) === 1, "the selection folded");
  await chooseMenu(editor, "View", "Folding", "Unfold all");

  await at(1);
  await chooseMenu(editor, "Column", "Add caret below");
  const ranges = () => withFrame(editor, "async (frame) => frame.tabs.tabQueries.active().state.selection.ranges.length");
  await waitFor(async () => (await ranges()) === 2, "a caret below");
  await chooseMenu(editor, "Column", "Add caret above");
  await waitFor(async () => (await ranges()) >= 2, "a caret above");
});

test("Escape leaves Zen mode once the caret has nothing to clear and no panel takes the key", async () => {
  await openFile("zen.txt", "calm words here\n");
  const zen = () => editor.execute(`return document.getElementById("app").classList.contains("zen");`);
  await press(editor, [keys.ctrl, keys.shift, "\uE03B"]);
  await waitFor(async () => (await message(editor)) === "Zen mode. Press Esc to exit.", "Zen mode");
  assert.equal(await zen(), true);
  // A selection is cleared first.
  await press(editor, [keys.shift, keys.end]);
  await press(editor, keys.escape);
  assert.equal(await zen(), true);
  assert.doesNotMatch(await cursor(editor), /selected/);
  // The Find panel's field takes its own Escape.
  await withRow("Search", "Find");
  await waitFor(() => editor.execute(`return document.activeElement?.matches(".cm-search input[name=search]") === true;`), "the Find field");
  await press(editor, keys.escape);
  await waitFor(() => editor.execute(`return !document.querySelector(".editor-pane .cm-search");`), "the Find panel to close");
  assert.equal(await zen(), true);
  await waitFor(() => editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), "the editor focus");
  await press(editor, keys.escape);
  await waitFor(async () => (await message(editor)) === "Zen mode off.", "Zen mode off");
  assert.equal(await zen(), false);
});

test("word suggestions list the nearest words first, whatever their letters", async () => {
  await openFile("words.txt", "apex banana apricot apple ");
  await withRow("Settings", "Word suggestions while typing");
  const listed = () => editor.execute(`return [...document.querySelectorAll(".cm-tooltip-autocomplete li")].map((li) => li.textContent);`);
  try {
    await press(editor, [keys.ctrl, keys.end]);
    await type(editor, "ap");
    await waitFor(async () => (await listed()).length > 0, "the suggestions");
    assert.deepEqual(await listed(), ["apple", "apricot", "apex"]);
    // Typing on narrows the list to the words that still begin with the text.
    await type(editor, "r");
    await waitFor(async () => JSON.stringify(await listed()) === JSON.stringify(["apricot"]), "the narrowed list");
    await press(editor, keys.escape);
  } finally {
    await withRow("Settings", "Word suggestions while typing");
  }
});

/** The rows of a menu bar submenu: [label, enabled]. */
async function submenuRows(title, submenu) {
  await editor.execute(`document.querySelector('#menu-bar [data-menu="${title}"]').click();`);
  await waitFor(
    () =>
      editor.execute(
        `const item = [...document.querySelectorAll(".menu-bar-popup .menu-item")].find((i) => i.querySelector(".menu-label")?.textContent.trim() === arguments[0]);
         if (!item) return false;
         item.click();
         return true;`,
        submenu,
      ),
    `the submenu ${submenu}`,
  );
  const rows = await waitFor(
    () =>
      editor.execute(`const items = [...document.querySelectorAll(".menu-bar-popup .menu-item:not(.menu-back)")];
        return items.length > 0 && document.querySelector(".menu-bar-popup .menu-back") ? items.map((i) => [i.querySelector(".menu-label").textContent.trim(), !i.disabled]) : null;`),
    "the submenu's rows",
  );
  await press(editor, keys.escape);
  await press(editor, keys.escape);
  return rows;
}

test("outside Normal mode only the first two Editor display rows stay enabled", async () => {
  await openFile("display.css", "a { color: #336699; }\n");
  const codeRows = [
    "Disable line numbers", "Display CSS color tooltips", "Sticky scroll", "Breadcrumb bar", "Code folding arrows",
    "Git change marks", "Matching bracket highlight", "Highlight other copies of the selection", "Code suggestions while typing",
  ];
  const enabled = async () => {
    const rows = await submenuRows("Settings", "Editor display");
    const state = (label) => rows.find(([l]) => l === label)?.[1];
    return {
      first: [state((rows.find(([l]) => l.startsWith("Maximum soft-wrap column")) ?? [])[0]), state("Count wrapped lines")],
      code: Object.fromEntries(codeRows.map((label) => [label, state(label)])),
    };
  };
  const all = (on) => Object.fromEntries(codeRows.map((label) => [label, on]));
  assert.deepEqual(await enabled(), { first: [true, true], code: all(true) });
  try {
    for (const button of ["#plain-text", "#coding-mode"]) {
      await click(editor, button);
      await waitFor(() => editor.execute(`return document.querySelector(arguments[0]).classList.contains("on");`, button), `${button} on`);
      assert.deepEqual(await enabled(), { first: [true, true], code: all(false) }, button);
    }
  } finally {
    // Clicking the pressed mode button goes back to Normal.
    await editor.execute(`document.querySelector("#coding-mode.on, #plain-text.on")?.click();`);
    await waitFor(async () => (await message(editor)) === "Back to Normal: each feature follows its own setting.", "Normal mode");
  }
});

test("the settings wizard asks about disk changes, quitting and the theme, which it shows at once until Escape", async () => {
  const legends = () => editor.execute(`return [...document.querySelectorAll(".settings-review legend")].map((l) => l.textContent);`);
  const pick = (legend, choice) =>
    editor.execute(
      `const group = [...document.querySelectorAll(".settings-review fieldset")].find((f) => f.querySelector("legend").textContent === arguments[0]);
       const label = [...group.querySelectorAll("label")].find((l) => l.querySelector("span").textContent.replace(/, current$/, "") === arguments[1]);
       label.querySelector("input").click();`,
      legend,
      choice,
    );
  const painted = () =>
    editor.execute(`return { theme: document.documentElement.dataset.theme, body: getComputedStyle(document.body).backgroundColor };`);
  const currentTheme = () => withFrame(editor, "async (frame) => frame.themes.theme.current");
  await withFrame(editor, "async (frame) => frame.themes.chooseTheme('light')");
  const before = await painted();
  assert.deepEqual(before, { theme: "light", body: "rgb(247, 249, 252)" });
  const openWizard = async () => {
    await startRow("Settings", "Settings wizard…");
    await waitFor(() => editor.execute(`return !!document.querySelector("dialog.settings-review[open]");`), "the wizard");
    for (let i = 0; i < 2; i++) await clickButton("Next");
  };
  await openWizard();
  assert.deepEqual(await legends(), ["Open files read-only", "When an open file changes on disk"]);
  assert.deepEqual(
    await editor.execute(`return [...document.querySelectorAll(".settings-review fieldset")][1].querySelector("label span").textContent;`),
    "Ask before reloading it, current",
  );
  await clickButton("Next");
  assert.deepEqual(await legends(), ["Unsaved edits when you close Brightquill", "Backup copy on save", "Trim trailing spaces on save"]);
  await clickButton("Next");
  assert.deepEqual(await legends(), ["Theme", "Updates"]);
  // Picking a dark theme shows it at once; Escape puts back the theme in use.
  await pick("Theme", "Dracula");
  assert.deepEqual(await painted(), { theme: "dark", body: "rgb(40, 42, 54)" });
  assert.equal(await currentTheme(), "light");
  await press(editor, keys.escape);
  await waitFor(() => editor.execute(`return !document.querySelector("dialog.settings-review[open]");`), "the wizard to close");
  assert.deepEqual(await painted(), before);
  assert.equal(await currentTheme(), "light");

  // Saved, the answers take effect.
  await openWizard();
  await pick("When an open file changes on disk", "Reload it if it has no unsaved edits");
  await clickButton("Next");
  await pick("Unsaved edits when you close Brightquill", "Ask first");
  await clickButton("Next");
  await pick("Theme", "Dracula");
  await clickButton("Review changes");
  assert.deepEqual(await editor.execute(`return [...document.querySelectorAll(".settings-review-changes li")].map((li) => li.textContent);`), [
    "When an open file changes on disk: Reload it if it has no unsaved edits",
    "Unsaved edits when you close Brightquill: Ask first",
    "Theme: Dracula",
  ]);
  await clickButton("Save");
  await waitFor(async () => (await message(editor)) === "Saved 3 settings.", "the saved message");
  try {
    assert.equal(await currentTheme(), "dracula");
    assert.deepEqual(await painted(), { theme: "dark", body: "rgb(40, 42, 54)" });
    assert.deepEqual(
      await editor.execute(`return [localStorage.getItem("brightquill-disk-change-check"), localStorage.getItem("brightquill-ask-on-quit")];`),
      ["reload", "true"],
    );
  } finally {
    await withFrame(editor, `async (frame) => {
      frame.settings().remove("disk-change-check");
      frame.settings().remove("ask-on-quit");
      await frame.themes.chooseTheme("system");
    }`);
  }
});
