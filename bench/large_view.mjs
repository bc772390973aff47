// Go to offset in the large-text view: from the click until the page's text is
// in the text area and painted (the next animation frame), for 200 random
// offsets of a generated 128 MiB CR LF file whose line index is built first.
import { closeSync, mkdtempSync, openSync, rmSync, writeSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor } from "../e2e/harness.mjs";
import { pageReady, withFrame } from "../e2e/page.mjs";

const size = 128 * 1024 * 1024;
const rounds = 200;

const dir = mkdtempSync(join(tmpdir(), "bq-large-view-"));
const path = join(dir, "large.txt");
{
  const fd = openSync(path, "w");
  let chunk = "";
  for (let n = 0; chunk.length < 1 << 20; n++) chunk += `line ${n} of the benchmark text, lorem ipsum dolor sit amet\r\n`;
  const bytes = Buffer.from(chunk);
  for (let written = 0; written < size; written += bytes.length) writeSync(fd, bytes);
  closeSync(fd);
}

// Runs the rounds in the page: answers the times in milliseconds, or an error.
const script = `
  const [offsets, done] = arguments;
  (async () => {
    const view = document.querySelector("section.large-text");
    const area = view.querySelector(".large-text-area");
    const box = view.querySelector(".large-offset");
    const go = [...view.querySelectorAll("button")].find((b) => b.textContent === "Go to offset");
    const shown = () => new Promise((resolve) => {
      const check = () => (area.getAttribute("aria-busy") === "true" ? requestAnimationFrame(check) : requestAnimationFrame(() => resolve()));
      check();
    });
    const times = [];
    for (const offset of offsets) {
      box.value = offset.toString(16);
      const before = area.value;
      const t = performance.now();
      go.click();
      await shown();
      times.push(performance.now() - t);
      if (area.value === before && offset !== 0) throw new Error("the page at " + offset + " did not change");
    }
    done({ times });
  })().catch((error) => done({ error: String(error) }));`;

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

let editor;
try {
  editor = await startEditor();
  await pageReady(editor);
  await withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", path);
  // Build the line index: go to the last line and wait for its line numbers.
  await editor.executeAsync(
    `const done = arguments[arguments.length - 1];
     const view = document.querySelector("section.large-text");
     const wait = () => (view.querySelector(".large-text-gutter").textContent ? done() : setTimeout(wait, 50));
     view.querySelector(".large-line").value = "999999999";
     [...view.querySelectorAll("button")].find((b) => b.textContent === "Go to line").click();
     setTimeout(wait, 50);`,
  );
  const offsets = Array.from({ length: rounds + 20 }, () => Math.floor(Math.random() * size));
  const warm = await editor.executeAsync(script, offsets.slice(0, 20));
  if (warm.error) throw new Error(warm.error);
  const result = await editor.executeAsync(script, offsets.slice(20));
  if (result.error) throw new Error(result.error);
  const t = result.times;
  console.log(`large-text view, Go to offset until the text shows, ${rounds} random offsets of a 128 MiB file, load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  console.log(`  min ${quantile(t, 0).toFixed(1)} ms, median ${quantile(t, 0.5).toFixed(1)} ms, p95 ${quantile(t, 0.95).toFixed(1)} ms, max ${quantile(t, 1).toFixed(1)} ms (target p95 ≤ 50 ms)`);
} finally {
  await editor?.stop();
  rmSync(dir, { recursive: true, force: true });
}
