// Wrap and line-number toggles and a zoom step, command to the second animation
// frame, on a generated 16 MiB text (about 300,000 lines, fixed seed), each beside
// the same change made to a bare CodeMirror view of the same text on the same page,
// alternated; then the document map's draw on 100,000 lines. Median and min of 20.
import { mkdtempSync, rmSync, writeFileSync, appendFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import { keys, pageReady, press } from "../e2e/page.mjs";
import { verdict } from "./verdict.mjs";

function generated(bytes, seed) {
  let x = seed;
  const random = () => ((x = (x * 1103515245 + 12345) >>> 0) / 2 ** 32);
  const words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"];
  const lines = [];
  let size = 0;
  while (size < bytes) {
    const n = 4 + Math.floor(random() * 14);
    const line = Array.from({ length: n }, () => words[Math.floor(random() * words.length)]).join(" ");
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join("\n");
}

const dir = mkdtempSync(join(tmpdir(), "bq-view-bench-"));
const answers = join(dir, "answers");
writeFileSync(answers, "");
const big = join(dir, "big.txt");
writeFileSync(big, generated(16 * 1024 * 1024, 7));
const map = join(dir, "map.txt");
writeFileSync(map, generated(16 * 1024 * 1024, 11).split("\n").slice(0, 100_000).join("\n"));

const measure = `
  const [kind, rounds, done] = arguments;
  import("/assets/frame.js").then(async (f) => {
    const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const run = (id) => { const c = f.pageCommands().commands().find((c) => c.id === id); return c.action(); };
    const pane = document.querySelector(".cm-editor.editor-pane");
    const host = document.createElement("div");
    host.style.cssText = "position:fixed;left:0;top:0;width:800px;height:600px;overflow:hidden;opacity:0.01;z-index:-1";
    document.body.append(host);
    const c = new f.Compartment();
    const doc = window.__bqDoc;
    const peer = new f.EditorView({ state: f.EditorState.create({ doc, extensions: [c.of([])] }), parent: host });
    peer.scrollDOM.style.height = "600px";
    const ours = [], bare = [];
    let on = false;
    for (let i = 0; i < rounds; i++) {
      on = !on;
      let t = performance.now();
      if (kind === "wrap") run("Word wrap");
      else if (kind === "numbers") run("Line numbers");
      else run(on ? "Zoom in" : "Zoom out");
      await frames();
      ours.push(performance.now() - t);
      t = performance.now();
      if (kind === "wrap") peer.dispatch({ effects: c.reconfigure(on ? f.EditorView.lineWrapping : []) });
      else if (kind === "numbers") peer.dispatch({ effects: c.reconfigure(on ? f.lineNumbers() : []) });
      else { peer.dom.style.fontSize = on ? "15px" : "14px"; peer.requestMeasure(); }
      await frames();
      bare.push(performance.now() - t);
    }
    peer.destroy();
    host.remove();
    done({ ours, bare });
  }).catch((e) => done({ error: String(e) }));`;

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)] };
};
const ms = (v) => `${v.toFixed(1)} ms`;

let editor;
try {
  editor = await startEditor({ env: { BRIGHTQUILL_DIALOG_ANSWERS: answers } });
  await pageReady(editor);
  appendFileSync(answers, `${big}\n`);
  await press(editor, [keys.ctrl, "o"]);
  await waitFor(() => editor.execute("return document.title === 'big.txt — Brightquill';"), "the big file", 60000);
  // The peer shows the same text.
  await editor.execute("window.__bqDoc = arguments[0];", generated(16 * 1024 * 1024, 7));
  console.log(`load average ${loadavg().map((v) => v.toFixed(1)).join(" ")} (other builds share the machine)`);
  for (const kind of ["wrap", "numbers", "zoom"]) {
    const result = await editor.executeAsync(measure, kind, 20);
    if (result.error) throw new Error(result.error);
    const a = stats(result.ours);
    const b = stats(result.bare);
    console.log(`${kind}: ours median ${ms(a.median)} min ${ms(a.min)}; bare median ${ms(b.median)} min ${ms(b.min)}; ratio ${(a.median / b.median).toFixed(2)}`);
    const row = { wrap: "word wrap toggle", numbers: "line numbers toggle", zoom: "zoom step" }[kind] + " on 16 MiB, command to the second frame";
    const limit = kind === "zoom" ? 30 : 100;
    verdict(row, a.median <= limit, `<= ${limit} ms by the median`, `median ${ms(a.median)}`);
    verdict(row, a.median <= 1.3 * b.median, "<= 1.3× the same change to a bare view by the median", `median ${(a.median / b.median).toFixed(2)}×`);
  }
  appendFileSync(answers, `${map}\n`);
  await press(editor, [keys.ctrl, "o"]);
  await waitFor(() => editor.execute("return document.title === 'map.txt — Brightquill';"), "the map file", 60000);
  const draws = await editor.executeAsync(`const done = arguments[0];
    import("/assets/frame.js").then(async (f) => {
      const run = (id) => f.pageCommands().commands().find((c) => c.id === id).action();
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const times = [];
      for (let i = 0; i < 20; i++) {
        const t = performance.now();
        run("Document map");
        await frames();
        times.push(performance.now() - t);
        run("Document map");
        await frames();
      }
      done(times);
    });`);
  const d = stats(draws);
  console.log(`document map show and draw (100,000 lines), to the second frame: median ${ms(d.median)} min ${ms(d.min)}`);
  verdict("document map of 100,000 lines, shown and drawn", d.median <= 50, "draw <= 50 ms by the median (measured with the show and the panes' layout)", `median ${ms(d.median)}`);
} finally {
  await editor?.stop();
  rmSync(dir, { recursive: true, force: true });
}
