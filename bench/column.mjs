// Column mode in the real window:
// - typing one character into a 10,000-line × 8-column rectangle, from the
//   input handlers to the next frame, against the same character typed by
//   CodeMirror itself at 10,000 carets (no rectangle) in the same document,
//   interleaved: 50 rectangle runs, one caret run after every tenth;
// - "Sum selection…" over 100,000 decimals with up to 6 fraction digits,
//   command to the total shown, against `awk '{s+=$1} END {print s}'` over
//   the same column as a whole process (awk sums in doubles; ours is exact).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { fmt, processTime, stats } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : "n/a");

const helpers = `
  window.__bqView = () => document.querySelector("#surface .cm-content").cmTile.root.view;
  window.__bqFrames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now()))));
`;

async function main() {
  const scratch = mkdtempSync(join(tmpdir(), "bq-bench-column-"));
  const lines = Array.from({ length: 10_000 }, (_, i) => `${String(i).padStart(6, "0")} ${"abcdefghij".repeat(4)}`);
  const blockFile = join(scratch, "block.txt");
  writeFileSync(blockFile, lines.join("\n") + "\n");
  let seed = 7;
  const random = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  const numbers = Array.from({ length: 100_000 }, () => (random() * 2000 - 1000).toFixed(Math.floor(random() * 7)));
  const numbersFile = join(scratch, "numbers.txt");
  writeFileSync(numbersFile, numbers.join("\n") + "\n");

  const editor = await startEditor({});
  try {
    await page.pageReady(editor);
    await editor.execute(helpers);
    console.log("(the machine is shared with other builds: figures are from a loaded machine)");
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", blockFile);
    await waitFor(() => editor.execute("return window.__bqView().state.doc.lines === 10001;"), "the 10,000-line file");

    // Both paths start where a key press ends: the view's input handlers, then CodeMirror's own insertion.
    const typeOnce = (rectangle) =>
      page.withFrame(
        editor,
        `async (frame, rectangle) => {
           const view = window.__bqView();
           if (rectangle) view.dispatch(frame.selectRectangle(view.state, { anchorLine: 1, anchorColumn: 10, line: 10000, column: 18 }));
           else {
             const ranges = [];
             for (let n = 1; n <= 10000; n++) ranges.push(frame.EditorState.create().selection.constructor.cursor(view.state.doc.line(n).from + 10));
             view.dispatch({ selection: frame.EditorState.create().selection.constructor.create(ranges) });
           }
           await window.__bqFrames();
           const before = view.state.doc;
           const t0 = performance.now();
           const handled = view.state.facet(frame.EditorView.inputHandler).some((h) => h(view, view.state.selection.main.from, view.state.selection.main.to, "x", () => view.state.replaceSelection("x")));
           if (!handled) view.dispatch(view.state.replaceSelection("x"), { userEvent: "input.type" });
           const t1 = await window.__bqFrames();
           if (view.state.doc === before) throw new Error("typing changed nothing");
           if (rectangle !== handled) throw new Error("the wrong path typed");
           return t1 - t0;
         }`,
        rectangle,
      );
    const block = [];
    const carets = [];
    // BQ_ONLY=sum skips the typing runs.
    if (process.env.BQ_ONLY !== "sum") {
    // CodeMirror maps every caret through the others' changes (quadratic in the carets): at 10,000
    // carets one keystroke takes seconds, so it runs after every tenth rectangle run.
    const typingRuns = Number(process.env.BQ_RUNS ?? 50);
    for (let i = 0; i < typingRuns; i++) {
      block.push(await typeOnce(true));
      if (i % 10 === 0) carets.push(await typeOnce(false));
    }
    const b = stats(block);
    const c = stats(carets);
    console.log(`Typing into a 10,000 × 8 rectangle, handlers to the next frame: ${fmt(b)}`);
    console.log(`  CodeMirror's typing at 10,000 carets: ${fmt(c)}; ratio of medians ${ratio(b.median, c.median)}`);
    verdict("Typing one character into a 10,000-row rectangle", b.median <= 50, "median <= 50 ms", `median ${b.median.toFixed(1)} ms`);
    }

    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", numbersFile);
    await waitFor(() => editor.execute("return window.__bqView().state.doc.lines === 100001;"), "the 100,000 numbers");
    const sumOnce = () =>
      page.withFrame(
        editor,
        `async (frame) => {
           const view = window.__bqView();
           const Selection = view.state.selection.constructor;
           const ranges = [];
           for (let n = 1; n <= 100000; n++) { const line = view.state.doc.line(n); ranges.push(Selection.range(line.from, line.to)); }
           view.dispatch({ selection: Selection.create(ranges) });
           const t0 = performance.now();
           void frame.pageCommands().find("Sum columns").action();
           const total = [...document.querySelectorAll("dialog[open] input")].find((i) => i.readOnly).value;
           const t1 = performance.now();
           [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Close").click();
           return [t1 - t0, total];
         }`,
      );
    const ours = [];
    const awk = [];
    let totals;
    for (let i = 0; i < 7; i++) {
      const [ms, total] = await sumOnce();
      ours.push(ms);
      const a = processTime(`awk '{s+=$1} END {printf "%.6f", s}' '${numbersFile}'`);
      awk.push(a.ms);
      totals = [total, a.out];
    }
    if (Math.abs(Number(totals[0]) - Number(totals[1])) > 1e-3) throw new Error(`totals differ: ${totals[0]} and ${totals[1]}`);
    const o = stats(ours);
    const w = stats(awk);
    console.log(`Sum selection… over 100,000 decimals (total ${totals[0]}): ${fmt(o)}`);
    console.log(`  awk '{s+=$1}', whole process (total ${totals[1]}): ${fmt(w)}; ratio of medians ${ratio(o.median, w.median)}`);
    verdict("Sum selection… over 100,000 decimals", o.median <= 200, "<= 200 ms by the median", `median ${o.median.toFixed(1)} ms`);
  } finally {
    await editor.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

await main();
