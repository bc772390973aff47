// Format › Format code › Format JSON or XML on a 5 MiB minified JSON document
// generated with a fixed seed (nested objects and arrays, long strings,
// numbers), command to the second frame after the document changed, against
// the whole process `jq . file > /dev/null`, alternated in one run. The
// formatted text is checked against `jq .`'s output first (same answer), and
// Advanced › JSON › Format JSON is timed too when this build has it.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { fmt, processTime, stats } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

function seeded(seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

function generated(bytes) {
  const random = seeded(20261226);
  const word = () => "abcdefghijklmnopqrstuvwxyz".slice(0, 3 + Math.floor(random() * 20));
  const value = (depth) => {
    const r = random();
    if (depth > 4 || r < 0.3) return Math.floor(random() * 1e6) / (random() < 0.5 ? 1 : 4);
    if (r < 0.55) return Array.from({ length: 1 + Math.floor(random() * 12) }, word).join(" ");
    if (r < 0.6) return random() < 0.5 ? true : null;
    if (r < 0.8) return Array.from({ length: Math.floor(random() * 6) }, () => value(depth + 1));
    const object = {};
    for (let i = Math.floor(random() * 6); i > 0; i--) object[`${word()}${i}`] = value(depth + 1);
    return object;
  };
  const items = [];
  let size = 0;
  while (size < bytes) {
    const item = { id: items.length, name: word(), body: value(0), tags: [word(), word()], score: random() < 0.5 ? 0.5 : 12 };
    size += JSON.stringify(item).length + 1;
    items.push(item);
  }
  return JSON.stringify({ items });
}

const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : "n/a");
const runs = 5;

async function main() {
  const scratch = mkdtempSync(join(tmpdir(), "bq-bench-format-"));
  const text = generated(5 * 1024 * 1024);
  const file = join(scratch, "data.json");
  writeFileSync(file, text);
  const expected = execFileSync("jq", [".", file], { encoding: "utf8", maxBuffer: 1 << 30 });
  const editor = await startEditor();
  try {
    await page.pageReady(editor);
    await editor.execute(`
      window.__bqView = () => document.querySelector("#surface .cm-content").cmTile.root.view;
      window.__bqFrames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now()))));`);
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", file);
    await waitFor(() => editor.execute("return window.__bqView()?.state.doc.length === arguments[0];", text.length), "the 5 MiB file");
    console.log(`${(text.length / 1048576).toFixed(2)} MiB of minified JSON (the machine is shared with other builds: figures are from a loaded machine)`);

    const command = (id, check) =>
      page.withFrame(
        editor,
        `async (frame, id, check) => {
           const view = window.__bqView();
           await frame.tabs.goTo(0);
           const before = view.state.doc;
           const t0 = performance.now();
           await frame.pageCommands().find(id).action();
           const t1 = await window.__bqFrames();
           if (view.state.doc === before) throw new Error(id + " changed nothing: " + document.getElementById("message").textContent);
           const same = check === null ? null : view.state.doc.toString() + "\\n" === check;
           await frame.pageCommands().find("Undo").action();
           if (view.state.doc.toString() !== before.toString()) throw new Error("undo did not restore the text");
           return { ms: t1 - t0, same };
         }`,
        id,
        check,
      );

    const first = await command("Format JSON or XML", expected);
    console.log(`Format JSON or XML gives jq's text: ${first.same}`);
    const ours = [];
    const jq = [];
    for (let i = 0; i < runs; i++) {
      ours.push((await command("Format JSON or XML", null)).ms);
      jq.push(processTime(`jq . '${file}' > /dev/null`).ms);
    }
    console.log(`  each run: ${ours.map((t) => t.toFixed(0)).join(", ")} ms`);
    const o = stats(ours);
    const j = stats(jq);
    console.log(`Format code › Format JSON or XML, command to the document updated: ${fmt(o)}`);
    console.log(`  jq . file > /dev/null, whole process: ${fmt(j)}; ratio of medians ${ratio(o.median, j.median)}`);
    verdict("Format code › Format JSON or XML on 5 MiB", o.median <= 1000, "<= 1 s by the median", `median ${o.median.toFixed(0)} ms`);

    const whitespace = await page.withFrame(editor, `async (frame) => !!frame.pageCommands().find("Format JSON")`);
    if (whitespace) {
      const times = [];
      for (let i = 0; i < runs; i++) times.push((await command("Format JSON", null)).ms);
      const w = stats(times);
      console.log(`Advanced › JSON › Format JSON on the same document: ${fmt(w)}; ratio to jq ${ratio(w.median, j.median)}`);
    } else console.log("Advanced › JSON › Format JSON is not in this build.");
  } finally {
    await editor.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

await main();
