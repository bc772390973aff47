// Timing helpers shared by the page benchmarks.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { descendants, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";

/** Min, median and p95 of a list of times. */
export const stats = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { min: sorted[0], median: at(0.5), p95: at(0.95), runs: sorted.length };
};

export const fmt = (s) =>
  `min ${s.min.toFixed(2)} ms, median ${s.median.toFixed(2)} ms, p95 ${s.p95.toFixed(2)} ms (${s.runs} runs)`;

/** Whole-process time of a shell command, alternated by the caller. */
export function processTime(command) {
  const t0 = performance.now();
  const r = spawnSync("/bin/sh", ["-c", command], { encoding: "utf8" });
  return { ms: performance.now() - t0, out: r.stdout.trim() };
}

/** A small seeded generator of numbers in [0, 1), so generated inputs are the same every run. */
export function seeded(seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

/** Common English words for generated text. */
export const englishWords = ("the of and to in is was that for it with as his on be at by had are but from or have an they which one " +
  "you were her all she there would their we him been has when who will more no if out so said what up its about into than " +
  "them can only other new some could time these two may then do first any my now such like our over man me even most made " +
  "after also did many before must through back years where much your way well down should because each just those people").split(" ");

export const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : "n/a");

/** Page helpers: the focused editor view, and the time after two more frames are drawn. */
export const viewHelpers = `
  window.__bqView = () => document.querySelector("#surface .cm-content").cmTile.root.view;
  window.__bqFrames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now()))));
`;

/** An async page script that answers the p95 of the window's idle frame interval over 60 frames. */
export const idleFrameP95 = `
  const done = arguments[arguments.length - 1];
  (async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
    let last = await frame();
    const gaps = [];
    for (let i = 0; i < 60; i++) { const now = await frame(); gaps.push(now - last); last = now; }
    gaps.sort((a, b) => a - b);
    done(gaps[Math.floor(gaps.length * 0.95)]);
  })();`;

/** Keydown to the next frame of each of `keys` real key presses into the focused element, in ms. */
export async function typedLatencies(editor, keys) {
  await editor.execute(`window.__bqLatency = [];
    if (!window.__bqLatencyHooked) {
      window.__bqLatencyHooked = true;
      window.addEventListener("keydown", (event) => {
        const start = event.timeStamp;
        requestAnimationFrame(() => window.__bqLatency.push(performance.now() - start));
      }, { capture: true });
    }`);
  for (let i = 0; i < keys; i++) await page.press(editor, "abcdefghijklmnopqrstuvwxyz"[i % 26]);
  await waitFor(async () => (await editor.execute("return window.__bqLatency.length;")) >= keys, "the frames", 30000);
  return editor.execute("return window.__bqLatency;");
}

/** utime + stime in clock ticks of a process and its descendants. */
export function cpuTicks(rootPid) {
  let total = 0;
  for (const pid of [rootPid, ...descendants(rootPid)]) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      total += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone
    }
  }
  return total;
}
