// Find in Files in the real window, against ripgrep as a whole process,
// alternated in one run, warm cache.
// - Search over the generated tree (bench/generated_tree.pl, seed 20251221,
//   about 1.1 GiB), timed on the page's clock from Enter in the query box:
//   to the first result shown, against rg's time to its first byte of output
//   (a rare literal put only into the three files walked last; target 1.0x),
//   and to the 500th result shown, against rg's time to its 500th line (a
//   common word that fills the 500 cap, as `rg | head -n 500`; target 1.2x).
//   rg runs with our rules: hidden entries left out, no ignore files, links
//   not followed, 16 MiB limit.
// Replace in Files has its own benchmark (bench/replace_in_files.mjs).
import { spawn, spawnSync } from "node:child_process";
import { appendFileSync, mkdtempSync, rmSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { openFindInFiles } from "./find_in_files_panel.mjs";
import { stats } from "./timing.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const pairs = Number(process.env.BQ_BENCH_PAIRS ?? 5);
const work = mkdtempSync(join(tmpdir(), "bq-fif-bench-"));
const tree = join(work, "tree");
const answers = join(work, "answers");
const rare = "qqrare_marker_7731";
const common = "buffer";
const ms = (s) => `min ${s.min.toFixed(0)} ms, median ${s.median.toFixed(0)} ms`;
const ratio = (a, b) => `${(a / b).toFixed(2)}×`;
const load = () => loadavg()[0].toFixed(1);
const verdict = (ours, peer, target) => `${ours / peer <= target ? "met" : "MISSED"} (median ≤ ${target.toFixed(1)}× rg)`;

console.log(`machine: ${cpus().length} cores, load ${loadavg().map((l) => l.toFixed(1)).join(" ")} (other builds may be running)`);
spawnSync("perl", [join(root, "bench/generated_tree.pl"), tree], { stdio: "inherit" });
for (const k of [97, 98, 99]) appendFileSync(join(tree, "mod19/part199", `file0${k}.c`), `  ${rare}(state);\n`);
spawnSync("/bin/sh", ["-c", `cat $(find ${tree} -type f) > /dev/null`]);

const rgArgs = ["--no-config", "--no-ignore", "--max-filesize", "16M", "--vimgrep", "--fixed-strings", "--case-sensitive"];

/** rg's time to its first byte (lines = 0) or to its `lines`-th line, in ms. */
function rgTime(query, lines) {
  return new Promise((done, fail) => {
    const t0 = performance.now();
    const child = spawn("rg", [...rgArgs, "--", query, tree], { stdio: ["ignore", "pipe", "ignore"] });
    let seen = 0;
    let settled = false;
    child.stdout.on("data", (chunk) => {
      if (settled) return;
      if (lines === 0) seen = 1;
      else for (const c of chunk) if (c === 10) seen++;
      if (seen >= Math.max(1, lines)) {
        settled = true;
        done(performance.now() - t0);
        child.kill();
      }
    });
    child.on("close", () => settled || fail(new Error(`rg ended after ${seen} lines`)));
  });
}

const editor = await startEditor({ env: { BRIGHTQUILL_DIALOG_ANSWERS: answers } });
try {
  await page.pageReady(editor);
  const { setField, chooseFolder } = await openFindInFiles(editor, answers);
  await editor.execute(`
    window.__fif = {};
    const box = document.querySelector("#project-panel [name=find-in-files]");
    box.addEventListener("keydown", (e) => { if (e.key === "Enter") { window.__fif.start = performance.now(); window.__fif.first = undefined; window.__fif.cap = undefined; } }, { capture: true });
    const list = document.querySelector("#project-panel .fif-list");
    new MutationObserver(() => {
      const shown = list.querySelectorAll(".fif-result").length;
      if (window.__fif.first === undefined && shown > 0) window.__fif.first = performance.now();
      if (window.__fif.cap === undefined && shown >= 500) window.__fif.cap = performance.now();
    }).observe(list, { childList: true });`);

  /** Ours: Enter to the first result shown, or to the 500th, and the results at the end. */
  async function oursSearch(query, mark) {
    await setField("find-in-files", query);
    await editor.execute(`document.querySelector("#project-panel [name=find-in-files]").focus();`);
    await page.press(editor, page.keys.enter);
    await waitFor(() => editor.execute(`return window.__fif[arguments[0]] !== undefined;`, mark), `the ${mark} result`, 120_000);
    await waitFor(async () => (await editor.execute(`return document.querySelector("#project-panel .fif-summary").textContent;`)) !== "Searching…", "the answer", 120_000);
    return editor.execute(`return { ms: window.__fif[arguments[0]] - window.__fif.start, count: document.querySelectorAll(".fif-result").length };`, mark);
  }

  await chooseFolder(tree);
  for (const [name, query, lines, mark, target, goal] of [
    ["first result of a rare literal in the files walked last", rare, 0, "first", "first byte", 1.0],
    [`500-result cap of the common word "${common}"`, common, 500, "cap", "500th line (rg | head -n 500)", 1.2],
  ]) {
    await oursSearch(query, mark);
    await rgTime(query, lines);
    const ours = [];
    const rg = [];
    let count = 0;
    const startLoad = load();
    for (let i = 0; i < pairs; i++) {
      const run = await oursSearch(query, mark);
      ours.push(run.ms);
      count = run.count;
      rg.push(await rgTime(query, lines));
    }
    const o = stats(ours);
    const r = stats(rg);
    console.log(`search, ${name}: ours ${ms(o)} (${count} results) · rg to its ${target} ${ms(r)} · ratio min ${ratio(o.min, r.min)}, median ${ratio(o.median, r.median)} · load ${startLoad}-${load()} · ${verdict(o.median, r.median, goal)}`);
  }
} finally {
  await editor.stop();
  rmSync(work, { recursive: true, force: true });
}
