// The shell's two drawing modes side by side (BRIGHTQUILL_DRAWING "gl": WebKit's
// OpenGL compositor; "cpu": painting on the CPU), in fresh windows alternated
// run by run: the idle frame interval, typing into a 300-line file and Page Down
// through a 100,000-line file (keydown to the second frame after it), scrolling
// it by 40 pixels a frame (the frame interval), and the
// CPU time the editor's processes spent on each, in the same run. The figure
// of a run is its p95; min and median of the runs are printed with the load.
// BQ_BENCH_RUNS sets the runs of each mode (3).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { cpuTicks, englishWords, idleFrameP95, seeded, stats } from "./timing.mjs";
import { loadAverage } from "./verdict.mjs";

const runs = Number(process.env.BQ_BENCH_RUNS ?? 3);
const modes = ["gl", "cpu"];
const keysPerRun = 40;
const pagesPerRun = 30;

function lines(count, seed) {
  const random = seeded(seed);
  return Array.from({ length: count }, (_, i) => {
    const words = Array.from({ length: 6 + Math.floor(random() * 8) }, () => englishWords[Math.floor(random() * englishWords.length)]);
    return `  const value${i} = "${words.join(" ")}"; // ${i + 1}`;
  }).join("\n") + "\n";
}

/** Keydown to the second frame after it, for each key of `sequence` pressed in turn. */
async function latencies(editor, sequence) {
  await editor.execute(`window.__bqLatency = [];
    if (!window.__bqLatencyHooked) {
      window.__bqLatencyHooked = true;
      window.addEventListener("keydown", (event) => {
        const start = event.timeStamp;
        requestAnimationFrame(() => requestAnimationFrame(() => window.__bqLatency.push(performance.now() - start)));
      }, { capture: true });
    }`);
  for (const key of sequence) await page.press(editor, key);
  await waitFor(async () => (await editor.execute("return window.__bqLatency.length;")) >= sequence.length, "the frames", 60000);
  return editor.execute("return window.__bqLatency;");
}

/** Frame intervals while the editor scrolls by `step` pixels a frame, `frames` frames. */
const scrollGaps = `
  const [step, frames, done] = arguments;
  const scroller = document.querySelector("#surface .cm-scroller");
  const gaps = [];
  let last = performance.now();
  const tick = (now) => {
    gaps.push(now - last);
    last = now;
    if (gaps.length >= frames) return done(gaps.slice(1));
    scroller.scrollTop += step;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

const ours = `document.querySelector("#surface .cm-content").cmTile.root.view`;

async function open(editor, path, lineCount) {
  await page.withFrame(editor, "(frame, path) => frame.tabs.openPath(path).then(() => null)", path);
  await waitFor(() => editor.execute(`return ${ours}.state.doc.lines === arguments[0];`, lineCount + 1), "the document");
  await editor.execute(`${ours}.dispatch({ selection: { anchor: 0 }, scrollIntoView: true }); ${ours}.focus();`);
  await new Promise((r) => setTimeout(r, 500));
}

/** One window in `mode`: each figure's p95 and CPU time. */
async function measure(mode, folder) {
  const editor = await startEditor({ env: { BRIGHTQUILL_DRAWING: mode } });
  try {
    await page.pageReady(editor);
    await page.withFrame(editor, `async () => undefined`);
    await new Promise((r) => setTimeout(r, 1000));
    const pid = editor.editorPid();
    const figures = {};
    const timed = async (name, work) => {
      const before = cpuTicks(pid);
      const t0 = performance.now();
      const values = await work();
      figures[name] = { p95: stats(values).p95, cpu: (cpuTicks(pid) - before) * 10, wall: performance.now() - t0 };
    };
    await timed("idle frame interval", async () => [await editor.executeAsync(idleFrameP95)]);
    await open(editor, join(folder, "small.js"), 300);
    await editor.execute(`const v = ${ours}; const line = v.state.doc.line(10); v.dispatch({ selection: { anchor: line.to } });`);
    await timed("typing, keydown to the second frame", () => latencies(editor, Array.from({ length: keysPerRun }, (_, i) => "abcdefghij"[i % 10])));
    await open(editor, join(folder, "large.js"), 100000);
    await timed("Page Down in 100,000 lines, keydown to the second frame", () => latencies(editor, Array(pagesPerRun).fill("\uE00F")));
    await timed("scrolling 40 px a frame in 100,000 lines, frame interval", () => editor.executeAsync(scrollGaps, 40, 120));
    return figures;
  } finally {
    await editor.stop();
  }
}

const folder = mkdtempSync(join(tmpdir(), "bq-bench-drawing-"));
try {
  writeFileSync(join(folder, "small.js"), lines(300, 4601));
  writeFileSync(join(folder, "large.js"), lines(100000, 4602));
  const results = Object.fromEntries(modes.map((m) => [m, []]));
  // The order swaps run by run: the first window of a pair tends to come out slower.
  for (let run = 0; run < runs; run++) for (const mode of run % 2 ? [...modes].reverse() : modes) results[mode].push(await measure(mode, folder));
  console.log(`drawing modes, ${runs} windows each, alternated (load average ${loadAverage()})`);
  for (const name of Object.keys(results[modes[0]][0])) {
    console.log(`${name}:`);
    for (const mode of modes) {
      const p95 = stats(results[mode].map((r) => r[name].p95));
      const cpu = stats(results[mode].map((r) => r[name].cpu / (r[name].wall / 1000)));
      console.log(`  ${mode.padEnd(3)}: p95 of each run min ${p95.min.toFixed(1)} ms, median ${p95.median.toFixed(1)} ms ` +
        `(${results[mode].map((r) => r[name].p95.toFixed(0)).join(", ")}); CPU of the editor's processes median ${(cpu.median / 10).toFixed(0)}% of a core`);
    }
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
