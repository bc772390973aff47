// Quick Find, the line filter and bookmarks in the real window: Quick Find
// handing its search to F3, a filter that refuses typing and gives way to a
// jump, bookmarks with a column, Go to a bookmark, bookmarks kept with the file, and the
// bookmark viewer acting on another tab.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;
const F2 = "\uE032";
const F3 = "\uE033";
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const type = (text) => page.type(editor, text);
const press = (...sequence) => page.press(editor, ...sequence);

const { editor, folder } = useEditor({ folder: "docs" });

const openFiles = (files) => page.openFiles(editor, folder, files);

const openPath = (name) => inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, name));

const selection = () => inPage(`async (frame) => frame.tabs.tabQueries.active().state.selection.ranges.map((r) => [r.from, r.to])`);
const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const focusEditor = () => editor.execute(`document.querySelector("#surface .cm-content").focus();`);
const goTo = (at) => inPage(`async (frame, at) => { await frame.tabs.goTo(at); }`, at);

async function closeEverything() {
  await editor.execute(`window.__bqClosed = undefined;
    import("/assets/frame.js").then((f) => f.tabs.closeAll()).then(() => { window.__bqClosed = true; });`);
  for (;;) {
    const state = await editor.execute(`return window.__bqClosed ? "done" : document.querySelector("dialog[open]") ? "dialog" : null;`);
    if (state === "done") break;
    if (state === "dialog") {
      await editor.execute(`[...document.querySelector("dialog[open]").querySelectorAll("button")].find((b) => b.textContent === "Discard" || b.textContent === "No").click();`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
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

const bookmarkedLineCount = () => editor.execute(`return document.querySelectorAll("#surface .cm-line.bookmarked-line").length;`);

beforeEach(async () => {
  await closeEverything();
  await inPage(`async (frame) => { for (const k of ["save-bookmarks", "bookmark-column", "bookmark-viewer", "bookmark-viewer-all", "quick-find-history"]) frame.settings().remove(k); }`);
});

test("Ctrl+F searches while typing from the caret; after Escape F3 goes on with it, a regular expression too", async () => {
  await openFiles({ "plain.txt": "alpha beta alpha gamma alpha\n" });
  await focusEditor();
  await press([keys.ctrl, "f"]);
  await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("aria-label") === "Quick Find text";`), "the Quick Find field");
  await type("alpha");
  await waitFor(async () => (await editor.execute(`return document.querySelector(".quick-find-count").textContent;`)) === "3 matches", "the count");
  assert.deepEqual(await selection(), [[0, 5]]);
  assert.ok((await editor.execute(`return document.querySelectorAll("#surface .brightquill-quick-match").length;`)) >= 3);
  assert.equal(await message(), 'Find "alpha" · 3 matches');
  await press(keys.escape);
  assert.equal(await editor.execute(`return document.getElementById("quick-find").hidden;`), true);
  assert.equal(await editor.execute(`return document.querySelectorAll("#surface .brightquill-quick-match").length;`), 0);
  await press(F3);
  assert.deepEqual(await selection(), [[11, 16]]);
  await press(F3);
  assert.deepEqual(await selection(), [[23, 28]]);

  await openFiles({ "regex.txt": "x a.c y abc z a.c\n" });
  await focusEditor();
  await press([keys.alt, F3]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search input[name=re]");`), "the Find panel");
  await page.click(editor, "#surface .cm-search input[name=re]");
  await focusEditor();
  await press([keys.ctrl, "f"]);
  await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("aria-label") === "Quick Find text";`), "the Quick Find field");
  assert.equal(await editor.execute(`return !!document.querySelector("#surface .cm-search");`), false, "the panel closed");
  await type("a.c");
  await waitFor(async () => (await editor.execute(`return document.querySelector(".quick-find-count").textContent;`)) === "3 matches", "the regex count");
  assert.deepEqual(await selection(), [[2, 5]]);
  await press(keys.escape);
  await press(F3);
  assert.deepEqual(await selection(), [[8, 11]], "F3 goes on with the regular expression");
  // An unfinished group is not a valid expression.
  await press([keys.ctrl, "f"]);
  await type("(");
  await waitFor(async () => (await editor.execute(`return document.querySelector(".quick-find-count").textContent;`)) === "Invalid regex", "the invalid mark");
  await press(keys.escape);
});

test("Quick Find searches for text with a hyphen as typed, counting every match", async () => {
  await openFiles({ "dates.txt": "from 2026-12-27 to 2026-12-28, run --dry-run foo-bar FOO-BAR\n" });
  await focusEditor();
  await press([keys.ctrl, "f"]);
  await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("aria-label") === "Quick Find text";`), "the Quick Find field");
  const count = () => editor.execute(`return document.querySelector(".quick-find-count").textContent;`);
  await type("2026-12-");
  await waitFor(async () => (await count()) === "2 matches", "the date count");
  assert.deepEqual(await selection(), [[5, 13]]);
  assert.equal(await message(), 'Find "2026-12-" · 2 matches');
  assert.equal(await editor.execute(`return document.querySelector(".quick-find-input").getAttribute("aria-invalid");`), "false");
  await editor.execute(`const input = document.querySelector(".quick-find-input"); input.select();`);
  await type("foo-bar");
  await waitFor(async () => (await count()) === "2 matches", "the count without Match case");
  assert.deepEqual(await selection(), [[45, 52]]);
  await press(keys.escape);
  await press(F3);
  assert.deepEqual(await selection(), [[53, 60]], "F3 goes on with the hyphenated text");
});

test("Quick Find counts once typing pauses: Escape before the count still hands the search to F3, and an edit recounts", async () => {
  await openFiles({ "counted.txt": "one two one\nthree one\n" });
  await focusEditor();
  await press([keys.ctrl, "f"]);
  await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("aria-label") === "Quick Find text";`), "the Quick Find field");
  // The letters and Escape in one go, before the pause the count waits for.
  await press("o", "n", "e", keys.escape);
  assert.equal(await editor.execute(`return document.getElementById("quick-find").hidden;`), true);
  await press(F3);
  assert.deepEqual(await selection(), [[8, 11]], "F3 goes on with the search typed before the count came");

  await press([keys.ctrl, "f"]);
  await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("aria-label") === "Quick Find text";`), "the Quick Find field");
  await type("one");
  const count = () => editor.execute(`return document.querySelector(".quick-find-count").textContent;`);
  await waitFor(async () => (await count()) === "3 matches", "the count after the pause");
  assert.equal(await message(), 'Find "one" · 3 matches');
  assert.equal(await editor.execute(`return document.querySelector(".quick-find-input").getAttribute("aria-invalid");`), "false");
  // An edit with the bar shown: the count, the status and the marks follow once the editing pauses.
  await press([keys.alt, "q"]);
  await press(keys.end);
  await type(" one");
  await waitFor(async () => (await count()) === "4 matches", "the count after the edit");
  assert.equal(await message(), 'Find "one" · 4 matches');
  assert.equal(await editor.execute(`return document.querySelectorAll("#surface .brightquill-quick-match").length;`), 4);
  await press([keys.ctrl, "s"]);
  await waitFor(() => readFileSync(join(folder, "counted.txt"), "utf8") === "one two one one\nthree one\n", "the saved edit");
  await press([keys.alt, "q"]);
  await type("x");
  await waitFor(async () => (await count()) === "No matches", "no match after the pause");
  assert.equal(await editor.execute(`return document.querySelector(".quick-find-input").getAttribute("aria-invalid");`), "true");
  await press(keys.escape);
});

test("the Quick Find bar sits below the breadcrumb bar: neither covers the other", async () => {
  await openFiles({ "shapes.js": "class Shape {\n  area() {\n    return 0;\n  }\n}\n" });
  await focusEditor();
  await press([keys.ctrl, "f"]);
  await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("aria-label") === "Quick Find text";`), "the Quick Find field");
  const boxes = await editor.execute(`const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
    const input = document.querySelector(".quick-find-input");
    const inputBox = box(input);
    const hit = document.elementFromPoint((inputBox.left + inputBox.right) / 2, (inputBox.top + inputBox.bottom) / 2);
    return { bar: box(document.getElementById("quick-find")), input: inputBox, crumbs: box(document.querySelector("#surface .cm-breadcrumbs")), hitsInput: hit === input };`);
  const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  assert.ok(boxes.crumbs.bottom > boxes.crumbs.top, "the breadcrumb bar is shown");
  assert.equal(overlap(boxes.bar, boxes.crumbs), false, JSON.stringify(boxes));
  assert.ok(boxes.bar.top >= boxes.crumbs.bottom, JSON.stringify(boxes));
  assert.equal(boxes.hitsInput, true, "the middle of the input is the input itself");
  await press(keys.escape);
});

test("Show only matching lines refuses typing, counts the shown lines, and a jump into a hidden run clears it", async () => {
  await openFiles({ "filter.txt": "keep 1\ndrop\nkeep 2\ndrop\ndrop\n" });
  await focusEditor();
  await press([keys.alt, F3]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search input[name=search]");`), "the Find panel");
  await editor.execute(`const f = document.querySelector("#surface .cm-search input[name=search]");
    f.value = "keep"; f.dispatchEvent(new Event("input", { bubbles: true }));`);
  await runFromPalette("Show only matching lines");
  await waitFor(async () => (await message()) === "Line filter applied. Clear it to edit the document.", "the filter message");
  assert.equal(await editor.execute(`return document.getElementById("filter").textContent;`), "  ·  2 of 6 lines shown");
  assert.equal(await editor.execute(`return document.querySelectorAll("#surface .cm-line").length;`), 2);
  await focusEditor();
  await type("x");
  const text = await inPage(`async (frame) => frame.tabs.tabQueries.active().state.doc.toString()`);
  assert.equal(text, "keep 1\ndrop\nkeep 2\ndrop\ndrop\n");
  assert.equal(await message(), "Line filter applied. Clear it to edit the document.");
  await goTo(19);
  assert.equal(await editor.execute(`return document.getElementById("filter").hidden;`), true);
  assert.deepEqual(await selection(), [[19, 19]]);
  assert.equal(await editor.execute(`return document.querySelectorAll("#surface .cm-line").length;`), 6);
});

const shownLines = () => editor.execute(`return [...document.querySelectorAll("#surface .cm-content .cm-line")].map((l) => l.textContent);`);
const shownNumbers = () =>
  editor.execute(`return [...document.querySelectorAll("#surface .cm-lineNumbers .cm-gutterElement")].filter((g) => g.style.visibility !== "hidden" && g.textContent).map((g) => g.textContent);`);

async function setSearch(text, regexp = false) {
  if (!(await editor.execute(`return !!document.querySelector("#surface .cm-search input[name=search]");`))) {
    await focusEditor();
    await press([keys.alt, F3]);
    await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search input[name=search]");`), "the Find panel");
  }
  await editor.execute(`const re = document.querySelector("#surface .cm-search input[name=re]");
    if (re.checked !== arguments[1]) { re.checked = arguments[1]; re.dispatchEvent(new Event("change", { bubbles: true })); }
    const f = document.querySelector("#surface .cm-search input[name=search]");
    f.value = arguments[0]; f.dispatchEvent(new Event("input", { bubbles: true }));`, text, regexp);
}

const manyLines = Array.from({ length: 3000 }, (_, i) => (i % 150 === 149 ? `needle ${i + 1}` : `line ${i + 1}`)).join("\n");

test("the line filter shows exactly the lines a plain filter keeps, with their numbers, and clearing shows every line again", async () => {
  // Name, text, mode, query; a regular expression's cases give the shown line numbers.
  const cases = [
    ["CR LF breaks", "keep 1\r\ndrop\r\nkeep 2\r\ndrop\r\n", "show", "keep"],
    ["a last line without a break", "drop\nkeep 1\ndrop\nkeep 2", "show", "keep"],
    ["empty lines after hidden ones", "keep\n\nkeep\n\n\ndrop", "hide", "keep"],
    ["matches on the first and the last line", "needle first\nx\ny\nneedle last", "show", "needle"],
    ["every line matching", "a 1\na 2\na 3", "show", "a"],
    ["no line matching", "x\ny\n", "show", "zzz"],
    ["3,000 lines with 20 matching", manyLines, "show", "needle"],
    ["one empty line hidden between empty shown ones", "a\n\n\n\nb", "hide", { re: "(?<=\\n\\n)\\n(?=\\n)", shown: [1, 2, 4, 5] }],
    ["an empty last line hidden after an empty shown one", "a\n\n", "hide", { re: "(?<=\\n\\n)$", shown: [1, 2] }],
  ];
  for (const [name, text, mode, query] of cases) {
    await closeEverything();
    await openFiles({ "filtered.txt": text });
    await setSearch(query.re ?? query, !!query.re);
    const lines = text.split(/\r?\n/);
    const numbered = lines.map((line, i) => [line, String(i + 1)]);
    const kept = query.re ? numbered.filter(([, n]) => query.shown.includes(Number(n))) : numbered.filter(([line]) => line.includes(query) === (mode === "show"));
    await runFromPalette(mode === "show" ? "Show only matching lines" : "Hide matching lines");
    await waitFor(() => editor.execute(`return !document.getElementById("filter").hidden;`), `the filter of ${name}`);
    assert.equal(await editor.execute(`return document.getElementById("filter").textContent;`), `  ·  ${kept.length.toLocaleString("en-US")} of ${lines.length.toLocaleString("en-US")} lines shown`, name);
    if (kept.length === 0) assert.equal(await message(), "No lines are visible. Clear the line filter to see the document.", name);
    await waitFor(async () => (await shownLines()).length === kept.length, `the shown lines of ${name}`).catch(() => {});
    assert.deepEqual(await shownLines(), kept.map(([line]) => line), name);
    assert.deepEqual(await shownNumbers(), kept.map(([, n]) => n), name);
    await runFromPalette("Clear line filter");
    await waitFor(() => editor.execute(`return document.getElementById("filter").hidden;`), `the cleared filter of ${name}`);
    const shown = await shownLines();
    if (lines.length < 100) assert.deepEqual(shown, lines, name);
    else assert.deepEqual(shown.slice(0, 3), lines.slice(0, 3), name);
  }
  await setSearch("", false);
});

test("filtering a scrolled document keeps the caret's matching line in view", async () => {
  await openFiles({ "scrolled.txt": Array.from({ length: 3000 }, (_, i) => (i % 10 === 0 ? `needle ${i + 1}` : `line ${i + 1}`)).join("\n") });
  await setSearch("needle");
  const at = await inPage(`async (frame) => frame.tabs.tabQueries.active().state.doc.line(2001).from`);
  await goTo(at);
  const inView = () =>
    editor.execute(`const line = [...document.querySelectorAll("#surface .cm-line")].find((l) => l.textContent === "needle 2001");
      if (!line) return false;
      const r = line.getBoundingClientRect();
      const s = document.querySelector("#surface .cm-scroller").getBoundingClientRect();
      return r.top >= s.top && r.bottom <= s.bottom;`);
  await waitFor(inView, "line 2001 in view");
  await runFromPalette("Show only matching lines");
  await waitFor(() => editor.execute(`return !document.getElementById("filter").hidden;`), "the filter");
  await waitFor(inView, "line 2001 in view after filtering");
  assert.deepEqual(await selection(), [[at, at]]);
});

test("Ctrl+F2 at column 7 keeps the column: F2 from another line lands there", async () => {
  await openFiles({ "col.txt": "0123456789abc\nsecond line\nthird\n" });
  await goTo(7);
  await press([keys.ctrl, F2]);
  assert.equal(await bookmarkedLineCount(), 1);
  await goTo(20);
  await press(F2);
  assert.deepEqual(await selection(), [[7, 7]]);
  await press([keys.alt, F2]);
  assert.deepEqual(await selection(), [[7, 7]], "one bookmark: previous wraps to it");
});

test("Go to's Bookmark mode lists the bookmarks with their columns and goes to the second; the map marks them", async () => {
  // Lines start at 0, 6, 18 and 24.
  await openFiles({ "marks.txt": "first\nsecond line\nthird\nfourth line\n" });
  const openGoTo = async () => {
    await press([keys.ctrl, "g"]);
    await waitFor(() => editor.execute("return document.querySelector('dialog.go-to-dialog')?.open === true;"), "the Go to dialog");
  };
  const bookmarkMode = () => editor.execute(`return document.querySelector("dialog.go-to-dialog select option[value=bookmark]").disabled;`);
  await openGoTo();
  assert.equal(await bookmarkMode(), true, "no bookmarks: the mode is disabled");
  await press(keys.escape);
  await goTo(3);
  await press([keys.ctrl, F2]);
  await goTo(26);
  await press([keys.ctrl, F2]);
  assert.equal(await bookmarkedLineCount(), 2);
  await goTo(18);
  await openGoTo();
  assert.equal(await bookmarkMode(), false);
  const labels = await editor.execute(`const dialog = document.querySelector("dialog.go-to-dialog");
    const mode = dialog.querySelector("select");
    mode.value = "bookmark";
    mode.dispatchEvent(new Event("change"));
    return [...dialog.querySelectorAll(".go-to-bookmark option")].map((o) => o.textContent);`);
  assert.deepEqual(labels, ["Line 1, column 4", "Line 4, column 3"]);
  await editor.execute(`document.querySelector("dialog.go-to-dialog .go-to-bookmark select").selectedIndex = 1;`);
  await page.click(editor, "dialog.go-to-dialog button.primary");
  await waitFor(async () => JSON.stringify(await selection()) === "[[26,26]]", "the caret at the second bookmark");
  assert.equal(await editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), true);
  // The document map marks lines 1 and 4 at its left edge (opaque over the translucent visible box) while "Show bookmarks" is on.
  await runFromPalette("Show document map");
  const edge = () => editor.execute(`const c = document.getElementById("document-map-canvas");
    if (c.getAttribute("aria-valuemax") !== "5" || c.clientHeight === 0) return null;
    const r = c.width / c.clientWidth;
    const alpha = (n) => c.getContext("2d").getImageData(Math.floor(3 * r), Math.floor(((n - 1) * c.clientHeight / 5 + 1) * r), 1, 1).data[3];
    return [1, 2, 3, 4].map((n) => alpha(n) === 255);`);
  await waitFor(async () => JSON.stringify(await edge()) === "[true,false,false,true]", "the bookmark marks on the map");
  await inPage(`async (frame) => frame.settings().setFlag("document-map-bookmarks", false)`);
  await goTo(0);
  await waitFor(async () => JSON.stringify(await edge()) === "[false,false,false,false]", "no marks with the option off");
  await inPage(`async (frame) => frame.settings().remove("document-map-bookmarks")`);
  await runFromPalette("Hide document map");
});

test("bookmarks kept with the file come back on reopening, and not after the file changed", async () => {
  await inPage(`async (frame) => frame.settings().setFlag("save-bookmarks", true)`);
  await openFiles({ "keep.txt": "one\ntwo\nthree\n" });
  await goTo(4);
  await press([keys.ctrl, F2]);
  assert.equal(await bookmarkedLineCount(), 1);
  await closeEverything();
  const stored = await editor.execute(`return Object.keys(localStorage).filter((k) => k.startsWith("brightquill-file-bookmarks:"));`);
  assert.deepEqual(stored, [`brightquill-file-bookmarks:${join(folder, "keep.txt")}`]);
  await openPath("keep.txt");
  await waitFor(async () => (await bookmarkedLineCount()) === 1, "the restored bookmark");
  assert.equal(await editor.execute(`return document.querySelector("#surface .cm-line.bookmarked-line").textContent;`), "two");
  await closeEverything();
  appendFileSync(join(folder, "keep.txt"), "x");
  await openPath("keep.txt");
  assert.equal(await bookmarkedLineCount(), 0);
});

test("removing another tab's bookmark in the viewer leaves the active tab alone", async () => {
  await openFiles({ "a.txt": "a1\na2\n", "b.txt": "b1\nb2\n" });
  await inPage(`async (frame) => frame.tabs.activate(frame.tabs.tabQueries.tabs()[0])`);
  await goTo(3);
  await press([keys.ctrl, F2]);
  await inPage(`async (frame) => frame.tabs.activate(frame.tabs.tabQueries.tabs()[1])`);
  await goTo(0);
  await press([keys.ctrl, F2]);
  await runFromPalette("Show bookmark viewer");
  await waitFor(() => editor.execute(`return document.getElementById("bookmark-viewer").hidden === false;`), "the viewer");
  await page.click(editor, "#bookmark-viewer header input[type=checkbox]");
  await waitFor(async () => (await editor.execute(`return document.querySelector("#bookmark-viewer [role=status]").textContent;`)) === "2 bookmarks", "both tabs' bookmarks");
  await page.click(editor, `#bookmark-viewer input[aria-label="Select a.txt, line 2, column 1"]`);
  await editor.execute(`[...document.querySelectorAll("#bookmark-viewer header button")].find((b) => b.textContent === "Remove").click();`);
  await waitFor(async () => (await editor.execute(`return document.querySelector("#bookmark-viewer [role=status]").textContent;`)) === "1 bookmarks", "one left");
  assert.equal(await inPage(`async (frame) => frame.tabs.tabQueries.active().name`), "b.txt");
  assert.equal(await editor.execute(`return document.querySelector("#bookmark-viewer tbody td:nth-child(3)").textContent;`), "b.txt");
  await editor.execute(`document.querySelector('#bookmark-viewer button[aria-label="Close bookmark viewer"]').click();`);
});

test("List matching lines gives a row for each line a match spans; Bookmark all marks them; Filter lines… reports a bad expression", async () => {
  await openFiles({ "rows.txt": "x\ny\nstart\nmid\nend\nz\n" });
  await focusEditor();
  await press([keys.alt, F3]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search input[name=re]");`), "the Find panel");
  await page.click(editor, "#surface .cm-search input[name=re]");
  await editor.execute(`const f = document.querySelector("#surface .cm-search input[name=search]");
    f.value = "start\\\\nmid\\\\nend"; f.dispatchEvent(new Event("input", { bubbles: true }));`);
  await runFromPalette("List matching lines…");
  await waitFor(() => editor.execute(`return document.getElementById("find-lines-panel").hidden === false;`), "the panel");
  const rows = await editor.execute(`return [...document.querySelectorAll("#find-lines-panel .matching-line")].map((b) => b.textContent);`);
  assert.deepEqual(rows, ["3start", "4mid", "5end"]);
  assert.equal(await editor.execute(`return document.querySelector("#find-lines-panel [role=status]").textContent;`), "rows.txt · 1–3 of 3");
  await editor.execute(`[...document.querySelectorAll("#find-lines-panel button")].find((b) => b.textContent === "Bookmark all").click();`);
  await waitFor(async () => (await message()) === "Bookmarked 3 matching lines.", "the bookmark message");
  assert.equal(await bookmarkedLineCount(), 3);
  await editor.execute(`document.querySelector('#find-lines-panel button[aria-label="Hide matching lines"]').click();`);
  await page.click(editor, "#surface .cm-search input[name=re]");
  const tabs = await inPage(`async (frame) => frame.tabs.tabQueries.tabs().length`);
  await focusEditor();
  await runFromPalette("Filter lines…");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] input");`), "the prompt");
  await editor.execute(`const d = document.querySelector("dialog[open]"); const i = d.querySelector("input"); i.value = "(";
    i.dispatchEvent(new Event("input", { bubbles: true }));
    [...d.querySelectorAll("button")].find((b) => b.textContent === "Filter").click();`);
  await waitFor(async () => /Invalid regular expression/.test(await message()), "the compile error");
  assert.equal(await inPage(`async (frame) => frame.tabs.tabQueries.tabs().length`), tabs);
});
