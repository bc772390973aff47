// Justify paragraph over a 1 MiB selection of generated English paragraphs,
// right margin 80, command to the second frame, alternated with the whole
// process `fmt -w 80` of the same text. fmt fills rather than justifies, so
// the check is that both keep every paragraph's words in order within 80
// columns (and that ours fills every line but a paragraph's last to 80).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { englishWords, fmt, processTime, seeded, stats } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

const words = [...englishWords, "nevertheless", "understanding", "extraordinary", "responsibilities"];

/** Paragraphs of 3 to 12 ragged lines, a blank line between them, about `bytes` long. */
function paragraphs(bytes) {
  const random = seeded(20261226);
  let text = "";
  while (text.length < bytes) {
    const lines = 3 + Math.floor(random() * 10);
    for (let l = 0; l < lines; l++) {
      const count = 4 + Math.floor(random() * 12);
      const line = [];
      for (let w = 0; w < count; w++) line.push(words[Math.floor(random() * words.length)]);
      text += line.join(" ") + "\n";
    }
    text += "\n";
  }
  return text;
}

/** Each paragraph's words, paragraphs split at blank lines. */
const paragraphWords = (text) =>
  text.split(/\n[ \t]*\n/).map((p) => p.split(/\s+/).filter(Boolean).join(" ")).filter(Boolean);

function check(name, input, output, justified) {
  const want = paragraphWords(input);
  const got = paragraphWords(output);
  if (want.length !== got.length || want.some((p, i) => p !== got[i])) throw new Error(`${name} changed the words`);
  const lines = output.split("\n");
  if (lines.some((l) => l.length > 80)) throw new Error(`${name} left a line over 80 columns`);
  if (justified) {
    for (let i = 0; i + 1 < lines.length; i++) {
      if (lines[i] !== "" && lines[i + 1] !== "" && lines[i].includes(" ") && lines[i].length !== 80) {
        throw new Error(`line ${i + 1} is not justified to 80: ${JSON.stringify(lines[i])}`);
      }
    }
  }
}

const runs = 5;
const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : "n/a");

async function main() {
  const scratch = mkdtempSync(join(tmpdir(), "bq-bench-paragraph-"));
  const text = paragraphs(1024 * 1024);
  const file = join(scratch, "paragraphs.txt");
  writeFileSync(file, text);
  const editor = await startEditor();
  try {
    await page.pageReady(editor);
    await editor.execute(`
      window.__bqView = () => document.querySelector("#surface .cm-content").cmTile.root.view;
      window.__bqFrames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now()))));
      localStorage.setItem("brightquill-paragraph-format", JSON.stringify({ alignment: "left", rightMargin: 80 }));`);
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", file);
    await waitFor(async () => (await editor.execute("return window.__bqView().state.doc.length;")) === text.length, "the document");
    console.log(`${text.length} characters in ${paragraphWords(text).length} paragraphs (the machine is shared with other builds: figures are from a loaded machine)`);

    const justify = (keep) =>
      page.withFrame(
        editor,
        `async (frame, keep) => {
           const view = window.__bqView();
           await frame.tabs.goTo(0, undefined, view.state.doc.length);
           const before = view.state.doc;
           const t0 = performance.now();
           await frame.pageCommands().find("Justify paragraph").action();
           const t1 = await window.__bqFrames();
           if (view.state.doc === before) throw new Error("Justify paragraph changed nothing");
           const out = keep ? view.state.doc.toString() : null;
           await frame.pageCommands().find("Undo").action();
           if (view.state.doc.toString() !== before.toString()) throw new Error("undo did not restore the text");
           return { ms: t1 - t0, out };
         }`,
        keep,
      );

    const first = await justify(true);
    check("Justify paragraph", text, first.out, true);
    const peer = processTime(`fmt -w 80 '${file}'`);
    check("fmt -w 80", text, peer.out, false);

    const ours = [];
    const theirs = [];
    for (let i = 0; i < runs; i++) {
      ours.push((await justify(false)).ms);
      theirs.push(processTime(`fmt -w 80 '${file}' > /dev/null`).ms);
    }
    const o = stats(ours);
    const t = stats(theirs);
    console.log(`Justify paragraph at 80, 1 MiB selection, command to second frame: ${fmt(o)}`);
    console.log(`  fmt -w 80, whole process: ${fmt(t)}; ratio of medians ${ratio(o.median, t.median)}, of minimums ${ratio(o.min, t.min)}`);
    verdict("Justify paragraph at 80 on a 1 MiB selection", o.median <= 200, "<= 200 ms by the median", `median ${o.median.toFixed(0)} ms`);
  } finally {
    await editor.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

await main();
