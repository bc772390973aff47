// Per-transaction cost of the editor with every feature installed, against a
// bare EditorView of the same build over the same text in the same page, on
// 1 KiB, 1 MiB and 16 MiB documents, for a typed character, a 100-caret edit,
// a selection move and a Replace All of up to 100,000 matches (the bare view
// allows multiple selections, so it makes the same 100-caret edit). Each
// transaction is dispatched and its measure pass run at once; ours and the
// bare view alternate run by run. Separate instrumented runs of ours split
// the time by the feature area that installed each part
// (bench/edit_cost_probe.ts); the verdict uses the plain runs.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "../web/node_modules/esbuild/lib/main.js";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { englishWords, seeded, stats } from "./timing.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const runs = Number(process.env.EDIT_COST_RUNS ?? 7);
const only = process.env.EDIT_COST_SIZES?.split(",");
const onlyRows = process.env.EDIT_COST_ROWS?.split(",");

const sizes = [
  { name: "1 KiB", bytes: 1024 },
  { name: "1 MiB", bytes: 1 << 20 },
  { name: "16 MiB", bytes: 16 << 20 },
].filter((s) => !only || only.includes(s.name.replace(" ", "")));

// The Replace All comes first: after the typing rows its second timed-part run on 16 MiB kept the page busy for minutes.
const rows = [
  { kind: "replace", label: "Replace All", count: 1, target: { ms: 1000 } },
  { kind: "typed", label: "typed character", count: 30, target: { ratio: 1.5 } },
  { kind: "carets", label: "100-caret edit", count: 20, target: { ratio: 1.5 } },
  { kind: "move", label: "selection move", count: 30, target: { ratio: 1.5 } },
].filter((r) => !onlyRows || onlyRows.includes(r.kind));

/** Lines of English words, 40 to 100 characters, up to `bytes`. */
function generate(bytes) {
  const random = seeded(46046);
  const lines = [];
  let size = 0;
  while (size < bytes) {
    const width = 40 + Math.floor(random() * 60);
    let line = "";
    while (line.length < width) line += `${englishWords[Math.floor(random() * englishWords.length)]} `;
    line = line.trimEnd();
    if (size + line.length + 1 > bytes) line = line.slice(0, Math.max(0, bytes - size - 1));
    lines.push(line);
    size += line.length + 1;
  }
  return `${lines.join("\n")}\n`;
}

const load = () => loadavg()[0].toFixed(1);
const ms = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v >= 1 ? v.toFixed(2) : v.toFixed(3));
const pad = (s, n) => String(s).padEnd(n);

const work = mkdtempSync(join(tmpdir(), "bq-edit-cost-"));
const bundle = await build({
  entryPoints: [join(root, "bench/edit_cost_probe.ts")],
  bundle: true,
  write: false,
  format: "iife",
  target: "es2022",
  logLevel: "silent",
});

const editor = await startEditor({ program: process.env.EDIT_COST_PROGRAM || undefined });

/** Runs `body` (a function of the probe and the frame module) in the page without the script time limit, and answers its result. */
async function inPage(body, ...args) {
  await editor.execute(
    `window.__bqJob = { done: false };
     const args = Array.prototype.slice.call(arguments);
     import("/assets/frame.js").then((frame) => setTimeout(() => {
       Promise.resolve().then(() => (${body})(window.__bqEditCost, frame, ...args))
         .then((value) => (window.__bqJob = { done: true, value }), (error) => (window.__bqJob = { done: true, error: String(error && error.stack || error) }));
     }, 0));`,
    ...args,
  );
  const job = await waitFor(() => editor.execute("return window.__bqJob.done ? window.__bqJob : null;"), "the page", 600_000, 20);
  if (job.error) throw new Error(job.error);
  return job.value;
}

const views = `
  window.__bqOurs = () => document.querySelector("#surface .cm-content").cmTile.root.view;
  window.__bqQuiet = (frame) => new Promise((done) => {
    const check = () => {
      const s = frame.recoverySchedule;
      if (s.timer === undefined && !s.busy) requestAnimationFrame(() => setTimeout(done, 0));
      else setTimeout(check, 20);
    };
    check();
  });
`;

async function openFile(path) {
  await page.withFrame(editor, `async (frame, path) => { await frame.tabs.openPath(path); }`, path);
  await waitFor(() => editor.execute(`return window.__bqOurs?.()?.state.doc.length > 0;`), "the document");
}

try {
  await page.pageReady(editor);
  await editor.execute(bundle.outputFiles[0].text);
  await editor.execute(views);
  const clock = await inPage(`(probe) => probe.clockStep()`);
  // A first document shows the live extensions; documents opened after it carry the timed ones.
  const warm = join(work, "warm.txt");
  writeFileSync(warm, generate(2048));
  await openFile(warm);
  const parts = await inPage(`(probe, frame) => probe.instrument(window.__bqOurs(), frame.contributions)`);
  console.log(`Per-transaction cost, every feature installed, against a bare EditorView of the same build (load average ${load()} at start).`);
  console.log(`Clock step ${clock.toFixed(3)} ms; timed parts per area: ${Object.entries(parts).map(([a, n]) => `${a} ${n}`).join(", ")}.`);
  console.log(`Each figure: the mean of one transaction over a run (dispatch and its measure pass); min and median of ${runs} runs, ours and bare alternated.`);
  console.log(`"basics" is a view with only the editor's own CodeMirror basics (line numbers, drawn selection, history, active line): what of ours is CodeMirror's and not a feature's.`);
  console.log(`An area is "over budget" when its own time takes more than a quarter of the row's allowance (the target less the bare view's time).`);
  const summary = [];
  for (const size of sizes) {
    // The documents of the sizes before are closed, so their histories do not stay in the heap.
    await page.withFrame(editor, `async (frame) => {
      for (const t of [...frame.tabs.tabQueries.tabs()]) t.clean = t.state?.doc ?? t.clean;
      await frame.tabs.closeAll();
    }`);
    const path = join(work, `doc-${size.bytes}.txt`);
    writeFileSync(path, generate(size.bytes));
    await openFile(path);
    const info = await inPage(`(probe, frame) => {
      const ours = window.__bqOurs();
      probe.instrumentView(ours, "tabs");
      document.getElementById("bq-bare")?.remove();
      const r = ours.dom.getBoundingClientRect();
      const host = document.createElement("div");
      host.id = "bq-bare";
      host.style.cssText = "position:fixed;z-index:10000;background:#fff;left:" + r.left + "px;top:" + r.top + "px;width:" + r.width + "px;height:" + r.height + "px;display:flex";
      document.body.append(host);
      window.__bqBare?.destroy();
      // Multiple selections allowed, or the 100-caret row would dispatch a single caret to the bare view.
      window.__bqBareExtensions = [frame.EditorState.allowMultipleSelections.of(true)];
      window.__bqBare = new frame.EditorView({ state: frame.EditorState.create({ doc: ours.state.doc, extensions: window.__bqBareExtensions }), parent: host });
      window.__bqBare.dom.style.cssText = "flex:1;min-width:0;height:100%";
      // The editor's own CodeMirror basics (line numbers, drawn selection, history, active line), nothing of the features.
      document.getElementById("bq-basic")?.remove();
      const basicHost = host.cloneNode();
      basicHost.id = "bq-basic";
      document.body.append(basicHost);
      window.__bqBasic?.destroy();
      window.__bqBasic = new frame.EditorView({ state: frame.EditorState.create({ doc: ours.state.doc, extensions: frame.editorBaseExtensions }), parent: basicHost });
      window.__bqBasic.dom.style.cssText = "flex:1;min-width:0;height:100%";
      window.__bqMatches = probe.matches(ours, 100000);
      return { length: ours.state.doc.length, lines: ours.state.doc.lines, matches: window.__bqMatches.length };
    }`);
    console.log(`\n${size.name} document: ${info.length.toLocaleString("en-US")} characters, ${info.lines.toLocaleString("en-US")} lines (load average ${load()})`);
    console.log(`  ${pad("row", 34)}${pad("ours min / median", 22)}${pad("bare min / median", 22)}${pad("ratio", 9)}${pad("verdict", 22)}basics median (ours/basics)`);
    for (const row of rows) {
      const label = row.kind === "replace" ? `Replace All (${info.matches.toLocaleString("en-US")} matches)` : row.label;
      const ours = [];
      const bare = [];
      const one = (which, areas) => {
        if (process.env.EDIT_COST_TRACE) console.log(`    ${new Date().toISOString()} ${row.kind} ${which}${areas ? " timed parts" : ""}`);
        return inPage(
          `async (probe, frame, which, kind, count, areas) => {
            await window.__bqQuiet(frame);
            // Only the measured view is drawn on top; the others are hidden meanwhile.
            document.getElementById("bq-bare").style.display = which === "bare" ? "flex" : "none";
            document.getElementById("bq-basic").style.display = which === "basic" ? "flex" : "none";
            const view = which === "ours" ? window.__bqOurs() : which === "bare" ? window.__bqBare : window.__bqBasic;
            // A yardstick starts each Replace All afresh: the history of many 100,000-range edits would fill the page's memory.
            if (which !== "ours" && kind === "replace") view.setState(frame.EditorState.create({ doc: view.state.doc, extensions: which === "basic" ? frame.editorBaseExtensions : window.__bqBareExtensions }));
            view.focus();
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
            const before = view.state.doc;
            const result = probe.run(view, kind, count, areas, window.__bqMatches);
            if (areas) {
              // Debounced work and the recovery checkpoint run within about a second.
              await new Promise((r) => setTimeout(r, 1500));
              await window.__bqQuiet(frame);
              result.areas = probe.collect(count);
            }
            if (which === "ours" && kind === "replace") {
              // Undone, not reverted by a second edit: a history of many 100,000-range
              // edits and their reversals grew the page's heap until the allocator
              // stalled the page (its lock spun while the heap was given back).
              await frame.pageCommands().byId("Undo").action();
              if (!view.state.doc.eq(before)) throw new Error("Undo did not restore the document");
            } else probe.restore();
            await window.__bqQuiet(frame);
            return result;
          }`,
          which,
          row.kind,
          row.count,
          areas,
        );
      };
      const basic = [];
      const orders = [["ours", "bare", "basic"], ["bare", "basic", "ours"], ["basic", "ours", "bare"]];
      for (let r = 0; r < runs; r++) {
        for (const which of orders[r % 3]) ({ ours, bare, basic })[which].push((await one(which, false)).ms);
      }
      const partRuns = [];
      // Fewer timed-part runs of the Replace All: on 16 MiB a second one, after the other
      // documents' rows, has kept the page busy for minutes (not yet understood).
      const partCount = row.kind !== "replace" ? runs : size.bytes >= 16 << 20 ? 1 : 3;
      for (let r = 0; r < partCount; r++) partRuns.push((await one("ours", true)).areas);
      // Parts are named "area\0detail"; the table sums them by area.
      const areaRuns = partRuns.map((parts) => {
        const byArea = {};
        for (const [key, v] of Object.entries(parts)) {
          const area = key.split("\u0000")[0];
          byArea[area] = (byArea[area] ?? 0) + v;
        }
        return byArea;
      });
      const o = stats(ours);
      const b = stats(bare);
      const basicStats = stats(basic);
      const ratio = o.median / b.median;
      const met = row.target.ratio ? ratio <= row.target.ratio : o.median <= row.target.ms;
      const targetText = row.target.ratio ? `≤ ${row.target.ratio}× bare` : `≤ ${row.target.ms} ms`;
      const allowance = row.target.ratio ? (row.target.ratio - 1) * b.median : row.target.ms - b.median;
      console.log(
        `  ${pad(label, 34)}${pad(`${ms(o.min)} / ${ms(o.median)} ms`, 22)}${pad(`${ms(b.min)} / ${ms(b.median)} ms`, 22)}${pad(`${ratio.toFixed(2)}×`, 9)}${pad(`${met ? "met" : "MISSED"} (${targetText})`, 22)}${ms(basicStats.median)} ms (${(o.median / basicStats.median).toFixed(2)}×)`,
      );
      const names = [...new Set(areaRuns.flatMap((a) => Object.keys(a)))];
      const medians = names
        .map((name) => ({ name, median: stats(areaRuns.map((a) => a[name] ?? 0)).median }))
        .filter((a) => a.median > 0)
        .sort((x, y) => y.median - x.median);
      const timedTotal = medians.reduce((sum, a) => sum + a.median, 0);
      for (const a of medians) {
        const over = a.name !== "CodeMirror (core)" && a.median > allowance / 4 ? "  over budget" : "";
        console.log(`      ${pad(a.name, 30)}${pad(`${ms(a.median)} ms`, 14)}${pad(`${((100 * a.median) / timedTotal).toFixed(0)}%`, 6)}${over}`);
      }
      if (process.env.EDIT_COST_DETAIL) {
        const keys = [...new Set(partRuns.flatMap((p) => Object.keys(p)))];
        const top = keys.map((k) => ({ k, m: stats(partRuns.map((p) => p[k] ?? 0)).median })).filter((x) => x.m > 0).sort((x, y) => y.m - x.m);
        for (const { k, m } of top.slice(0, 12)) console.log(`        ${pad(`${ms(m)} ms`, 12)}${k.replace(/\u0000/g, " | ").slice(0, 150)}`);
      }
      summary.push({ size: size.name, label, ours: o, bare: b, ratio, met, targetText });
    }
  }
  console.log(`\nSummary (load average ${load()}):`);
  for (const s of summary) {
    console.log(`  ${pad(s.size, 8)}${pad(s.label, 34)}${pad(`${ms(s.ours.median)} ms`, 12)}${pad(`bare ${ms(s.bare.median)} ms`, 18)}${pad(`${s.ratio.toFixed(2)}×`, 9)}${s.met ? "met" : "MISSED"} (${s.targetText})`);
  }
} finally {
  await editor.stop();
  rmSync(work, { recursive: true, force: true });
}
