// Typing with real key events (WebDriver) in the real window, keydown to the
// next frame:
// 1. 50 keys into a 1 KiB and a 16 MiB document with recovery on, against the
//    same keys in a bare EditorView of the same build on top of the same page
//    (target: p95 <= 1.2x the bare view);
// 2. after Format JSON of a 3 MiB document, against typing after Format JSON
//    of a 1 KiB document (target: p95 <= 1.2x).
// Each pair alternates run by run; the figure of a run is its p95, and the
// verdict judges the median of the runs' p95, with the min beside it.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { englishWords, seeded, stats, typedLatencies } from "./timing.mjs";
import { loadAverage, verdict } from "./verdict.mjs";

const runs = Number(process.env.BQ_BENCH_RUNS ?? 5);
const keysPerRun = 50;
const target = 1.2;

/** Lines of English words up to `bytes`. */
function prose(bytes) {
  const random = seeded(46050);
  let text = "";
  while (text.length < bytes) {
    let line = "";
    const width = 40 + Math.floor(random() * 60);
    while (line.length < width) line += `${englishWords[Math.floor(random() * englishWords.length)]} `;
    text += `${line.trimEnd()}\n`;
  }
  return text.slice(0, bytes - 1) + "\n";
}

/** Minified JSON of records up to about `bytes`. */
function json(bytes) {
  const random = seeded(46051);
  const items = [];
  let size = 2;
  while (size < bytes) {
    const item = { id: items.length, name: englishWords[Math.floor(random() * englishWords.length)], score: Math.round(random() * 1e6) / 100, tags: ["a", "b", "c"].slice(0, 1 + Math.floor(random() * 3)), active: random() > 0.5 };
    const s = JSON.stringify(item);
    size += s.length + 1;
    items.push(item);
  }
  return JSON.stringify(items);
}

const ours = `document.querySelector("#surface .cm-content").cmTile.root.view`;

async function open(editor, path) {
  await page.withFrame(editor, "(frame, path) => frame.tabs.openPath(path).then(() => null)", path);
  await waitFor(() => editor.execute(`return ${ours}.state.doc.length > 0;`), "the document");
}

/** Puts a bare EditorView of the same build over the active document, on top; hidden until asked. */
async function makeBare(editor) {
  await page.withFrame(editor, `(frame) => {
    const view = ${ours};
    document.getElementById("bq-bare")?.remove();
    window.__bqBare?.destroy();
    const r = view.dom.getBoundingClientRect();
    const host = document.createElement("div");
    host.id = "bq-bare";
    host.style.cssText = "position:fixed;z-index:10000;background:#fff;display:none;left:" + r.left + "px;top:" + r.top + "px;width:" + r.width + "px;height:" + r.height + "px";
    document.body.append(host);
    window.__bqBare = new frame.EditorView({ state: frame.EditorState.create({ doc: view.state.doc }), parent: host });
    window.__bqBare.dom.style.cssText = "height:100%";
    return null;
  }`);
}

/** Focuses ours or the bare view with the caret in the middle of the document's 10th line. */
async function focus(editor, which) {
  await editor.execute(`const which = arguments[0];
    document.getElementById("bq-bare").style.display = which === "bare" ? "block" : "none";
    const view = which === "bare" ? window.__bqBare : ${ours};
    const line = view.state.doc.line(Math.min(10, view.state.doc.lines));
    view.dispatch({ selection: { anchor: line.from + Math.floor(line.length / 2) }, scrollIntoView: true });
    view.focus();`, which);
  await new Promise((r) => setTimeout(r, 300));
}

/** The runs' p95 of each side, alternated run by run. */
async function alternate(editor, sides) {
  const p95 = Object.fromEntries(Object.keys(sides).map((k) => [k, []]));
  for (let run = 0; run < runs; run++) {
    for (const [name, before] of Object.entries(sides)) {
      await before();
      p95[name].push(stats(await typedLatencies(editor, keysPerRun)).p95);
    }
  }
  return p95;
}

function judge(row, p95, ourName, yardName) {
  const o = stats(p95[ourName]);
  const y = stats(p95[yardName]);
  for (const [name, s] of [[ourName, o], [yardName, y]]) {
    console.log(`  ${name}: p95 of each run: min ${s.min.toFixed(1)} ms, median ${s.median.toFixed(1)} ms (${p95[name].map((x) => x.toFixed(0)).join(", ")})`);
  }
  const r = o.median / y.median;
  verdict(row, r <= target, `p95 <= ${target}× ${yardName}`, `p95 ${r.toFixed(2)}× (medians ${o.median.toFixed(1)} / ${y.median.toFixed(1)} ms, minimums ${(o.min / y.min).toFixed(2)}×)`);
}

const folder = mkdtempSync(join(tmpdir(), "bq-bench-typing-"));
const editor = await startEditor();
try {
  await page.pageReady(editor);
  await page.withFrame(editor, "(frame) => { frame.recoverySchedule.enabled = true; }");
  console.log(`Typing ${keysPerRun} real keys a run, keydown to the next frame, ${runs} runs each (load average ${loadAverage()}).`);
  for (const [name, bytes] of [["1 KiB", 1024], ["16 MiB", 16 << 20]]) {
    const path = join(folder, `prose-${bytes}.txt`);
    writeFileSync(path, prose(bytes));
    await open(editor, path);
    await makeBare(editor);
    // The first moments after a long document opens are slow in any view.
    await focus(editor, "ours");
    await page.press(editor, "x");
    await new Promise((r) => setTimeout(r, 2000));
    const sides = { ours: async () => focus(editor, "ours"), bare: async () => focus(editor, "bare") };
    console.log(`${name} document, recovery on, ours against the bare view on top of the same page:`);
    judge(`typing 50 keys into a ${name} document, recovery on, keydown to the next frame`, await alternate(editor, sides), "ours", "bare");
  }

  const formatted = {};
  for (const [name, bytes] of [["1 KiB", 1024], ["3 MiB", 3 << 20]]) {
    const path = join(folder, `data-${bytes}.json`);
    writeFileSync(path, json(bytes));
    await open(editor, path);
    await page.chooseMenu(editor, "Advanced", "JSON", "Format JSON");
    await waitFor(() => editor.execute(`return ${ours}.state.doc.lines > 3;`), "the formatted document", 60000);
    await new Promise((r) => setTimeout(r, 2000));
    formatted[name] = await page.withFrame(editor, "(frame) => frame.tabs.tabQueries.active().id");
  }
  const activate = async (id) => {
    await page.withFrame(editor, "async (frame, id) => { await frame.tabs.activate(frame.tabs.tabQueries.tabs().find((t) => t.id === id)); return null; }", id);
    await new Promise((r) => setTimeout(r, 300));
    await focus(editor, "ours");
  };
  const sides = { "3 MiB after Format JSON": async () => activate(formatted["3 MiB"]), "1 KiB after Format JSON": async () => activate(formatted["1 KiB"]) };
  await makeBare(editor);
  console.log(`Typing after Format JSON, 3 MiB against 1 KiB:`);
  judge("typing 50 keys after Format JSON of a 3 MiB document, keydown to the next frame", await alternate(editor, sides), "3 MiB after Format JSON", "1 KiB after Format JSON");
} finally {
  await editor.stop();
  rmSync(folder, { recursive: true, force: true });
}
