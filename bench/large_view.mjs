// The large-text view in the real window:
//  - Go to offset: from the click until the page's text is on the page
//    surface and painted (the next animation frame), for random offsets of a
//    generated 128 MiB CR LF file whose line index is built first; each run
//    gives its p95, and the rows show min and median over the runs;
//  - opening a 1 GiB log: from the open until its first page is painted, with
//    the line index not built (the file's stamp changes before each open),
//    and when its line numbers follow.
// The yardstick is the window's own idle frame interval (p95), measured in the
// same run, which shows how loaded the machine is.
import { closeSync, mkdtempSync, openSync, rmSync, utimesSync, writeSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor } from "../e2e/harness.mjs";
import { pageReady, withFrame } from "../e2e/page.mjs";
import { idleFrameP95 } from "./timing.mjs";

const runs = Number(process.env.BQ_BENCH_RUNS ?? 5);
const offsetsPerRun = 100;
const pageTarget = 50;
const openTarget = 100;

const dir = mkdtempSync(join(tmpdir(), "bq-large-view-"));
function generate(name, size, line) {
  const path = join(dir, name);
  const fd = openSync(path, "w");
  let chunk = "";
  for (let n = 0; chunk.length < 1 << 20; n++) chunk += line(n);
  const bytes = Buffer.from(chunk);
  for (let written = 0; written < size; written += bytes.length) writeSync(fd, bytes);
  closeSync(fd);
  return path;
}
const pageSize = 128 * 1024 * 1024;
const pagesFile = generate("large.txt", pageSize, (n) => `line ${n} of the benchmark text, lorem ipsum dolor sit amet\r\n`);
const logFile = generate("big.log", 1024 ** 3, (n) => `2026-01-01 12:00:${String(n % 60).padStart(2, "0")} INFO request ${n} served in ${n % 97} ms\n`);

const load = () => loadavg().map((l) => l.toFixed(1)).join(" ");
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const median = (xs) => quantile(xs, 0.5);
const ms = (x) => `${x.toFixed(1)} ms`;
const verdict = (value, target) => (value <= target ? "met" : "MISSED");

// In the page: Go to offset for each offset, timed to the frame after the text shows.
const goToOffsets = `
  const [offsets, done] = arguments;
  (async () => {
    const frame = await import("/assets/frame.js");
    const view = document.querySelector("section.large-text");
    const area = view.querySelector(".large-text-area");
    const page = frame.EditorView.findFromDOM(area.querySelector(".cm-editor"));
    const box = view.querySelector(".large-offset");
    const go = [...view.querySelectorAll("button")].find((b) => b.textContent === "Go to offset");
    const shown = () => new Promise((resolve) => {
      const check = () => (area.getAttribute("aria-busy") === "true" ? requestAnimationFrame(check) : requestAnimationFrame(() => resolve()));
      check();
    });
    const times = [];
    for (const offset of offsets) {
      box.value = offset.toString(16);
      const before = page.state.doc.toString();
      const t = performance.now();
      go.click();
      await shown();
      times.push(performance.now() - t);
      if (page.state.doc.toString() === before && offset !== 0) throw new Error("the page at " + offset + " did not change");
    }
    done({ times });
  })().catch((error) => done({ error: String(error) }));`;

// In the page: opens the file, times its first page painted and its first line number shown, then closes it.
const openOnce = `
  const [path, done] = arguments;
  (async () => {
    const frame = await import("/assets/frame.js");
    const painted = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
    const text = () => (document.querySelector("section.large-text .large-text-area .cm-content")?.textContent.length ?? 0) > 0;
    const numbered = () => [...document.querySelectorAll("section.large-text .large-text-gutter .cm-gutterElement")]
      .some((e) => e.style.visibility !== "hidden" && e.textContent === "1");
    const t0 = performance.now();
    void frame.tabs.openPath(path);
    while (!text()) await new Promise((r) => setTimeout(r, 0));
    const first = (await painted()) - t0;
    while (!numbered()) await new Promise((r) => setTimeout(r, 5));
    const lines = (await painted()) - t0;
    await frame.tabs.closeAll();
    done({ first, lines });
  })().catch((error) => done({ error: String(error) }));`;

let editor;
try {
  // BQ_BENCH_PROGRAM measures another build of the program (an earlier one, say) the same way.
  editor = await startEditor(process.env.BQ_BENCH_PROGRAM ? { program: process.env.BQ_BENCH_PROGRAM } : {});
  await pageReady(editor);
  await editor.webdriver("POST", "/timeouts", { script: 900000 });
  console.log(`large-text view, ${runs} runs, load average ${load()} before`);

  // Random pages of the 128 MiB CR LF file.
  await withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", pagesFile);
  await editor.executeAsync(
    `const done = arguments[arguments.length - 1];
     const view = document.querySelector("section.large-text");
     const numbered = () => [...view.querySelectorAll(".large-text-gutter .cm-gutterElement")].some((e) => e.style.visibility !== "hidden" && e.textContent);
     const wait = () => (numbered() ? done() : setTimeout(wait, 50));
     view.querySelector(".large-line").value = "999999999";
     [...view.querySelectorAll("button")].find((b) => b.textContent === "Go to line").click();
     setTimeout(wait, 50);`,
  );
  const random = (n) => Array.from({ length: n }, () => Math.floor(Math.random() * pageSize));
  const warm = await editor.executeAsync(goToOffsets, random(20));
  if (warm.error) throw new Error(warm.error);
  const pageP95 = [];
  const pageMedian = [];
  const idle = [];
  for (let run = 0; run < runs; run++) {
    idle.push(await editor.executeAsync(idleFrameP95));
    const result = await editor.executeAsync(goToOffsets, random(offsetsPerRun));
    if (result.error) throw new Error(result.error);
    pageP95.push(quantile(result.times, 0.95));
    pageMedian.push(median(result.times));
  }
  await withFrame(editor, "(frame) => frame.tabs.closeAll()");
  console.log(`random page of a 128 MiB CR LF file, Go to offset to the frame, ${offsetsPerRun} offsets a run: ` +
    `p95 min ${ms(Math.min(...pageP95))}, median ${ms(median(pageP95))} (median of the runs' medians ${ms(median(pageMedian))}); ` +
    `idle frame p95 median ${ms(median(idle))}; load ${load()}; target p95 <= ${pageTarget} ms: ${verdict(median(pageP95), pageTarget)}`);

  // Opening the 1 GiB log with its line index not built.
  const firsts = [];
  const numbers = [];
  const openIdle = [];
  for (let run = 0; run <= runs; run++) {
    const later = new Date(Date.now() + (run + 1) * 2000);
    utimesSync(logFile, later, later);
    openIdle.push(await editor.executeAsync(idleFrameP95));
    const result = await editor.executeAsync(openOnce, logFile);
    if (result.error) throw new Error(result.error);
    // The first open also loads the view's code; the rows count the later ones.
    if (run === 0) {
      console.log(`  first open after start: first page ${ms(result.first)}, line numbers ${ms(result.lines)}`);
      continue;
    }
    firsts.push(result.first);
    numbers.push(result.lines);
  }
  console.log(`open a 1 GiB log to its first page painted (line index not built): min ${ms(Math.min(...firsts))}, median ${ms(median(firsts))}; ` +
    `line numbers shown: min ${ms(Math.min(...numbers))}, median ${ms(median(numbers))}; idle frame p95 median ${ms(median(openIdle))}; ` +
    `load ${load()}; target <= ${openTarget} ms: ${verdict(median(firsts), openTarget)}`);
} finally {
  await editor?.stop();
  rmSync(dir, { recursive: true, force: true });
}
