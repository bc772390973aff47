// Printing in the real window: File › Print into a PDF file (the shell's
// automation target), read back with pdftotext.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);

const choose = (title, ...labels) => page.chooseMenu(editor, title, ...labels);

const selectRanges = (ranges) => page.selectRanges(editor, ranges);

/** The printed pages' text, once the PDF file is complete. */
async function printedPages() {
  let size = -1;
  await waitFor(async () => {
    if (!existsSync(pdf)) return false;
    const now = statSync(pdf).size;
    const settled = now > 0 && now === size;
    size = now;
    if (!settled) await sleep(200);
    return settled && spawnSync("pdfinfo", [pdf]).status === 0;
  }, "the printed PDF").catch(async (error) => {
    const shown = await editor.execute(`return document.getElementById("message").textContent;`);
    throw new Error(`${error.message}: ${shown}\n${editor.driverLog.join("").slice(-3000)}`);
  });
  const run = spawnSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  if (process.env.BQ_PRINT_DUMP) writeFileSync(process.env.BQ_PRINT_DUMP, run.stdout);
  if (process.env.BQ_PRINT_KEEP) writeFileSync(process.env.BQ_PRINT_KEEP, readFileSync(pdf));
  rmSync(pdf);
  const pages = run.stdout.split("\f");
  if (pages[pages.length - 1].trim() === "") pages.pop();
  return pages;
}

/** The numbers that start the printed rows of a page (line-number column). */
const rowNumbers = (pageText) =>
  [...pageText.matchAll(/^\s*(\d+) {1,2}(\S.*)$/gm)].filter((m) => !/^of \d+$/.test(m[2].trim())).map((m) => Number(m[1]));

const { editor, scratch } = useEditor({ scratch: "bq-print-", env: (session) => ({ BRIGHTQUILL_PRINT_TO: join(session.scratch, "out.pdf") }) });
const pdf = join(scratch, "out.pdf");

test("a document with form feeds prints three pages with numbered lines and a page footer", async () => {
  await inPage(`(frame) => frame.settings().setJson("print-settings", { lineNumbers: true, footer: "&r&p of &t", header: "&l&n" })`);
  const text = ["alpha one", "alpha two", "\fbravo three", "bravo four", "bravo five\f", "charlie six"].join("\n");
  await page.openFiles(editor, scratch, { "breaks.txt": text });
  await choose("File", "Print", "Print…");
  const pages = await printedPages();
  assert.equal(pages.length, 3, pages.join("\n=====\n"));
  assert.deepEqual(pages.map((p) => p.match(/(\d) of (\d)/)?.slice(1).join("/")), ["1/3", "2/3", "3/3"]);
  assert.deepEqual(pages.map(rowNumbers), [[1, 2], [3, 4, 5], [6]]);
  assert.match(pages[0], /breaks\.txt/);
  assert.match(pages[1], /3\s+bravo three/);
  assert.match(pages[2], /6\s+charlie six/);
  for (const p of pages) assert.ok(!p.includes("\f"), "no form feed is printed");
});

test("Print selection prints each selected range with its own line numbers", async () => {
  const lines = Array.from({ length: 12 }, (_, i) => `row ${i + 1}`);
  await page.openFiles(editor, scratch, { "ranges.txt": lines.join("\n") });
  await selectRanges([[6, 17], [30, 41]]);
  await choose("File", "Print", "Print selection…");
  const pages = await printedPages();
  // The second range starts its own page.
  assert.deepEqual(pages.map(rowNumbers), [[2, 3], [6, 7]]);
  assert.deepEqual(pages.map((p) => p.match(/(\d) of (\d)/)?.slice(1).join("/")), ["1/2", "2/2"]);
});

test("Page setup shows stored millimetres in inches and stores what Apply gives", async () => {
  await inPage(`(frame) => frame.settings().setJson("print-settings", { margins: { top: 25.4 }, marginUnit: "in", breakCode: 12 })`);
  await choose("File", "Print", "Page setup…");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.page-setup-dialog[open]");`), "the Page setup dialog");
  const shown = await editor.execute(`const d = document.querySelector("dialog.page-setup-dialog[open]");
    const field = (label) => document.getElementById([...d.querySelectorAll("label")].find((l) => l.textContent === label).htmlFor);
    const shown = { title: d.querySelector("h2").textContent, top: field("Top").value, left: field("Left").value,
      leftPlaceholder: field("Left").placeholder, footer: field("Page footer").placeholder, code: field("Page break character (decimal ASCII code)").value };
    field("Units").value = "mm";
    field("Units").dispatchEvent(new Event("change"));
    shown.topInMm = field("Top").value;
    field("Left").value = "-3";
    field("Page break character (decimal ASCII code)").value = "200";
    field("Page footer").value = "&c%%";
    field("Print line numbers").click();
    [...d.querySelectorAll("button")].find((b) => b.textContent === "Apply").click();
    return shown;`);
  assert.deepEqual(shown, { title: "Page setup", top: "1", left: "", leftPlaceholder: "Default", footer: "&r&p of &t", code: "12", topInMm: "25.4" });
  const stored = await inPage(`(frame) => frame.settings().json("print-settings")`);
  // The negative margin is dropped and the invalid break code keeps the previous one.
  assert.deepEqual(
    { margins: stored.margins, marginUnit: stored.marginUnit, breakCode: stored.breakCode, footer: stored.footer, lineNumbers: stored.lineNumbers },
    { margins: { top: 25.4 }, marginUnit: "mm", breakCode: 12, footer: "&c%%", lineNumbers: true },
  );
});

test("Insert page break puts the break character at the caret, and Show page breaks marks it", async () => {
  await page.openFiles(editor, scratch, { "marks.txt": "one\ntwo" });
  await selectRanges([[3, 3]]);
  await choose("Edit", "Insert", "Insert page break");
  await waitFor(async () => (await inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()")) === "one\f\ntwo", "the form feed");
  await choose("View", "Editor marks", "Show page breaks");
  const mark = await waitFor(
    () => editor.execute(`const m = document.querySelector(".editor-pane .cm-pageBreakMark"); return m ? [m.title, m.getAttribute("aria-label")] : null;`),
    "the page-break mark",
  );
  assert.deepEqual(mark, ["Page break", "Page break"]);
  await choose("View", "Editor marks", "Hide page breaks");
  await waitFor(() => editor.execute(`return !document.querySelector(".editor-pane .cm-pageBreakMark");`), "the marks to go");
});

test("a long wrapped line takes its measured height: fewer rows fit on its page and no line is lost", async () => {
  await inPage(`(frame) => frame.settings().setJson("print-settings", { lineNumbers: true })`);
  const short = Array.from({ length: 120 }, (_, i) => `short ${i + 1} äö`);
  await page.openFiles(editor, scratch, { "short.txt": short.join("\n") });
  await choose("File", "Print", "Print…");
  const plain = (await printedPages()).map(rowNumbers);
  const long = [...short];
  long[0] = "word ".repeat(1200).trim();
  await page.openFiles(editor, scratch, { "long.txt": long.join("\n") });
  await choose("File", "Print", "Print…");
  const wrapped = (await printedPages()).map(rowNumbers);
  assert.ok(wrapped[0].length < plain[0].length - 20, `${wrapped[0].length} rows beside ${plain[0].length}`);
  const all = (pages) => pages.flat().sort((a, b) => a - b);
  assert.deepEqual(all(plain), short.map((_, i) => i + 1));
  assert.deepEqual(all(wrapped), short.map((_, i) => i + 1));
});
