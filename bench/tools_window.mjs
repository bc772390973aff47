// The real window while a tool streams 10 MiB and its report lands in the
// Output panel: frame times (requestAnimationFrame gaps) against the idle
// page's in the same run, and the longest gap as the longest task; and the
// Output panel's first show against showing it again. Both drawing modes of
// the shell (BRIGHTQUILL_DRAWING "gl" and "cpu"), in fresh windows alternated;
// BQ_BENCH_RUNS windows of each (2), each with three streaming rounds.
import { mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { stats, fmt } from "./timing.mjs";
import { report } from "./verdict.mjs";

const windows = Number(process.env.BQ_BENCH_RUNS ?? 2);
const rounds = 3;
const modes = { gl: "OpenGL compositor", cpu: "CPU painting" };
const dir = mkdtempSync(join(tmpdir(), "bq-tools-window-"));

// Records frame gaps until `stop` is set; answers them.
const recordScript = `
  const done = arguments[arguments.length - 1];
  const gaps = [];
  let last = performance.now();
  window.__bqFramesStop = false;
  let first = true;
  const tick = (now) => {
    // The first gap runs from the call, not from a frame.
    if (!first) gaps.push(now - last);
    first = false;
    last = now;
    if (window.__bqFramesStop) done(gaps);
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

/** One window drawing in `mode`: its frame gaps idle and busy, the longest of each round, the first show and later shows. */
async function measure(mode) {
  const editor = await startEditor({ env: { BRIGHTQUILL_DRAWING: mode } });
  async function framesWhile(action) {
    const recording = editor.executeAsync(recordScript);
    await action();
    await editor.execute("window.__bqFramesStop = true;");
    return recording;
  }
  /** View › Show command output (or Hide) to the second frame after it. */
  const toggleOutput = () =>
    page.withFrame(editor, `async (frame) => {
      const row = frame.pageCommands().commands().find((c) => c.group === "View" && c.id === "Show command output");
      const t0 = performance.now();
      await row.action();
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return performance.now() - t0;
    }`);
  try {
    await page.pageReady(editor);
    // The first show of the panel, the page settled, against showing it again. The harness's first call
    // loads the page's deferred areas, as a first menu would; they arrive and are drawn before the timing.
    await page.withFrame(editor, `async () => undefined`);
    await new Promise((r) => setTimeout(r, 1000));
    const firstShow = await toggleOutput();
    await toggleOutput();
    const again = [];
    for (let i = 0; i < 5; i++) {
      again.push(await toggleOutput());
      await toggleOutput();
    }
    await page.withFrame(
      editor,
      `(frame, dir) => frame.settings().setJson("external-tools-v1", [{ id: "stream-1", name: "Stream", executable: "/bin/sh",
         arguments: ["-c", "head -c 7864320 /dev/urandom | base64 -w 76"], directory: dir, save: "none", output: "panel", encoding: "utf8" }])`,
      dir,
    );
    // The tool runs from a key of its own, so no dialog or palette is drawn while the frames count.
    await page.withFrame(editor, `(frame) => { const r = frame.pageCommands(); r.setOverride("external-tool:stream-1", ["Ctrl+Alt+7"]); r.refresh(); }`);
    const idle = [];
    const busy = [];
    const longest = [];
    for (let i = 0; i < rounds; i++) {
      idle.push(...(await framesWhile(() => new Promise((r) => setTimeout(r, 1500)))));
      const round = await framesWhile(async () => {
        await page.press(editor, [page.keys.ctrl, page.keys.alt, "7"]);
        await waitFor(async () => (await editor.execute(`return document.getElementById("message").textContent;`)) === "Stream exited with code 0.", "the report", 60000);
        await new Promise((r) => setTimeout(r, 300));
      });
      busy.push(...round);
      longest.push(Math.max(...round));
      // The panel shows from the report on: hidden again, each round lands in a hidden panel and shows it.
      await toggleOutput();
    }
    return { idle, busy, longest, firstShow, again };
  } finally {
    await editor.stop();
  }
}

try {
  const results = Object.fromEntries(Object.keys(modes).map((m) => [m, []]));
  // The order swaps pair by pair: the first window of a pair tends to come out slower.
  for (let i = 0; i < windows; i++) for (const mode of i % 2 ? Object.keys(modes).reverse() : Object.keys(modes)) results[mode].push(await measure(mode));
  console.log(`load average ${loadavg().map((l) => l.toFixed(2)).join(" ")} (other builds run beside this)`);
  for (const [mode, label] of Object.entries(modes)) {
    const all = (key) => results[mode].flatMap((r) => [r[key]].flat());
    const a = stats(all("idle"));
    const b = stats(all("busy"));
    const longest = all("longest");
    report(`Output panel (${label}), frames while a tool streams 10 MiB and its report lands`, b, {
      yardstick: `idle page frames ${fmt(a)} (p95 ratio ${(b.p95 / a.p95).toFixed(2)}x)`,
      target: "p95 <= 1.5x idle",
      met: b.p95 <= 1.5 * a.p95,
    });
    report(`  (${label}) the longest frame gap of each run`, stats(longest), {
      yardstick: `the idle page's longest gap ${Math.max(...all("idle")).toFixed(1)} ms; each run ${longest.map((g) => g.toFixed(0)).join(", ")}`,
      target: "no task over 50 ms (no gap over 50 ms)",
      met: longest.length > 0 && Math.max(...longest) <= 50,
    });
    const first = all("firstShow");
    report(`Output panel (${label}), first show to the second frame`, stats(first), {
      yardstick: `showing it again ${fmt(stats(all("again")))}`,
      target: "<= 100 ms",
      met: Math.max(...first) <= 100,
    });
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
