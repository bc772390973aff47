// Advanced sort and the delimited-data tools in the real window: the sort
// dialog from its menu row with its remembered fields, the paged grid over a
// 100,000-row file with cell selection and editing, and separator conversion.
import { test } from "node:test";
import assert from "node:assert/strict";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const text = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");
const head = (n) => inPage("(frame, n) => frame.tabs.tabQueries.active().state.doc.sliceString(0, n)", n);
const docLength = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.length");
const selection = () => inPage("(frame) => { const r = frame.tabs.tabQueries.active().state.selection.main; return [r.from, r.to]; }");
const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const run = (script, ...args) => editor.execute(script, ...args);

let files = 0;

async function newText(content, name = `data-${++files}.csv`) {
  await page.openFiles(editor, home, { [name]: content });
  if (content.length > 100_000) await waitFor(async () => (await docLength()) === content.length, "the file's text");
  else await waitFor(async () => (await text()) === content, "the file's text");
  await inPage("(frame) => frame.tabs.goTo(0)");
}

const choose = (title, ...labels) => page.chooseMenu(editor, title, ...labels);

async function answerPrompt(answer, accept) {
  await waitFor(() => run(`return !!document.querySelector("dialog[open]:not([data-answered]) input");`), "the prompt");
  await run(
    `const d = document.querySelector("dialog[open]:not([data-answered])");
     d.dataset.answered = "true";
     d.querySelector("input").value = arguments[0];
     [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[1]).click();`,
    answer,
    accept,
  );
}

const gridStatus = () => run(`return document.querySelector(".delimited-grid-dialog .delimited-status")?.textContent ?? null;`);
const clickButton = (dialog, label) =>
  run(`[...document.querySelectorAll(arguments[0] + " button")].find((b) => b.textContent === arguments[1]).click();`, dialog, label);

const { editor, home } = useEditor({ env: { LANG: "en_US.UTF-8" } });

test("Edit › Sort lines › Advanced sort… sorts by a custom field in natural order and remembers its fields", async () => {
  const original = "b,2\na,10\nc,1\nd,2\n";
  await newText(original);
  await choose("Edit", "Sort lines", "Advanced sort…");
  await waitFor(() => run(`return !!document.querySelector(".advanced-sort-dialog[open]");`), "the sort dialog");
  assert.equal(await run(`return document.querySelector(".advanced-sort-dialog .dialog-text").textContent;`), "Sort the entire document.");
  await run(
    `const d = document.querySelector(".advanced-sort-dialog");
     const set = (name, value) => { const c = d.querySelector("[data-field=" + name + "] input, [data-field=" + name + "] select");
       if (c.type === "checkbox") c.checked = value; else c.value = value; c.dispatchEvent(new Event("change", { bubbles: true })); };
     set("key", "custom"); set("delimiter", ";;"); set("start", "2"); set("numeric", true);
     [...d.querySelectorAll("button")].find((b) => b.textContent === "Sort").click();`,
  );
  // A bad separator keeps the dialog open with the message on its field.
  await waitFor(
    () => run(`return document.querySelector(".advanced-sort-dialog [data-field=delimiter] .field-error")?.textContent;`),
    "the field's message",
  );
  assert.equal(
    await run(`return document.querySelector(".advanced-sort-dialog [data-field=delimiter] .field-error").textContent;`),
    "Enter a single separator character.",
  );
  await run(
    `const d = document.querySelector(".advanced-sort-dialog");
     d.querySelector("[data-field=delimiter] input").value = ",";
     [...d.querySelectorAll("button")].find((b) => b.textContent === "Sort").click();`,
  );
  await waitFor(async () => (await text()) === "c,1\nb,2\nd,2\na,10\n", "the sorted lines");
  await inPage("(frame) => frame.tabs.goTo(0)");
  await page.press(editor, [keys.ctrl, "z"]);
  await waitFor(async () => (await text()) === original, "one undo step");

  await choose("Edit", "Sort lines", "Advanced sort…");
  await waitFor(() => run(`return !!document.querySelector(".advanced-sort-dialog[open]");`), "the sort dialog again");
  const shown = await run(
    `const d = document.querySelector(".advanced-sort-dialog");
     const v = (n) => d.querySelector("[data-field=" + n + "] input, [data-field=" + n + "] select");
     return [v("key").value, v("delimiter").value, v("start").value, v("numeric").checked, d.querySelector("[data-field=start] label").textContent];`,
  );
  assert.deepEqual(shown, ["custom", ",", "2", true, "Field number"]);
  await clickButton(".advanced-sort-dialog", "Cancel");
  assert.equal(await text(), original);
});

test("Advanced › Delimited data › Preview delimited data… opens a 100,000-row file, pages, selects and edits a cell", async () => {
  const rows = Array.from({ length: 100_000 }, (_, i) => Array.from({ length: 10 }, (_, j) => `r${i + 1}c${j + 1}`).join(",")).join("\n") + "\n";
  await newText(rows, "big.csv");
  await choose("Advanced", "Delimited data", "Preview delimited data…");
  await answerPrompt("comma", "Preview");
  await waitFor(async () => (await gridStatus()) === "Rows 1–100 · Columns 1–10", "the first page");
  await clickButton(".delimited-grid-dialog", "Next rows");
  await waitFor(async () => (await gridStatus()) === "Rows 101–200 · Columns 1–10", "the second page");
  assert.equal(await run(`return document.querySelector(".delimited-grid tbody tr th").textContent;`), "101");
  await clickButton(".delimited-grid-dialog", "Next rows");
  await clickButton(".delimited-grid-dialog", "Previous rows");
  await waitFor(async () => (await gridStatus()) === "Rows 101–200 · Columns 1–10", "back to the second page");
  // Row 101, column 2 selects its raw range in the editor.
  await run(`document.querySelector('.delimited-cell[data-row="0"][data-column="1"]').click();`);
  await waitFor(() => run(`return !document.querySelector(".delimited-grid-dialog");`), "the grid to close");
  const start = rows.indexOf("r101c2");
  assert.deepEqual(await selection(), [start, start + "r101c2".length]);

  // Edit cell value: a value holding a comma is written quoted, and selected.
  await choose("Advanced", "Delimited data", "Preview delimited data…");
  await answerPrompt("comma", "Preview");
  await waitFor(async () => (await gridStatus()) === "Rows 1–100 · Columns 1–10", "the grid again");
  await run(`const s = document.getElementById("delimited-cell-action"); s.value = "edit";`);
  await run(`document.querySelector('.delimited-cell[data-row="1"][data-column="0"]').click();`);
  await waitFor(() => run(`return document.getElementById("delimited-cell-value")?.value === "r2c1";`), "the cell form");
  await run(`document.getElementById("delimited-cell-value").value = "x,y";`);
  await clickButton(".delimited-grid-dialog", "Apply cell edit");
  await waitFor(async () => (await head(200)).startsWith('r1c1,r1c2,r1c3,r1c4,r1c5,r1c6,r1c7,r1c8,r1c9,r1c10\n"x,y",r2c2'), "the edited cell");
  const at = rows.indexOf("r2c1");
  assert.deepEqual(await selection(), [at, at + '"x,y"'.length]);
});

test("a page turned while the grid is scrolled down fills every row of the new page, keeps the scroll and selects the cell clicked", async () => {
  const rows = Array.from({ length: 250 }, (_, i) => `r${i + 1}c1,r${i + 1}c2,r${i + 1}c3`).join("\n") + "\n";
  await newText(rows, "scrolled.csv");
  await choose("Advanced", "Delimited data", "Preview delimited data…");
  await answerPrompt("comma", "Preview");
  await waitFor(async () => (await gridStatus()) === "Rows 1–100 · Columns 1–3", "the first page");
  // The rows of the page and their first cells, once every row is filled, with the grid's scroll position.
  const shown = () =>
    run(`const body = document.querySelector(".delimited-grid tbody");
      if ([...body.querySelectorAll(".delimited-spacer")].some((s) => !s.hidden)) return null;
      const filled = [...body.querySelectorAll("tr:not([hidden])")];
      return { rows: filled.map((r) => r.querySelector("th").textContent + " " + r.querySelector(".delimited-cell").textContent),
        top: document.querySelector(".delimited-grid-scroll").scrollTop };`);
  const page = (first, count) => Array.from({ length: count }, (_, i) => `${first + i} r${first + i}c1`);
  await waitFor(async () => (await shown())?.rows.length === 100, "the first page's rows");
  const top = await editor.executeAsync(`const done = arguments[0]; const s = document.querySelector(".delimited-grid-scroll"); s.scrollTop = s.scrollHeight;
    requestAnimationFrame(() => requestAnimationFrame(() => done(s.scrollTop)));`);
  assert.ok(top > 0, "the grid scrolls");
  // The rows in view are the new page's at once.
  const atOnce = await run(`[...document.querySelectorAll(".delimited-grid-dialog button")].find((b) => b.textContent === "Next rows").click();
    return [...document.querySelectorAll(".delimited-grid tbody tr:not([hidden]):not(.delimited-spacer) th")].map((th) => Number(th.textContent));`);
  assert.ok(atOnce.length > 0 && atOnce.every((n) => n >= 101 && n <= 200), `rows in view at once: ${atOnce}`);
  await waitFor(async () => (await shown())?.rows.length === 100, "the second page's rows");
  assert.deepEqual(await shown(), { rows: page(101, 100), top });
  await clickButton(".delimited-grid-dialog", "Next rows");
  await waitFor(async () => (await shown())?.rows.length === 50, "the last page's rows");
  assert.deepEqual((await shown()).rows, page(201, 50));
  await clickButton(".delimited-grid-dialog", "Previous rows");
  await waitFor(async () => (await shown())?.rows.length === 100, "the second page again");
  assert.deepEqual((await shown()).rows, page(101, 100));
  // The last row's second cell selects its own text.
  await run(`document.querySelector('.delimited-cell[data-row="99"][data-column="1"]').click();`);
  await waitFor(() => run(`return !document.querySelector(".delimited-grid-dialog");`), "the grid to close");
  const start = rows.indexOf("r200c2");
  assert.deepEqual(await selection(), [start, start + "r200c2".length]);
});

test("the grid pages its columns by 40 and a reading failure is its status", async () => {
  const wide = Array.from({ length: 45 }, (_, j) => `c${j + 1}`).join(";");
  await newText(`${wide}\n${wide}\n`, "wide.csv");
  await choose("Advanced", "Delimited data", "Preview delimited data…");
  await answerPrompt("semicolon", "Preview");
  await waitFor(async () => (await gridStatus()) === "Rows 1–2 · Columns 1–40", "the first columns");
  await clickButton(".delimited-grid-dialog", "Next columns");
  await waitFor(async () => (await gridStatus()) === "Rows 1–2 · Columns 41–45", "the next columns");
  assert.equal(await run(`return document.querySelector('.delimited-cell[data-row="1"][data-column="0"]').textContent;`), "c41");
  await clickButton(".delimited-grid-dialog", "Close");

  await newText('ok,1\nab"c,2\n', "broken.csv");
  await choose("Advanced", "Delimited data", "Preview delimited data…");
  await answerPrompt("comma", "Preview");
  await waitFor(async () => (await gridStatus()) === "Error: Invalid quoted field on line 2.", "the failure");
  assert.equal(await run(`return document.querySelectorAll(".delimited-grid tbody tr:not([hidden])").length;`), 0);
  await clickButton(".delimited-grid-dialog", "Close");
});

test("Advanced › Delimited data › Convert field separator… rewrites the records, and a bad answer is the status text", async () => {
  await newText('a;b,"c,d",e\nx,y,z\n');
  await choose("Advanced", "Delimited data", "Convert field separator…");
  await answerPrompt("comma → semicolon", "Convert");
  await waitFor(async () => (await text()) === '"a;b";c,d;e\nx;y;z\n', "the converted text");
  await choose("Advanced", "Delimited data", "Convert field separator…");
  await answerPrompt("comma to tab", "Convert");
  await waitFor(async () => (await message()) === "Enter both separators with → between them.", "the failure");
});

test("Delimited to fixed-width… writes a new tab whose layout prefills the way back", async () => {
  await newText("id,name\n7,Al\n");
  await choose("Advanced", "Delimited data", "Delimited to fixed-width…");
  await waitFor(() => run(`return !!document.querySelector(".fixed-width-dialog[open]");`), "the dialog");
  await clickButton(".fixed-width-dialog", "Scan widths");
  await waitFor(
    () => run(`return document.querySelector(".fixed-width-dialog .fixed-width-status").textContent === "Scanned 2 fields.";`),
    "the scan",
  );
  await clickButton(".fixed-width-dialog", "Convert");
  await waitFor(async () => (await text()) === "idname\n7 Al  \n", "the fixed-width tab");
  await waitFor(async () => (await message()) === "Converted to fixed-width in the new tab.", "the status");
  await choose("Advanced", "Delimited data", "Fixed-width to delimited…");
  await waitFor(() => run(`return !!document.querySelector(".fixed-width-dialog[open]");`), "the reverse dialog");
  const widths = await run(`return [...document.querySelectorAll(".fixed-width-dialog input")].map((i) => i.value);`);
  assert.deepEqual(widths, [",", "", "2, 4"]);
  await run(`const s = document.querySelector(".fixed-width-dialog select"); s.value = "current";`);
  await clickButton(".fixed-width-dialog", "Convert");
  await waitFor(async () => (await text()) === "id,name\n7,Al\n", "the delimited text back");
});
