// File › Print of a 10,000-line document with line numbers, from the command
// to the PDF file closed, against printing the same text as one bare <pre>
// through the same print operation; alternated in one run, each PDF checked.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { stats } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

const lines = Array.from({ length: 10_000 }, (_, i) => `line ${i + 1}: the quick brown fox jumps over the lazy dog ${(i * 7919) % 10007}`);
const runs = 3;

function printedText(pdf) {
  const run = spawnSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8", maxBuffer: 64 << 20 });
  if (run.status !== 0) throw new Error(run.stderr);
  rmSync(pdf);
  return run.stdout;
}

async function main() {
  const scratch = mkdtempSync(join(tmpdir(), "bq-bench-print-"));
  const pdf = join(scratch, "out.pdf");
  const editor = await startEditor({ env: { BRIGHTQUILL_PRINT_TO: pdf } });
  try {
    await page.pageReady(editor);
    await page.withFrame(editor, `(frame) => frame.settings().setJson("print-settings", { lineNumbers: true })`);
    await page.openFiles(editor, scratch, { "ten-thousand.txt": lines.join("\n") });
    const ours = [];
    const bare = [];
    for (let i = 0; i < runs; i++) {
      ours.push(
        await page.withFrame(editor, `async (frame) => {
          const start = performance.now();
          await frame.pageCommands().find("Print…").action();
          return performance.now() - start;
        }`),
      );
      const text = printedText(pdf);
      if (!text.includes(`10000 ${lines[9999]}`)) throw new Error("the numbered print lacks the last line");
      bare.push(
        await page.withFrame(editor, `async (frame, text) => {
          // The one element the print style sheet shows.
          const pre = document.createElement("pre");
          pre.id = "print-section";
          pre.textContent = text;
          const start = performance.now();
          document.body.append(pre);
          await window.__BRIGHTQUILL__.invoke("print.page", {});
          const took = performance.now() - start;
          pre.remove();
          return took;
        }`, lines.join("\n")),
      );
      if (!printedText(pdf).includes(lines[9999])) throw new Error("the bare print lacks the last line");
    }
    const a = stats(ours);
    const b = stats(bare);
    console.log(`print 10,000 numbered lines to PDF, command to file closed: min ${a.min.toFixed(0)} ms, median ${a.median.toFixed(0)} ms`);
    console.log(`bare <pre> through the same operation: min ${b.min.toFixed(0)} ms, median ${b.median.toFixed(0)} ms`);
    console.log(`ratio (median): ${(a.median / b.median).toFixed(2)}×`);
    verdict("print 10,000 numbered lines to PDF", a.median <= 3000, "<= 3 s by the median", `median ${a.median.toFixed(0)} ms`);
  } finally {
    await editor.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

await main();
