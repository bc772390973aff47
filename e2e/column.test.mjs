// Column mode in the real window: a rectangle made by Alt and a pointer drag
// over a tab and past line ends, typing into it, its Copy read back from the
// system clipboard, column paste at a caret and Delete over a block.
import { test } from "node:test";
import assert from "node:assert/strict";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const press = (...sequence) => page.press(editor, ...sequence);
const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const text = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");
const status = () => editor.execute(`return document.getElementById("cursor")?.textContent ?? "";`);
const clipboard = () => page.clipboardText(editor);
const setClipboard = (value) => page.setClipboardText(editor, value);

let files = 0;

async function newText(content, at = 0) {
  await page.openFiles(editor, home, { [`column-${++files}.txt`]: content });
  await waitFor(async () => (await text()) === content.replace(/\r\n?/g, "\n"), "the file's text");
  await inPage("(frame, at) => frame.tabs.goTo(at)", at);
}

const choose = (title, ...labels) => page.chooseMenu(editor, title, ...labels);

/** Client coordinates inside the focused editor: the given fraction across the character at `pos`, or
 *  `beyond` character widths past the end of line `line`; vertically the middle of the line. */
const pointAt = (where) =>
  inPage(
    `(frame, where) => {
       const view = frame.EditorView.findFromDOM(document.querySelector("#surface .cm-editor"));
       const line = view.state.doc.line(where.line);
       const mid = (pos) => { const r = view.coordsAtPos(pos, 1) ?? view.coordsAtPos(pos, -1); return (r.top + r.bottom) / 2; };
       if (where.beyond !== undefined) {
         const end = view.coordsAtPos(line.to, -1) ?? view.coordsAtPos(line.to, 1);
         return [end.left + where.beyond * view.defaultCharacterWidth, mid(line.to)];
       }
       const pos = line.from + where.offset;
       const start = view.coordsAtPos(pos, 1).left;
       const stop = view.coordsAtPos(pos + 1, -1).left;
       return [start + (stop - start) * where.fraction, mid(pos)];
     }`,
    where,
  );

/** Holds Alt while the pointer presses at `from`, drags through the middle and releases at `to`. */
async function altDrag(from, to) {
  const move = ([x, y]) => ({ type: "pointerMove", duration: 40, origin: "viewport", x: Math.round(x), y: Math.round(y) });
  const middle = [(from[0] + to[0]) / 2, (from[1] + to[1]) / 2];
  const pause = { type: "pause", duration: 0 };
  await editor.webdriver("POST", "/actions", {
    actions: [
      { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: keys.alt }, pause, pause, pause, pause, pause, { type: "keyUp", value: keys.alt }] },
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [pause, move(from), { type: "pointerDown", button: 0 }, move(middle), move(to), { type: "pointerUp", button: 0 }, pause],
      },
    ],
  });
  await editor.webdriver("DELETE", "/actions");
}

const { editor, home } = useEditor();

test("Alt and a drag over a tab and past a short line make a rectangle that typing fills", async () => {
  // Tab width 4: "ab" then a tab over columns 2 and 3, "c" at column 4.
  await newText("ab\tcdefgh\nxy\nlast line\n");
  // Halfway across the tab is column 3; four character widths past "xy" is column 6.
  const from = await pointAt({ line: 1, offset: 2, fraction: 0.5 });
  const to = await pointAt({ line: 2, beyond: 4 });
  await altDrag(from, to);
  await waitFor(async () => /Col 7\b/.test(await status()) && /3 columns × 2 rows/.test(await status()), "the rectangle in the status bar");
  assert.equal(await editor.execute(`return document.querySelectorAll("#surface .brightquill-column-cell").length;`), 2);
  await page.type(editor, "Z");
  await waitFor(async () => (await text()) === "ab ZZZefgh\nxy ZZZ\nlast line\n", "the typed block");

  // The block still selects the new cells: Copy writes its rows to the system clipboard.
  await choose("Edit", "Copy");
  await waitFor(() => clipboard() === "ZZZ\nZZZ", "the rectangle's rows on the clipboard");
});

test("column mode with Shift and the arrows makes a block that Delete removes, then Alt+C leaves the mode", async () => {
  await newText("abcdef\nabcdef\nab\n", 1);
  await press([keys.alt, "c"]);
  await waitFor(async () => (await message()) === "Column mode on.", "column mode");
  await press([keys.shift, keys.down], [keys.shift, keys.right], [keys.shift, keys.right], [keys.shift, keys.right]);
  await waitFor(async () => /3 columns × 2 rows/.test(await status()), "the keyboard rectangle");
  await press("\uE017");
  await waitFor(async () => (await text()) === "aef\naef\nab\n", "the deleted cells");
  await page.type(editor, "-");
  await waitFor(async () => (await text()) === "a-ef\na-ef\nab\n", "typing into the collapsed column of carets");
  await press([keys.alt, "c"]);
  await waitFor(async () => (await message()) === "Column mode off.", "column mode off");
});

test("pasting three lines at one caret in column mode puts them in a column, creating lines at the end", async () => {
  await newText("ab\ncd", 1);
  await press([keys.alt, "c"]);
  await waitFor(async () => (await message()) === "Column mode on.", "column mode");
  setClipboard("1\n2\n3");
  await press([keys.ctrl, "v"]);
  await waitFor(async () => (await text()) === "a1b\nc2d\n 3", "the column paste");
  await press([keys.alt, "c"]);
});

/** Fills the open dialog's named or labelled fields and clicks its button. */
async function answerDialog(title, values, button) {
  await waitFor(
    () => editor.execute(`return [...document.querySelectorAll("dialog[open] h2")].some((h) => h.textContent === arguments[0]);`, title),
    `the dialog ${title}`,
  );
  return editor.execute(
    `const d = [...document.querySelectorAll("dialog[open]")].find((x) => x.querySelector("h2")?.textContent === arguments[0]);
     for (const [label, value] of Object.entries(arguments[1])) {
       const caption = [...d.querySelectorAll("label")].find((l) => l.textContent === label);
       const input = d.querySelector("#" + CSS.escape(caption.htmlFor));
       if (input.type === "checkbox") input.checked = value; else input.value = value;
       input.dispatchEvent(new Event("input", { bubbles: true }));
       input.dispatchEvent(new Event("change", { bubbles: true }));
     }
     if (arguments[2]) [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[2]).click();
     return d.querySelector(".dialog-status")?.textContent ?? "";`,
    title,
    values,
    button,
  );
}

async function answerPrompt(answer, accept) {
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] input");`), "the prompt");
  await editor.execute(
    `const d = document.querySelector("dialog[open]");
     d.querySelector("input").value = arguments[0];
     [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[1]).click();`,
    answer,
    accept,
  );
}

test("Column › Insert column numbers… from one caret numbers every line through the last", async () => {
  await newText("a\nb\nc\nd\ne", 1);
  await choose("Column", "Insert column numbers…");
  await answerDialog("Insert column numbers", { "First number": "8", "Leading zeros": true }, "Insert");
  await waitFor(async () => (await text()) === "a08\nb09\nc10\nd11\ne12", "the numbers");
});

test("Column › Sum selection… adds a rectangle's numbers exactly and copies the total", async () => {
  await newText("x 0.1\ny 0.2\nz 1,000\n");
  await inPage(`(frame) => frame.tabs.goTo(2)`);
  await press([keys.alt, "c"]);
  await press([keys.shift, keys.down], [keys.shift, keys.down], [keys.shift, keys.end]);
  await choose("Column", "Sum selection…");
  await waitFor(
    () => editor.execute(`return [...document.querySelectorAll("dialog[open] input")].some((i) => i.value === "1000.3");`),
    "the exact total",
  );
  await editor.execute(`[...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Copy total").click();`);
  await waitFor(() => clipboard() === "1000.3", "the total on the clipboard");
  await editor.execute(`[...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Close").click();`);
  await press([keys.alt, "c"]);
});

test("Column › Cut columns… copies the removed cells with the tab's line ending, then removes them", async () => {
  await newText("abcdef\r\nab\r\nabcdef\r\n", 2);
  await choose("Column", "Cut columns…");
  await answerPrompt("2", "Cut");
  await waitFor(async () => (await text()) === "abef\nab\nabef\n", "the cut columns");
  assert.equal(clipboard(), "cd\r\n\r\ncd\r\n");
});

test("Edit › Insert › Insert text at intervals… cuts the text into records", async () => {
  await newText("abcdefgh");
  await choose("Edit", "Insert", "Insert text at intervals…");
  await answerDialog("Insert text at intervals", { "Record length in characters": "3" }, "Insert");
  await waitFor(async () => (await text()) === "abc\ndef\ngh", "the records");
  await waitFor(async () => (await message()) === "Inserted text after 2 records.", "the count");
});

test("Select text range… makes a rectangle in column mode, and Expand and Shrink selection walk out and back", async () => {
  await newText("alpha beta\ngamma delta\n");
  await choose("Edit", "Selection", "Select text range…");
  await answerDialog("Select text range", { "Start: Line": "1", "Start: Column": "2", "End: Line": "2", "End: Column": "4" }, "Select");
  await waitFor(async () => /2 columns × 2 rows/.test(await status()), "the rectangle");
  assert.equal(await editor.execute(`return document.querySelector("#surface .cm-editor").classList.contains("brightquill-column-mode");`), true);
  await press([keys.alt, "c"]);
  await inPage("(frame) => frame.tabs.goTo(7)");
  await press([keys.alt, keys.shift, keys.right]);
  const selected = () => inPage("(frame) => { const s = frame.tabs.tabQueries.active().state; return s.sliceDoc(s.selection.main.from, s.selection.main.to); }");
  await waitFor(async () => (await selected()) === "beta", "the word");
  await press([keys.alt, keys.shift, keys.right]);
  await waitFor(async () => (await selected()) === "alpha beta", "the line");
  await press([keys.alt, keys.shift, keys.left]);
  await waitFor(async () => (await selected()) === "beta", "back to the word");
});

/** For every line drawn in the viewport: its number, whether it is marked active, and the left edges
 *  of the carets and the selection boxes drawn on it, against where the selection says they belong. */
const drawnRows = () =>
  inPage(`(frame) => {
    const view = frame.EditorView.findFromDOM(document.querySelector("#surface .cm-editor"));
    const scroller = view.scrollDOM.getBoundingClientRect();
    const rows = [];
    for (const element of view.contentDOM.querySelectorAll(".cm-line")) {
      const box = element.getBoundingClientRect();
      if (box.bottom <= scroller.top || box.top >= scroller.bottom || box.height === 0) continue;
      const line = view.state.doc.lineAt(view.posAtDOM(element, 0));
      const inside = (r) => r.top + 1 > box.top && r.top + 1 < box.bottom;
      const lefts = (selector) => [...view.dom.querySelectorAll(selector)].map((e) => e.getBoundingClientRect()).filter(inside).map((r) => Math.round(r.left));
      const ranges = view.state.selection.ranges.filter((r) => r.head >= line.from && r.head <= line.to);
      rows.push({
        line: line.number,
        active: element.classList.contains("cm-activeLine"),
        carets: lefts(".cm-cursorLayer .cm-cursor"),
        boxes: lefts(".cm-selectionLayer .cm-selectionBackground"),
        wantCarets: ranges.map((r) => Math.round(view.coordsAtPos(r.head, r.assoc || 1).left)),
        wantBoxes: ranges.filter((r) => !r.empty).map((r) => Math.round(view.coordsAtPos(r.from, 1).left)),
      });
    }
    return rows;
  }`);

test("carets and selections left from a 3,000-row rectangle are drawn on every visible row, also after scrolling to its middle", async () => {
  const lines = Array.from({ length: 3000 }, (_, i) => `row ${String(i + 1).padStart(4, "0")} abcdefghij`);
  await newText(lines.join("\n") + "\n");
  await choose("Edit", "Selection", "Select text range…");
  await answerDialog("Select text range", { "Start: Line": "1", "Start: Column": "4", "End: Line": "3000", "End: Column": "4", "Selection shape": "rectangle" }, "Select");
  await waitFor(async () => (await inPage("(frame) => frame.tabs.tabQueries.active().state.selection.ranges.length")) === 3000, "the column of carets");
  // Leaving column mode and moving the carets forgets the rectangle: the editor's own carets stay on every row.
  await press([keys.alt, "c"]);
  await press(keys.right);
  const matches = (row) => row.active === row.wantCarets.length > 0 && String(row.carets) === String(row.wantCarets) && String(row.boxes) === String(row.wantBoxes);
  // The layers draw after the next layout: wait for them, then report what differs.
  const check = async (what) => {
    let rows = [];
    await waitFor(async () => {
      rows = await drawnRows();
      return rows.length > 5 && rows.every(matches);
    }, what).catch(() => {});
    assert.ok(rows.length > 5, `${what}: lines in view`);
    for (const row of rows) {
      assert.equal(row.active, row.wantCarets.length > 0, `${what}: line ${row.line} marked active`);
      assert.deepEqual(row.carets, row.wantCarets, `${what}: carets on line ${row.line}`);
      assert.deepEqual(row.boxes, row.wantBoxes, `${what}: selection on line ${row.line}`);
    }
    return rows;
  };
  const scrollTo = async (line) => {
    await inPage(`(frame, line) => {
      const view = frame.EditorView.findFromDOM(document.querySelector("#surface .cm-editor"));
      view.scrollDOM.scrollTop = view.lineBlockAt(view.state.doc.line(line).from).top;
    }`, line);
    await waitFor(async () => (await drawnRows()).some((r) => r.line === line), `line ${line} in view`);
  };
  // The main caret is on the last row, so the view shows the end.
  const end = await check("carets at the end");
  assert.ok(end.every((r) => r.line > 3000 || r.carets.length === 1), "one caret a row");
  await scrollTo(1500);
  await check("carets in the middle");
  // Shift and Right out of column mode selects a character on every row.
  await press([keys.shift, keys.right]);
  await check("selections at the end");
  await scrollTo(1500);
  const middle = await check("selections in the middle");
  assert.ok(middle.every((r) => r.boxes.length === 1 && r.carets.length === 1), "a box and a caret a row");
  await scrollTo(10);
  await check("selections at the top");
});

test("the column dialogs show their own refusals of numbers out of range and keep the dialog open", async () => {
  await newText("one\ntwo\nthree");
  const cases = [
    [["Edit", "Selection", "Select text range…"], "Select text range", { "Start: Line": "9" }, "Select", "Enter line numbers from 1 to 3."],
    [["Edit", "Selection", "Select text range…"], "Select text range", { "End: Line": "0" }, "Select", "Enter line numbers from 1 to 3."],
    [["Edit", "Selection", "Select text range…"], "Select text range", { "Start: Column": "0" }, "Select", "Enter positive whole numbers for both columns."],
    [["Edit", "Selection", "Select text range…"], "Select text range", { "End: Column": "2.5" }, "Select", "Enter positive whole numbers for both columns."],
    [["Column", "Insert column numbers…"], "Insert column numbers", { "Minimum width (0 for automatic)": "101" }, "Insert", "Enter a minimum width from 0 to 100."],
    [["Edit", "Insert", "Insert text at intervals…"], "Insert text at intervals", { "Record length in characters": "0" }, "Insert", "Enter text to insert and a positive record length."],
  ];
  const shown = [];
  for (const [menu, title, values, button] of cases) {
    await inPage("(frame) => frame.tabs.goTo(0)");
    await choose(...menu);
    shown.push(await answerDialog(title, values, button));
    assert.equal(await editor.execute(`return [...document.querySelectorAll("dialog[open] h2")].some((h) => h.textContent === arguments[0]);`, title), true, title);
    await answerDialog(title, {}, "Cancel");
    await waitFor(() => editor.execute(`return !document.querySelector("dialog[open]");`), `the dialog ${title} to close`);
  }
  assert.deepEqual(shown, cases.map((c) => c[4]));
  assert.equal(await text(), "one\ntwo\nthree");
});

/** Runs a menu row of View › Gutter and rulers. */
const gutterMenu = (label) => choose("View", "Gutter and rulers", label);

/** Geometry of the focused editor: the text's left edge, the cell width, the visible text width. */
const geometry = () =>
  editor.execute(
    `const pane = document.querySelector("#surface .cm-editor");
     const scroller = pane.querySelector(".cm-scroller");
     const content = pane.querySelector(".cm-content").getBoundingClientRect();
     const probe = document.createElement("span");
     probe.textContent = "0000000000";
     probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre";
     pane.querySelector(".cm-content").append(probe);
     const cell = probe.getBoundingClientRect().width / 10;
     probe.remove();
     const gutters = pane.querySelector(".cm-gutters").getBoundingClientRect();
     return { textLeft: content.left + scroller.scrollLeft + 6, cell, visible: scroller.clientWidth - (gutters.right - scroller.getBoundingClientRect().left), scrollLeft: scroller.scrollLeft };`,
  );

test("column markers from the dialog are drawn after their columns, and the frozen overlay is capped to the visible width", async () => {
  await newText(`${"x".repeat(600)}\nshort\n`);
  await gutterMenu("Set column markers…");
  await answerDialog("Column marker groups", {}, "New group");
  await answerDialog("Column marker groups", {}, "Add marker");
  await editor.execute(
    `const d = document.querySelector("dialog[open]");
     const column = d.querySelector(".column-marker-row input[type=number]");
     column.value = "10";
     column.dispatchEvent(new Event("input", { bubbles: true }));
     [...d.querySelectorAll("button")].find((b) => b.textContent === "Add marker").click();`,
  );
  await answerDialog("Column marker groups", {}, "Apply");
  await waitFor(() => editor.execute(`return document.querySelectorAll("#surface .brightquill-column-marker").length === 2;`), "two marker lines");
  const g = await geometry();
  const lefts = await editor.execute(`return [...document.querySelectorAll("#surface .brightquill-column-marker")].map((m) => m.getBoundingClientRect().left);`);
  assert.ok(Math.abs(lefts[0] - (g.textLeft + 10 * g.cell)) < 1.5, `marker 10 at ${lefts[0]}, expected ${g.textLeft + 10 * g.cell}`);
  assert.ok(Math.abs(lefts[1] - (g.textLeft + 80 * g.cell)) < 1.5, `marker 80 at ${lefts[1]}, expected ${g.textLeft + 80 * g.cell}`);
  assert.equal(await editor.execute(`return document.querySelector("#surface .cm-editor").classList.contains("has-column-ruler");`), true);

  // Freezing repeats the first 10 columns while scrolled right.
  await gutterMenu("Freeze columns before first marker");
  await editor.execute(`document.querySelector("#surface .cm-scroller").scrollLeft = 2000;`);
  const overlayWidth = () => editor.execute(`const o = document.querySelector("#surface .brightquill-frozen-columns"); return o && !o.hidden ? o.getBoundingClientRect().width : 0;`);
  await waitFor(async () => Math.abs((await overlayWidth()) - (6 + 10 * g.cell)) < 1.5, "the frozen overlay of 10 columns");
  assert.match(await editor.execute(`return document.querySelector("#surface .brightquill-frozen-columns .cm-line").textContent;`), /^x{600}$/);

  // A first marker wider than the view: the overlay stops two cells short of the visible width.
  await gutterMenu("Set column markers…");
  await editor.execute(
    `const d = document.querySelector("dialog[open]");
     for (const [i, column] of [...d.querySelectorAll(".column-marker-row input[type=number]")].entries()) {
       column.value = String(500 + i);
       column.dispatchEvent(new Event("input", { bubbles: true }));
     }`,
  );
  await answerDialog("Column marker groups", {}, "Apply");
  await editor.execute(`document.querySelector("#surface .cm-scroller").scrollLeft = 3000;`);
  await waitFor(async () => Math.abs((await overlayWidth()) - (g.visible - 2 * g.cell)) < 1.5, "the overlay capped to the visible width");
  await gutterMenu("Unfreeze columns before first marker");
  await gutterMenu("Hide column markers");
  await waitFor(() => editor.execute(`return document.querySelectorAll("#surface .brightquill-column-marker").length === 0;`), "the markers hidden");
});

test("the horizontal ruler labels its first tick 0, or 1 after switching the numbering", async () => {
  await newText("ruler\n");
  await gutterMenu("Show horizontal ruler");
  const labels = () => editor.execute(`return [...document.querySelectorAll("#surface .brightquill-ruler-tick[data-label]")].slice(0, 2).map((t) => t.dataset.label);`);
  await waitFor(async () => JSON.stringify(await labels()) === '["0","10"]', "ticks from 0");
  await gutterMenu("Start ruler numbering at 1");
  await waitFor(async () => JSON.stringify(await labels()) === '["1","10"]', "ticks from 1");
  await gutterMenu("Hide horizontal ruler");
});
