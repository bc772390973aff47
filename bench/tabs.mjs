// Tabs in the real window, under Xvfb:
// 1. a disk-change round over 200 open, unchanged, hashed tabs (median of 20),
//    against 200 sequential file_stamp round trips, alternated in one run;
// 2. following a log written at 1 MiB/s from 0 to 15 MiB, twice: the step
//    time against a bare 1 MiB read, the lag of the last shown line, and
//    animation-frame deltas against the same window idle, each with its
//    verdict.
import { mkdirSync, openSync, writeSync, closeSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startEditor, sleep, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { fmt, stats } from "./timing.mjs";
import { report, verdict } from "./verdict.mjs";

const rounds = Number(process.env.BQ_BENCH_RUNS ?? 20);

async function diskChangeRound(editor, folder) {
  const paths = [];
  for (let i = 0; i < 200; i++) {
    const path = join(folder, `tab${String(i).padStart(3, "0")}.txt`);
    writeFileSync(path, `file ${i}\n`.repeat(20));
    paths.push(path);
  }
  await page.withFrame(editor, `async (frame, paths) => {
    frame.settings().setText("disk-change-check", "off");
    for (const path of paths) await frame.tabs.openPath(path, { activate: false });
  }`, paths);
  const hashed = await page.withFrame(editor, `async (frame) => frame.tabs.tabQueries.tabs().filter((t) => t.contentHash).length`);
  if (hashed !== 200) throw new Error(`${hashed} of 200 tabs hashed`);
  const check = [];
  const sequential = [];
  for (let i = 0; i < rounds; i++) {
    check.push(await page.withFrame(editor, `async (frame) => {
      const t0 = performance.now();
      await frame.tabs.checkForDiskChanges();
      const message = document.getElementById("message").textContent;
      if (message !== "No changes detected in the checked files.") throw new Error(message);
      return performance.now() - t0;
    }`));
    sequential.push(await editor.executeAsync(`const [paths, done] = arguments;
      (async () => {
        const t0 = performance.now();
        for (const path of paths) await window.__BRIGHTQUILL__.invoke("file_stamp", { path });
        done(performance.now() - t0);
      })();`, paths));
  }
  console.log(`disk-change round, 200 tabs: ${fmt(stats(check))}`);
  console.log(`200 sequential file_stamp round trips: ${fmt(stats(sequential))}`);
  verdict("disk-change round over 200 open, unchanged, hashed tabs", stats(check).median <= 50, "<= 50 ms by the median", `median ${stats(check).median.toFixed(1)} ms`);
  await page.withFrame(editor, `async (frame) => { frame.settings().setText("disk-change-check", "prompt"); await frame.tabs.closeAll(); }`);
}

/** Animation-frame deltas for `ms` in the page. */
const frameDeltas = (editor, ms) =>
  editor.executeAsync(`const [ms, done] = arguments;
    const deltas = []; let last = performance.now(); const end = last + ms;
    const tick = (now) => { deltas.push(now - last); last = now; if (now < end) requestAnimationFrame(tick); else done(deltas); };
    requestAnimationFrame(tick);`, ms);

/** One round of following a log written at 1 MiB/s from 0 to 15 MiB; answers its steps, lags, frames and the idle frames before it. */
async function followRound(editor, folder, round) {
  const path = join(folder, `growing-${round}.log`);
  writeFileSync(path, "");
  await page.withFrame(editor, `async (frame, path) => { await frame.tabs.openPath(path); }`, path);
  const idle = await frameDeltas(editor, 3000);
  await editor.execute(`window.__bqSteps = [];`);
  await page.withFrame(editor, `async (frame) => {
    const row = frame.pageCommands().commands().find((c) => c.group === "View" && c.id === "Follow file updates");
    await frame.runCommand(() => row.action());
  }`);
  // The writer: 1 MiB per second in 10 ms slices, each line carrying its write time.
  const target = 15 * 1024 * 1024;
  const fd = openSync(path, "a");
  let written = 0;
  const started = Date.now();
  const writes = [];
  const frames = frameDeltas(editor, 14000);
  while (written < target) {
    const due = ((Date.now() - started) / 1000) * 1024 * 1024;
    let chunk = "";
    while (written + chunk.length < Math.min(due, target)) {
      const line = `${Date.now()} ${"log entry ".repeat(6)}\n`;
      chunk += line;
    }
    if (chunk) {
      writeSync(fd, chunk);
      written += chunk.length;
      writes.push([Date.now(), written]);
    }
    await sleep(10);
  }
  closeSync(fd);
  const busy = await frames;
  await sleep(2500);
  const steps = await editor.execute(`return window.__bqSteps;`);
  const last = steps.filter((s) => s.last);
  // Lag: from a shown line's write time to the end of the step that showed it.
  const lag = last.map((s) => s.ended - Number(s.last.split(" ")[0])).filter(Number.isFinite);
  // Every line written before a step began is shown when it ends: the shown last line is no older than the
  // last write before the step began (10 ms slices, so within a slice).
  const missed = last.filter((s) => {
    const before = writes.filter(([t]) => t <= s.began - 10).pop();
    return before && Number(s.last.split(" ")[0]) < before[0] - 10;
  }).length;
  const length = await page.withFrame(editor, `async (frame) => frame.tabs.tabQueries.active().state.doc.length`);
  // A bare read of 1 MiB of the same file, for scale.
  const reads = [];
  for (let i = 0; i < 5; i++) {
    reads.push(await editor.executeAsync(`const [path, done] = arguments;
      const t0 = performance.now();
      window.__BRIGHTQUILL__.invoke("read_page", { path, offset: 0, length: 1048576 }).then(() => done(performance.now() - t0));`, path));
  }
  await page.withFrame(editor, `async (frame) => {
    const row = frame.pageCommands().commands().find((c) => c.group === "View" && c.id === "Follow file updates");
    if (frame.tabs.tabQueries.active()?.follow) await frame.runCommand(() => row.action());
    await frame.tabs.closeAll();
  }`);
  return { steps, lag, missed, busy, idle, reads, length, written };
}

async function followLog(editor, folder) {
  await editor.executeAsync(`const done = arguments[0]; import("/assets/frame.js").then((f) => { window.__bqFrame = f; done(); });`);
  await editor.execute(`window.__bqMessages = new Map();
    new MutationObserver(() => { const t = document.getElementById("message").textContent.replace(/[0-9]+/g, "n"); window.__bqMessages.set(t, (window.__bqMessages.get(t) ?? 0) + 1); })
      .observe(document.getElementById("message"), { childList: true, characterData: true, subtree: true });
    window.__bqSteps = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        const doc = window.__bqFrame.tabs.tabQueries.active().state.doc;
        const last = doc.lines > 1 ? doc.line(doc.lines - 1).text : "";
        window.__bqSteps.push({ began: performance.timeOrigin + e.startTime, took: e.duration, ended: performance.timeOrigin + e.startTime + e.duration, last });
      }
    }).observe({ type: "measure" });`);
  // Two rounds of 15 s: one log growing for 30 s would pass the 16 MiB a tab edits whole, where following stops.
  const results = [];
  for (let round = 0; round < Number(process.env.BQ_FOLLOW_ROUNDS ?? 2); round++) results.push(await followRound(editor, folder, round));
  const all = (key) => results.flatMap((r) => r[key]);
  const steps = all("steps");
  const took = stats(steps.map((s) => s.took));
  const lag = stats(all("lag"));
  const busy = stats(all("busy"));
  const idle = stats(all("idle"));
  const reads = stats(all("reads"));
  console.log(`following a log written at 1 MiB/s, ${results.length} rounds of 0 to 15 MiB (${results.length * 15} s):`);
  report("  follow step", took, { yardstick: `read_page of 1 MiB ${fmt(reads)}`, target: "p95 <= 150 ms", met: took.p95 <= 150 });
  report("  lag of the last shown line", lag, { yardstick: `the 1000 ms tick plus the step p95, ${(1000 + took.p95).toFixed(0)} ms`, target: "p95 <= 1 s plus one step", met: lag.p95 <= 1000 + took.p95 });
  report("  frame deltas while following", busy, { yardstick: `idle frames ${fmt(idle)}`, target: "p95 <= 1.2x idle", met: busy.p95 <= 1.2 * idle.p95 });
  console.log(`  steps missing earlier lines: ${results.reduce((n, r) => n + r.missed, 0)}; longest step ${Math.max(...steps.map((s) => s.took)).toFixed(1)} ms; document length at the end of each round: ${results.map((r) => `${r.length} of ${r.written}`).join(", ")}`);
  const messages = await editor.execute(`return Array.from(window.__bqMessages.entries(), (e) => e[1] + "x " + e[0]);`);
  console.log(`  messages while following: ${messages.join(" | ")}`);
}

const editor = await startEditor();
try {
  await page.pageReady(editor);
  const folder = join(editor.home, "bench");
  mkdirSync(folder);
  console.log(`load average at start: ${(await import("node:os")).loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  await diskChangeRound(editor, folder);
  await followLog(editor, folder);
} finally {
  await editor.stop();
}
