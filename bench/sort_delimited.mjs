// Advanced sort and the delimited grid in the real window, on generated data:
// - Advanced sort of 1,000,000 lines, Sort clicked to the document updated and
//   drawn, by the entire line in plain order against `LC_ALL=C sort`, and by
//   field 2 in natural order against `sort -t, -k2,2g`, alternated, answers
//   compared;
// - the delimited grid on a 100,000-row, 10-column CSV: the prompt's Preview
//   to the first page drawn, and "Next rows" to the next frame against
//   rewriting the same page's cells.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { fmt, processTime, stats } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

function seeded(seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

/** 1,000,000 short lines "<word>,<number>" (under 16 MiB in all). */
function sortLines() {
  const random = seeded(20261226);
  const lines = [];
  for (let i = 0; i < 1_000_000; i++) {
    const word = Math.floor(random() * 36 ** 5).toString(36);
    const number = random() < 0.5 ? String(Math.floor(random() * 100000)) : (random() * 1000).toFixed(2);
    lines.push(`${word},${number}`);
  }
  return lines.join("\n") + "\n";
}

function csvRows() {
  const random = seeded(7);
  const rows = ["id,name,city,amount,date,code,flag,note,qty,ref"];
  for (let i = 1; i < 100_000; i++) {
    rows.push([i, `name${Math.floor(random() * 1e6)}`, `"City, ${i % 97}"`, (random() * 1e4).toFixed(2), `2026-01-${1 + (i % 28)}`,
      Math.floor(random() * 1e9).toString(36), i % 2 ? "yes" : "no", `note ${i}`, i % 13, `R${i}`].join(","));
  }
  return rows.join("\n") + "\n";
}

const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : "n/a");
const runs = Number(process.env.BQ_RUNS ?? 3);

const helpers = `
  window.__bqView = () => document.querySelector("#surface .cm-content").cmTile.root.view;
  window.__bqFrames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now()))));
`;

async function main() {
  const scratch = mkdtempSync(join(tmpdir(), "bq-bench-sort-"));
  const linesFile = join(scratch, "lines.txt");
  const csvFile = join(scratch, "rows.csv");
  const peerOut = join(scratch, "peer.txt");
  const lines = sortLines();
  writeFileSync(linesFile, lines);
  writeFileSync(csvFile, csvRows());
  const editor = await startEditor({ env: { LANG: "en_US.UTF-8" } });
  try {
    await page.pageReady(editor);
    await editor.execute(helpers);
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", linesFile);
    await waitFor(async () => (await editor.execute("return window.__bqView().state.doc.lines;")) > 1_000_000, "the 1,000,000 lines");
    console.log(`1,000,000 lines, ${lines.length} characters (the machine is shared with other builds: figures are from a loaded machine)`);

    /** Opens Advanced sort, fills the form, and times Sort to the document drawn; undo restores the text. */
    const advanced = (form, keep) =>
      page.withFrame(
        editor,
        `async (frame, form, keep) => {
           const view = window.__bqView();
           await frame.tabs.goTo(0);
           const before = view.state.doc;
           const running = frame.pageCommands().find("Advanced sort…").action();
           let dialog;
           while (!(dialog = document.querySelector(".advanced-sort-dialog[open]"))) await new Promise((r) => setTimeout(r, 10));
           dialog.querySelector("[data-field=key] select").value = form.key;
           dialog.querySelector("[data-field=key] select").dispatchEvent(new Event("change", { bubbles: true }));
           dialog.querySelector("[data-field=delimiter] input").value = form.delimiter;
           dialog.querySelector("[data-field=start] input").value = form.start;
           dialog.querySelector("[data-field=numeric] input").checked = form.numeric;
           const sort = [...dialog.querySelectorAll("button")].find((b) => b.textContent === "Sort");
           const t0 = performance.now();
           sort.click();
           await running;
           const t1 = await window.__bqFrames();
           if (view.state.doc === before) throw new Error("the sort changed nothing");
           const out = keep ? view.state.doc.toString() : "";
           await frame.pageCommands().find("Undo").action();
           if (view.state.doc.length !== before.length) throw new Error("undo did not restore the text");
           return { ms: t1 - t0, out };
         }`,
        form,
        keep,
      );

    const plain = { key: "line", delimiter: ",", start: "1", numeric: false };
    const natural = { key: "custom", delimiter: ",", start: "2", numeric: true };
    const cases = [
      ["entire line, plain order", plain, `LC_ALL=C sort '${linesFile}'`, (ours, peer) => ours === peer],
      // Equal numbers may stand in any order in the peer's output: the key column must match.
      ["field 2, natural order", natural, `LC_ALL=C sort -t, -k2,2g '${linesFile}'`, (ours, peer) => keysOf(ours) === keysOf(peer)],
    ];
    for (const [name, form, peer, same] of process.env.BQ_GRID_ONLY ? [] : cases) {
      const mine = [];
      const theirs = [];
      let checked = "not checked";
      for (let i = 0; i < runs; i++) {
        const r = await advanced(form, i === 0);
        mine.push(r.ms);
        theirs.push(processTime(`${peer} > '${peerOut}'`).ms);
        if (i === 0) checked = same(r.out, readFileSync(peerOut, "utf8")) ? "same answer" : "ANSWERS DIFFER";
      }
      const o = stats(mine);
      const g = stats(theirs);
      console.log(`Advanced sort, ${name}: ${fmt(o)} (${checked})`);
      console.log(`  ${peer.replace(` '${linesFile}'`, "")}, whole process: ${fmt(g)}; ratio of medians ${ratio(o.median, g.median)}`);
      verdict(`Advanced sort of 1,000,000 lines, ${name}, Sort to the document updated`, checked === "same answer" && o.median <= 1500,
        "<= 1.5 s by the median, the peer's answer", `median ${o.median.toFixed(0)} ms, ${checked}`);
    }

    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", csvFile);
    await waitFor(async () => (await editor.execute("return window.__bqView().state.doc.lines;")) > 100_000, "the CSV");
    const grid = await page.withFrame(
      editor,
      `async (frame) => {
         const open = [];
         const next = [];
         const same = [];
         const idle = [];
         for (let run = 0; run < 5; run++) {
           const running = frame.pageCommands().find("Preview delimited data…").action();
           let prompt;
           while (!(prompt = document.querySelector("dialog[open] input"))) await new Promise((r) => setTimeout(r, 10));
           prompt.value = "comma";
           const accept = [...prompt.closest("dialog").querySelectorAll("button")].find((b) => b.textContent === "Preview");
           const t0 = performance.now();
           accept.click();
           while (!document.querySelector(".delimited-grid-dialog[open]")) await new Promise((r) => requestAnimationFrame(r));
           open.push((await window.__bqFrames()) - t0);
           const dialog = document.querySelector(".delimited-grid-dialog");
           const button = (label) => [...dialog.querySelectorAll("button")].find((b) => b.textContent === label);
           const cells = [...dialog.querySelectorAll(".delimited-cell")];
           for (let i = 0; i < 20; i++) {
             const a = performance.now();
             button("Next rows").click();
             await new Promise((r) => requestAnimationFrame(r));
             next.push(performance.now() - a);
             const b = performance.now();
             for (const cell of cells) cell.textContent = cell.textContent;
             await new Promise((r) => requestAnimationFrame(r));
             same.push(performance.now() - b);
             const c = performance.now();
             await new Promise((r) => requestAnimationFrame(r));
             idle.push(performance.now() - c);
           }
           if (!dialog.querySelector(".delimited-status").textContent.startsWith("Rows 2001–2100")) throw new Error("paging went wrong");
           button("Close").click();
           await running;
         }
         return { open, next, same, idle };
       }`,
    );
    const o = stats(grid.open);
    const n = stats(grid.next);
    const s = stats(grid.same);
    console.log(`Delimited grid, 100,000 rows × 10 columns: Preview to the first page drawn: ${fmt(o)}`);
    console.log(`  Next rows to the next frame: ${fmt(n)}`);
    console.log(`  rewriting the same page's cells to the next frame: ${fmt(s)}; ratio of medians ${ratio(n.median, s.median)}`);
    console.log(`  an idle frame of the window, for scale: ${fmt(stats(grid.idle))}`);
    verdict("Delimited grid of 100,000 × 10, prompt answer to the first page drawn", o.median <= 500, "<= 500 ms by the median", `median ${o.median.toFixed(0)} ms`);
    verdict("Delimited grid of 100,000 × 10, Next rows to the next frame", n.median <= 16, "<= 16 ms by the median", `median ${n.median.toFixed(1)} ms`);
  } finally {
    await editor.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

/** The second comma-separated field of every line, in order. */
function keysOf(text) {
  return text
    .split("\n")
    .map((l) => Number(l.split(",")[1] ?? ""))
    .join("\n");
}

await main();
