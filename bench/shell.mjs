// Start-up: exec to the first painted frame, seen from outside on the X
// display (bench/paint_watch.c watches the window until its picture holds
// more than one colour), and the idle memory of every process, in pairs
// alternated with WebKitGTK's MiniBrowser showing a page of the same size
// (its window set to ours, 1280 by 800; a static page that fills it with an
// editor's worth of text). The editor's own trace (BRIGHTQUILL_STARTUP_TRACE)
// tells where its time goes. Under Xvfb OpenGL is Mesa's software rasteriser:
// the editor then paints on the CPU, MiniBrowser draws through WebKit's GL
// compositor, whose shader compiles take most of a first frame unless the
// shader cache holds them; both sides share one warmed cache, as on a machine
// where the program has run before, one row shows starts with the cache off,
// one the editor drawing through the compositor too, and one MiniBrowser
// painting on the CPU as the editor does.
// Bridge: sequential round trips of a small synchronous command from the page.
// STARTUP_PAIRS sets the number of pairs (7); STARTUP_FRAMES names a folder
// that keeps every changed picture of each run (PPM).
import { spawnSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { binary, makeProfile, profileEnv, root, startDisplay, startEditor, waitFor } from "../e2e/harness.mjs";

const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const watcher = join(root, "build-bench", "paint_watch");
const pairs = Number(process.env.STARTUP_PAIRS ?? 7);
const framesFolder = process.env.STARTUP_FRAMES;
const target = 1.2;

const load = () => loadavg().map((n) => n.toFixed(1)).join(" ");
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const min = (xs) => Math.min(...xs);

/** A source text of `lines` lines, the document of the restored tab and of the peer's page. */
function sourceLines(lines) {
  return Array.from({ length: lines }, (_, i) => `function step${i}(value) { return value * ${i} + offset; } // line ${i + 1}`);
}

/** The peer's page: a header, a tab row, numbered lines and a status bar, filling the window. */
function peerPage(folder) {
  const escape = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;");
  const lines = sourceLines(60)
    .map((line, i) => `<div class="l"><span class="n">${i + 1}</span>${escape(line)}</div>`)
    .join("\n");
  const path = join(folder, "page.html");
  writeFileSync(
    path,
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Page</title><style>
body{margin:0;background:#f4f6fa;color:#1d2330;font:14px/20px monospace}
header{height:64px;background:#e6eaf1;border-bottom:1px solid #c9d0dc} nav{height:32px;background:#eef1f6}
main{display:flex} aside{width:240px;background:#e9edf3;min-height:640px} section{flex:1}
.l{white-space:pre} .n{display:inline-block;width:48px;color:#7b8494;text-align:right;padding-right:12px}
footer{position:fixed;bottom:0;left:0;right:0;height:24px;background:#e6eaf1;border-top:1px solid #c9d0dc}
</style></head><body><header>File Edit Search View Format Settings Help</header><nav>example.js</nav>
<main><aside>Explorer</aside><section>${lines}</section></main><footer>Ln 1, Col 1</footer></body></html>`,
  );
  return path;
}

/** One watched start of `program` in `home`: the watcher's record, and the editor's trace when asked. */
function watchedStart(display, home, program, args, { size, traced = false, frames, shaders, drawing, extraEnv } = {}) {
  const trace = join(home, "startup-trace.txt");
  const env = profileEnv(home, { DISPLAY: display, ...(traced ? { BRIGHTQUILL_STARTUP_TRACE: trace } : {}), ...(drawing ? { BRIGHTQUILL_DRAWING: drawing } : {}), ...extraEnv });
  if (shaders) {
    delete env.MESA_SHADER_CACHE_DISABLE;
    env.MESA_SHADER_CACHE_DIR = shaders;
  }
  const options = ["-t", "100", "-b", "8", "-i", "2500"];
  if (size) options.push("-s", size);
  if (frames) {
    mkdirSync(frames, { recursive: true });
    options.push("-d", frames);
  }
  const run = spawnSync(watcher, [...options, "--", program, ...args], { env, encoding: "utf8", timeout: 120000 });
  const line = run.stdout.trim().split("\n").pop();
  if (run.status !== 0 || !line) throw new Error(`paint_watch failed for ${program}: ${run.stderr}${run.stdout}`);
  const record = JSON.parse(line);
  if (traced && existsSync(trace)) record.trace = readTrace(readFileSync(trace, "utf8"), record.start);
  return record;
}

/** The trace's steps and the page's timings, in ms since the watcher started the program. */
function readTrace(text, start) {
  const steps = {};
  let page;
  for (const line of text.split("\n")) {
    const space = line.indexOf(" ");
    if (space < 0) continue;
    const name = line.slice(0, space), value = line.slice(space + 1);
    if (name === "page") page = JSON.parse(value);
    else if (!(name in steps)) steps[name] = Number(value) - start;
  }
  if (page) {
    const at = (t) => (t == null ? undefined : t - start);
    if (page.navigation) {
      steps["page-response"] = at(page.navigation.responseEnd);
      steps["dom-content-loaded"] = at(page.navigation.domContentLoaded);
      steps["load-event"] = at(page.navigation.load);
    }
    for (const paint of page.paints) steps[paint.name] = at(paint.at);
    for (const mark of page.marks) steps[mark.name.replace(/^brightquill-/, "page-")] = at(mark.at);
  }
  return steps;
}

/** A profile whose recovery store holds one tab of a 300-line file, made once through the real window. */
async function restoredProfile(folder) {
  const file = join(folder, "example.js");
  writeFileSync(file, sourceLines(300).join("\n") + "\n");
  const editor = await startEditor({ args: [file] });
  const home = editor.home;
  await waitFor(() => editor.execute(`return document.querySelectorAll("#tabs .tab").length === 1 && document.getElementById("app").dataset.ready === "true";`), "the tab");
  await editor.invoke("window.close").catch(() => {});
  await waitFor(() => {
    try {
      process.kill(editor.editorPid(), 0);
      return false;
    } catch {
      return true;
    }
  }, "the editor to end");
  await editor.stop({ keepProfile: true });
  return home;
}

function row(label, ours, peer, unit, { target: limit } = {}) {
  const a = { min: min(ours), median: median(ours) }, b = { min: min(peer), median: median(peer) };
  const byMin = a.min / b.min, byMedian = a.median / b.median;
  const verdict = limit === undefined ? "" : `; target <= ${limit}x (median): ${byMedian <= limit ? "met" : "MISSED"}`;
  console.log(
    `${label}: ours min ${a.min.toFixed(0)} ${unit}, median ${a.median.toFixed(0)} ${unit}; MiniBrowser min ${b.min.toFixed(0)} ${unit}, ` +
      `median ${b.median.toFixed(0)} ${unit}; ${byMin.toFixed(2)}x (min), ${byMedian.toFixed(2)}x (median)${verdict} (load average ${load()})`,
  );
}

// Where the editor's time goes: the median of each step's start, and of the time since the step before.
const phases = [
  ["main", "process start (exec to main)"],
  ["gtk-ready", "GTK set-up and the single-instance channel"],
  ["drawing-chosen", "the OpenGL renderer asked (beside GTK's set-up)"],
  ["web-context", "WebKit context"],
  ["window-shown", "window and web view made and shown"],
  ["load-committed", "web process start and the page's request"],
  ["page-modules", "bundle served, parsed and evaluated"],
  ["page-installed", "features installed"],
  ["dom-content-loaded", "frame built (template, menus, toolbar)"],
  ["page-frame", "window label, settings, start panel, title bar"],
  ["painted", "first painted frame (seen on the display)"],
  ["page-restored", "restore and start-up steps, page inert"],
  ["page-ready", "ready steps (hand-overs, start-up files)"],
];

function printTrace(label, runs) {
  console.log(`${label}: where the time goes (median of ${runs.length} runs, ms since exec)`);
  let before = 0;
  for (const [key, what] of phases) {
    const values = runs.map((r) => (key === "painted" ? r.painted : r.trace?.[key])).filter((v) => typeof v === "number");
    if (values.length === 0) continue;
    const at = median(values);
    console.log(`  ${what.padEnd(52)} at ${at.toFixed(0).padStart(5)}  (+${(at - before).toFixed(0)})`);
    before = at;
  }
  const fcp = runs.map((r) => r.trace?.["first-contentful-paint"]).filter((v) => typeof v === "number");
  if (fcp.length) console.log(`  page's own first-contentful-paint entry at ${median(fcp).toFixed(0)}`);
  const settle = runs.map((r) => r.settled - r.painted);
  console.log(`  picture still changing after the first frame: median ${median(settle).toFixed(0)} ms`);
}

function printMemory(runs) {
  const names = new Map();
  for (const r of runs) for (const p of r.processes) names.set(p.name, [...(names.get(p.name) ?? []), p.rssKb / 1024]);
  return [...names].map(([name, values]) => `${name} ${median(values).toFixed(0)}`).join(", ");
}

async function startup() {
  if (!existsSync(miniBrowser)) {
    console.log(`start-up: skipped, ${miniBrowser} is missing (scripts/setup.sh installs it)`);
    return;
  }
  const display = await startDisplay();
  const work = mkdtempSync(join(tmpdir(), "bq-startup-"));
  const page = peerPage(work);
  const shaders = join(work, "shaders");
  let restored;
  try {
    restored = await restoredProfile(work);
    const restoredHome = () => {
      const home = mkdtempSync(join(tmpdir(), "bq-startup-home-"));
      // The single-instance socket of the run that made the profile stays behind.
      cpSync(restored, home, { recursive: true, filter: (path) => !path.includes("/runtime/") });
      return home;
    };
    // One start of each side fills the shared shader cache.
    for (const [program, args, size] of [[binary, [], undefined], [miniBrowser, [`file://${page}`], "1280x800"]]) {
      const home = makeProfile();
      watchedStart(display.display, home, program, args, { size, shaders });
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
    const scenarios = [
      { name: "fresh profile (start panel)", home: () => makeProfile(), shaders, target },
      {
        name: "restored workspace (one tab of 300 lines)",
        note: "the first painted frame shows the start panel; the restored tab is in the picture at its last change",
        home: restoredHome,
        shaders,
        target,
      },
      { name: "fresh profile, shader cache off (every start compiles its GL shaders)", home: () => makeProfile() },
      { name: "fresh profile, the editor drawing through the OpenGL compositor (BRIGHTQUILL_DRAWING=gl)", home: () => makeProfile(), shaders, drawing: "gl" },
      {
        name: "fresh profile, MiniBrowser painting on the CPU too (WEBKIT_DISABLE_COMPOSITING_MODE=1)",
        home: () => makeProfile(),
        shaders,
        peerEnv: { WEBKIT_DISABLE_COMPOSITING_MODE: "1" },
      },
    ];
    for (const [scenarioIndex, scenario] of scenarios.entries()) {
      const ours = [], peer = [];
      for (let i = 0; i < pairs; i++) {
        for (const side of i % 2 ? ["peer", "ours"] : ["ours", "peer"]) {
          const home = side === "ours" ? scenario.home() : makeProfile();
          const frames = framesFolder && join(framesFolder, `${scenarioIndex}-${i}-${side}`);
          const options = { frames, shaders: scenario.shaders };
          try {
            if (side === "ours") ours.push(watchedStart(display.display, home, binary, [], { ...options, traced: true, drawing: scenario.drawing }));
            else peer.push(watchedStart(display.display, home, miniBrowser, [`file://${page}`], { ...options, size: "1280x800", extraEnv: scenario.peerEnv }));
          } finally {
            rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
          }
        }
      }
      console.log(`start-up, ${scenario.name}, ${pairs} pairs alternated:`);
      if (scenario.note) console.log(`  (${scenario.note})`);
      row("  exec to first painted frame", ours.map((r) => r.painted), peer.map((r) => r.painted), "ms", { target: scenario.target });
      row("  exec to the picture's last change (caret blinks aside)", ours.map((r) => r.settled), peer.map((r) => r.settled), "ms");
      row("  exec to window mapped", ours.map((r) => r.mapped), peer.map((r) => r.mapped), "ms");
      row("  idle memory, RSS of all processes", ours.map((r) => r.rssKb / 1024), peer.map((r) => r.rssKb / 1024), "MiB", { target: scenario.target });
      row("  idle memory, PSS of all processes", ours.map((r) => r.pssKb / 1024), peer.map((r) => r.pssKb / 1024), "MiB", { target: scenario.target });
      console.log(`  RSS by process (median MiB): ours ${printMemory(ours)}; MiniBrowser ${printMemory(peer)}`);
      printTrace("  the editor", ours);
    }
  } finally {
    display.stop();
    rmSync(work, { recursive: true, force: true });
    if (restored) rmSync(restored, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

async function bridge() {
  const editor = await startEditor();
  try {
    const result = await editor.executeAsync(`
      const done = arguments[0];
      (async () => {
        const shell = window.__BRIGHTQUILL__;
        for (let i = 0; i < 2000; i++) await shell.invoke("cancel_workspace_search", { requestId: "bench" });
        const n = 20000, times = new Float64Array(n);
        const start = performance.now();
        for (let i = 0; i < n; i++) {
          const t = performance.now();
          await shell.invoke("cancel_workspace_search", { requestId: "bench" });
          times[i] = performance.now() - t;
        }
        const total = performance.now() - start;
        times.sort();
        done({ perSecond: n / (total / 1000), p50: times[Math.floor(n * 0.5)], p99: times[Math.floor(n * 0.99)] });
      })();`);
    console.log(`bridge round trips: ${result.perSecond.toFixed(0)} calls/s, p50 ${result.p50.toFixed(3)} ms, p99 ${result.p99.toFixed(3)} ms`);
  } finally {
    await editor.stop();
  }
}

await startup();
if (!process.env.STARTUP_ONLY) await bridge();
