// The JSON tools in the real window, on a 5 MiB JSON document generated with
// a fixed seed (nested objects and arrays, long strings, numbers), minified:
// - "Inspect JSON…": command to the tree's first rows drawn (two frames after
//   they exist), against JSON.parse of the same text in the page;
// - Advanced › JSON › "Format JSON" on the document read afresh: command to
//   the document updated and two frames drawn, against the whole process
//   `jq . file > /dev/null`, alternated in one run; ours and jq's output are
//   checked to read as the document's JSON.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { fmt, processTime, ratio, seeded, stats, viewHelpers } from "./timing.mjs";
import { report } from "./verdict.mjs";

function document(bytes) {
  const random = seeded(20261226);
  const word = () => "lorem ipsum dolor sit amet consectetur adipiscing elit sed do".split(" ")[Math.floor(random() * 10)];
  const text = (n) => Array.from({ length: n }, word).join(" ");
  const record = (depth) => {
    const r = { id: Math.floor(random() * 1e9), price: Number((random() * 1000).toFixed(2)), ratio: random() * 1e-3, name: text(3), note: text(20 + Math.floor(random() * 40)), ok: random() < 0.5, none: null };
    if (depth < 3) r.children = Array.from({ length: 1 + Math.floor(random() * 3) }, () => record(depth + 1));
    r.tags = Array.from({ length: Math.floor(random() * 5) }, () => word());
    return r;
  };
  const items = [];
  let size = 0;
  while (size < bytes) {
    const item = record(0);
    size += JSON.stringify(item).length + 1;
    items.push(item);
  }
  return JSON.stringify({ version: 1, generated: "2026-12-26", items });
}

const runs = Number(process.env.BQ_JSON_RUNS ?? 7);

async function main() {
  const scratch = mkdtempSync(join(tmpdir(), "bq-bench-json-"));
  const text = document(5 * 1024 * 1024);
  const file = join(scratch, "data.json");
  writeFileSync(file, text);
  const editor = await startEditor({ env: { LANG: "en_US.UTF-8" } });
  try {
    await page.pageReady(editor);
    await editor.execute(viewHelpers);
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", file);
    await waitFor(() => editor.execute("return window.__bqView().state.doc.length;"), "the 5 MiB file");
    const length = await editor.execute("return window.__bqView().state.doc.length;");
    console.log(`5 MiB JSON document: ${length} characters (the machine is shared with other builds: figures are from a loaded machine)`);

    // Cold: an edit and its undo first, so the document is read afresh;
    // warm: the same document again (the tools keep the last one read).
    const inspect = (cold) =>
      page.withFrame(
        editor,
        `async (frame, cold) => {
           const view = window.__bqView();
           if (cold) {
             view.dispatch({ changes: { from: view.state.doc.length, insert: " " } });
             await frame.pageCommands().find("Undo").action();
           }
           const t0 = performance.now();
           void frame.pageCommands().find("Inspect JSON…").action();
           for (;;) {
             await new Promise((done) => requestAnimationFrame(done));
             if (document.querySelectorAll('dialog[open] [role="tree"] .json-label').length > 1) break;
             if (performance.now() - t0 > 60000) throw new Error("no rows");
           }
           const t1 = await window.__bqFrames();
           [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Close").click();
           return t1 - t0;
         }`,
        cold,
      );
    const parse = () =>
      page.withFrame(
        editor,
        `async () => {
           const text = window.__bqView().state.doc.toString();
           const t0 = performance.now();
           JSON.parse(text);
           return performance.now() - t0;
         }`,
      );
    const format = () =>
      page.withFrame(
        editor,
        `async (frame) => {
           const view = window.__bqView();
           view.dispatch({ changes: { from: view.state.doc.length, insert: " " } });
           await frame.pageCommands().find("Undo").action();
           const before = view.state.doc;
           const t0 = performance.now();
           await frame.pageCommands().find("Format JSON").action();
           const t1 = await window.__bqFrames();
           if (view.state.doc === before) throw new Error("Format JSON changed nothing");
           const formatted = view.state.doc.toString();
           const same = JSON.stringify(JSON.parse(formatted)) === JSON.stringify(JSON.parse(before.toString()));
           await frame.pageCommands().find("Undo").action();
           if (view.state.doc.toString() !== before.toString()) throw new Error("undo did not restore the text");
           return { ms: t1 - t0, length: formatted.length, same };
         }`,
      );

    // The first Inspect after start also sets the dialog's code and styles up: reported apart.
    const first = await inspect(true);
    const cold = [];
    const warm = [];
    const parsed = [];
    for (let i = 0; i < runs; i++) {
      cold.push(await inspect(true));
      warm.push(await inspect(false));
      parsed.push(await parse());
    }
    const a = stats(cold);
    const w = stats(warm);
    const p = stats(parsed);
    report("Inspect JSON…, first rows drawn, document read afresh", a, {
      yardstick: `JSON.parse of the same text in the page ${fmt(p)} (ratio of medians ${ratio(a.median, p.median)})`,
      target: "p95 <= 500 ms",
      met: a.p95 <= 500,
    });
    console.log(`  the same document again: ${fmt(w)}; the first Inspect after start: ${first.toFixed(0)} ms`);

    const ours = [];
    const jq = [];
    let result;
    for (let i = 0; i < runs; i++) {
      result = await format();
      ours.push(result.ms);
      jq.push(processTime(`jq . '${file}' > /dev/null`).ms);
    }
    const jqText = execFileSync("jq", [".", file], { encoding: "utf8", maxBuffer: 256 * 1024 * 1024 });
    const same = result.same && JSON.stringify(JSON.parse(jqText)) === JSON.stringify(JSON.parse(text));
    const f = stats(ours);
    const j = stats(jq);
    console.log(`Advanced › JSON › Format JSON: ${fmt(f)} (${result.length} characters; ours and jq's read as the document's JSON: ${same ? "yes" : "NO"})`);
    console.log(`  jq . file > /dev/null, whole process: ${fmt(j)}; ratio of medians ${ratio(f.median, j.median)}`);
  } finally {
    await editor.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

await main();
