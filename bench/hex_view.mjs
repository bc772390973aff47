// Time to show a page of the hex view: from the key press (or the Go to offset
// submit) to the first animation frame whose current row belongs to the new
// page, timed in the page. Page Down presses that stay on the page are
// reported apart. The file is a sparse 4 GiB file with a marker written at
// the start of every row the runs visit, so each shown row is checked against
// what was written. Each run gives its p95; the rows show min and median over
// the runs, beside the window's idle frame interval (p95) in the same run.
import { closeSync, ftruncateSync, mkdtempSync, openSync, rmSync, writeSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import { pageReady, withFrame } from "../e2e/page.mjs";
import { idleFrameP95 } from "./timing.mjs";

const runs = Number(process.env.BQ_BENCH_RUNS ?? 5);
const pagesPerRun = 40;
const pageSize = 4096;
const size = 4 * 1024 ** 3;
const target = 50;

const dir = mkdtempSync(join(tmpdir(), "bq-hex-view-"));
const path = join(dir, "sparse.bin");
const fd = openSync(path, "w");
ftruncateSync(fd, size);
// Go to offset visits these pages; Page Down walks through the first ones.
const visited = Array.from({ length: runs * pagesPerRun }, (_, i) => Math.floor(((i + 1) * 2654435761) % (size / pageSize)) * pageSize);
const walked = runs * pagesPerRun + 2;
const marker = (rowOffset) => Buffer.from((rowOffset / 16).toString(16).padStart(8, "0").slice(-8), "latin1");
for (const page of [...visited, ...Array.from({ length: walked }, (_, i) => i * pageSize)]) {
  for (let row = page; row < page + pageSize; row += 16) writeSync(fd, marker(row), 0, 8, row);
}
writeSync(fd, Buffer.from([0]), 0, 1, 8);
closeSync(fd);

const load = () => loadavg().map((l) => l.toFixed(1)).join(" ");
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const median = (xs) => quantile(xs, 0.5);
const ms = (x) => `${x.toFixed(1)} ms`;
const row = (label, p95s, idle) =>
  `${label}: p95 min ${ms(Math.min(...p95s))}, median ${ms(median(p95s))}; idle frame p95 median ${ms(median(idle))}; ` +
  `load ${load()}; target p95 <= ${target} ms: ${median(p95s) <= target ? "met" : "MISSED"}`;



// Runs in the page: one step (a key or a submit), then tasks until the current row shows the cursor's row of the
// new page, then the next animation frame.
const measure = `
  const [kind, pageSize, targets, done] = arguments;
  (async () => {
    const data = () => document.querySelector("#surface .hex-data");
    const box = () => document.querySelector('.hex-controls input[aria-label="Hex offset"]');
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
    const cursor = () => parseInt(box().value.slice(2), 16);
    const rowText = (offset) => offset.toString(16).toUpperCase().padStart(8, "0") + "   ";
    const current = () => data()?.querySelector(".hex-current")?.textContent ?? "";
    const changed = [];
    const same = [];
    const wrong = [];
    let presses = 0;
    for (let i = 0; changed.length < targets.length && presses < 20000; i++) {
      const before = cursor() - (cursor() % pageSize);
      let at;
      const t0 = performance.now();
      if (kind === "page-down") {
        presses++;
        data().dispatchEvent(new KeyboardEvent("keydown", { key: "PageDown", bubbles: true, cancelable: true }));
        at = cursor();
      } else {
        at = targets[i];
        box().value = "0x" + at.toString(16);
        box().form.requestSubmit();
      }
      const rowStart = at - (at % 16);
      for (let n = 0; !current().startsWith(rowText(rowStart)) && n < 20000; n++) await new Promise((r) => setTimeout(r, 0));
      if (!current().startsWith(rowText(rowStart))) throw new Error("row " + rowStart + " not shown");
      const t1 = await frame();
      const expected = [...(rowStart / 16).toString(16).padStart(8, "0").slice(-8)]
        .map((c) => c.charCodeAt(0).toString(16).toUpperCase()).join(" ");
      if (!current().includes(expected)) wrong.push(rowStart);
      const start = at - (at % pageSize);
      (start !== before || kind !== "page-down" ? changed : same).push(t1 - t0);
      data().focus();
    }
    return { changed, same, wrong, presses };
  })().then(done, (e) => done({ error: String(e) }));`;

let editor;
try {
  // BQ_BENCH_PROGRAM measures another build of the program (an earlier one, say) the same way.
  editor = await startEditor(process.env.BQ_BENCH_PROGRAM ? { program: process.env.BQ_BENCH_PROGRAM } : {});
  await pageReady(editor);
  await editor.webdriver("POST", "/timeouts", { script: 900000 });
  await withFrame(editor, "(frame, path) => frame.tabs.openPath(path).then(() => null)", path);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .hex-data .hex-row, #surface .large-text-placeholder");`), "the tab");
  if (await editor.execute(`return !!document.querySelector("#surface .large-text-placeholder");`)) {
    await withFrame(editor, `(frame) => { frame.settings().setText("ctrl-h-explained", "true"); }`);
    await editor.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "h", code: "KeyH", ctrlKey: true, bubbles: true, cancelable: true }));`);
  }
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .hex-data .hex-row");`), "the hex view");
  await editor.execute(`document.querySelector("#surface .hex-data").focus();`);
  const rows = await editor.execute(`const d = document.querySelector("#surface .hex-data"); const r = d.querySelector(".hex-row");
    return Math.floor(d.clientHeight / r.getBoundingClientRect().height);`);
  console.log(`hex view, 4 GiB sparse file, ${rows} rows in view, ${runs} runs, load average ${load()} before`);
  const newPage = [];
  const samePage = [];
  const goTo = [];
  const idle = [];
  const wrong = [];
  let presses = 0;
  let walkedPages = 0;
  for (let run = 0; run < runs; run++) {
    idle.push(await editor.executeAsync(idleFrameP95));
    const down = await editor.executeAsync(measure, "page-down", pageSize, Array.from({ length: pagesPerRun }, (_, i) => i));
    if (down.error) throw new Error(down.error);
    const jump = await editor.executeAsync(measure, "go-to", pageSize, visited.slice(run * pagesPerRun, (run + 1) * pagesPerRun));
    if (jump.error) throw new Error(jump.error);
    newPage.push(quantile(down.changed, 0.95));
    samePage.push(quantile(down.same, 0.95));
    goTo.push(quantile(jump.changed, 0.95));
    wrong.push(...down.wrong, ...jump.wrong);
    presses += down.presses;
    walkedPages += down.changed.length;
    // The next run's Page Down starts where this run's walk ended; go back to it.
    await editor.executeAsync(
      `const [offset, done] = arguments;
       const box = document.querySelector('.hex-controls input[aria-label="Hex offset"]');
       box.value = "0x" + offset.toString(16); box.form.requestSubmit();
       setTimeout(() => { document.querySelector("#surface .hex-data").focus(); done(); }, 200);`,
      (run + 1) * pagesPerRun * pageSize,
    );
  }
  if (wrong.length > 0) throw new Error(`rows shown without their marker: ${wrong.slice(0, 5).join(", ")}`);
  console.log(row(`Page Down to a new page (${walkedPages} pages, ${presses} presses)`, newPage, idle));
  console.log(row("Page Down within a page", samePage, idle));
  console.log(row(`Go to offset (${runs * pagesPerRun} pages)`, goTo, idle));
} finally {
  await editor?.stop();
  rmSync(dir, { recursive: true, force: true });
}
