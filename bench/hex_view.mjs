// Time to show a page of the hex view: from the key press (or the Go to offset
// submit) to the first animation frame whose page starts at the new offset,
// timed in the page. Page Down presses that stay on the page are reported
// apart. The file is a sparse 4 GiB file with a few bytes written per page,
// so every page's rows are checked against what was written.
import { closeSync, ftruncateSync, mkdtempSync, openSync, rmSync, writeSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import { pageReady, withFrame } from "../e2e/page.mjs";

const pages = 200;
const pageSize = 4096;
const size = 4 * 1024 ** 3;

const dir = mkdtempSync(join(tmpdir(), "bq-hex-view-"));
const path = join(dir, "sparse.bin");
const fd = openSync(path, "w");
ftruncateSync(fd, size);
// A marker at the start of every page that Go to offset visits, and at the first pages.
const visited = Array.from({ length: pages }, (_, i) => Math.floor(((i * 2654435761) % (size / pageSize))) * pageSize);
const marker = (offset) => Buffer.from((offset / pageSize).toString(16).padStart(8, "0").slice(-8), "latin1");
for (const offset of [...visited, ...Array.from({ length: pages + 2 }, (_, i) => i * pageSize)]) writeSync(fd, marker(offset), 0, 8, offset);
writeSync(fd, Buffer.from([0]), 0, 1, 8);
closeSync(fd);

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const summary = (xs) =>
  `min ${quantile(xs, 0).toFixed(1)} ms, median ${quantile(xs, 0.5).toFixed(1)} ms, p95 ${quantile(xs, 0.95).toFixed(1)} ms, max ${quantile(xs, 1).toFixed(1)} ms`;

// Runs in the page: one step (a key or a submit), then tasks until the rows of the page at `start` are in the
// document ("rows ready"), then the next animation frame ("shown").
const measure = `
  const [kind, pageSize, targets, done] = arguments;
  (async () => {
    const data = () => document.querySelector("#surface .hex-data");
    const box = () => document.querySelector('.hex-controls input[aria-label="Hex offset"]');
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
    const cursor = () => parseInt(box().value.slice(2), 16);
    const shown = (start) => {
      const row = data()?.querySelector(".hex-row");
      return row && row.textContent.startsWith(start.toString(16).toUpperCase().padStart(8, "0") + "   ");
    };
    const changed = [];
    const built = [];
    const same = [];
    const wrong = [];
    let presses = 0;
    for (let i = 0; changed.length < targets.length && presses < 20000; i++) {
      const before = cursor() - (cursor() % pageSize);
      let start;
      const t0 = performance.now();
      if (kind === "page-down") {
        presses++;
        data().dispatchEvent(new KeyboardEvent("keydown", { key: "PageDown", bubbles: true, cancelable: true }));
        const now = cursor();
        start = now - (now % pageSize);
      } else {
        start = targets[i];
        box().value = "0x" + start.toString(16);
        box().form.requestSubmit();
      }
      for (let n = 0; !shown(start) && n < 20000; n++) await new Promise((r) => setTimeout(r, 0));
      if (!shown(start)) throw new Error("page " + start + " not shown");
      const ready = performance.now();
      const t1 = await frame();
      const expected = [...(start / pageSize).toString(16).padStart(8, "0").slice(-8)]
        .map((c) => c.charCodeAt(0).toString(16).toUpperCase()).join(" ");
      if (!data().querySelector(".hex-row").textContent.includes(expected)) wrong.push(start);
      const turned = start !== before || kind !== "page-down";
      (turned ? changed : same).push(t1 - t0);
      if (turned) built.push(ready - t0);
      data().focus();
    }
    return { changed, built, same, wrong, presses };
  })().then(done, (e) => done({ error: String(e) }));`;

let editor;
try {
  editor = await startEditor();
  await pageReady(editor);
  await editor.webdriver("POST", "/timeouts", { script: 900000 });
  await withFrame(editor, "(frame, path) => frame.tabs.openPath(path).then(() => null)", path);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .hex-data .hex-row, #surface .large-text-placeholder");`), "the tab");
  if (await editor.execute(`return !!document.querySelector("#surface .large-text-placeholder");`)) {
    await withFrame(editor, `(frame) => { frame.settings().setText("ctrl-h-explained", "true"); }`);
    await editor.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "h", code: "KeyH", ctrlKey: true, bubbles: true, cancelable: true }));`);
  }
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .hex-data .hex-row");`), "the hex view");
  await editor.execute(`document.querySelector("#surface .hex-data").focus();`);
  const rows = await editor.execute(`const d = document.querySelector("#surface .hex-data"); const r = d.querySelector(".hex-row");
    return Math.floor(d.clientHeight / r.getBoundingClientRect().height);`);
  const pageDown = await editor.executeAsync(measure, "page-down", pageSize, Array.from({ length: pages }, (_, i) => i));
  if (pageDown.error) throw new Error(pageDown.error);
  const goTo = await editor.executeAsync(measure, "go-to", pageSize, visited);
  if (goTo.error) throw new Error(goTo.error);
  console.log(`hex view, 4 GiB sparse file, ${rows} rows in view, load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  console.log(`  Page Down to a new page (${pageDown.changed.length} pages, ${pageDown.presses} presses), shown: ${summary(pageDown.changed)}`);
  console.log(`    rows ready: ${summary(pageDown.built)}`);
  console.log(`  Page Down within a page (${pageDown.same.length}), shown: ${summary(pageDown.same)}`);
  console.log(`  Go to offset (${goTo.changed.length} pages), shown: ${summary(goTo.changed)}`);
  console.log(`    rows ready: ${summary(goTo.built)}`);
  const wrong = [...pageDown.wrong, ...goTo.wrong];
  if (wrong.length > 0) throw new Error(`pages shown without their marker: ${wrong.slice(0, 5).join(", ")}`);
  const p95 = Math.max(quantile(pageDown.changed, 0.95), quantile(goTo.changed, 0.95));
  console.log(`  worst p95 ${p95.toFixed(1)} ms (target 50 ms)`);
} finally {
  await editor?.stop();
  rmSync(dir, { recursive: true, force: true });
}
