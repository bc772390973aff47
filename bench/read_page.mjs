// A 64 KiB read_page from the page: median and p95 of 200 calls, timed in the page
// around the call and its wrapping as a byte array. With BQ_BASELINE_BINARY (an
// editor built from an earlier commit) both editors run side by side and take
// turns in batches of ten, on the same warm file, and their bytes are compared.
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { binary, startEditor } from "../e2e/harness.mjs";

const page = 65536;
const rounds = 20;
const perBatch = 10;

const dir = mkdtempSync(join(tmpdir(), "bq-read-page-"));
const path = join(dir, "data.bin");
const content = randomBytes(64 * page);
writeFileSync(path, content);

// Times `count` reads from `first` on; answers the times and the SHA-256 of the last page read.
const batchScript = `
  const [path, first, count, pageSize, pages, done] = arguments;
  (async () => {
    const shell = window.__BRIGHTQUILL__;
    const times = [];
    let bytes;
    const start = performance.now();
    for (let i = 0; i < count; i++) {
      const offset = ((first + i) % pages) * pageSize;
      const t = performance.now();
      const value = await shell.invoke("read_page", { path, offset, length: pageSize });
      bytes = value instanceof ArrayBuffer ? new Uint8Array(value) : Uint8Array.from(value);
      times.push(performance.now() - t);
    }
    const total = performance.now() - start;
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    done({ times, total, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") });
  })().catch((error) => done({ error: String(error) }));`;

const sides = [{ name: "this build (raw body)", program: binary }];
if (process.env.BQ_BASELINE_BINARY) {
  sides.unshift({ name: "baseline (JSON numbers)", program: process.env.BQ_BASELINE_BINARY });
}

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

try {
  for (const side of sides) {
    side.editor = await startEditor({ program: side.program });
    side.times = [];
  }
  const pages = content.length / page;
  const run = async (side, first, count) => {
    const result = await side.editor.executeAsync(batchScript, path, first, count, page, pages);
    if (result.error) throw new Error(`${side.name}: ${result.error}`);
    const last = ((first + count - 1) % pages) * page;
    const expected = createHash("sha256").update(content.subarray(last, last + page)).digest("hex");
    if (result.sha256 !== expected) throw new Error(`${side.name}: wrong bytes at ${last}`);
    side.total += result.total;
    return result.times;
  };
  for (const side of sides) await run(side, 0, 20);
  for (const side of sides) side.total = 0;
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 === 0 ? sides : [...sides].reverse();
    for (const side of order) side.times.push(...(await run(side, round * perBatch, perBatch)));
  }
  // The page's clock ticks in whole milliseconds; the mean comes from the batches' totals.
  console.log(`read_page of 64 KiB, ${rounds * perBatch} calls each, load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  for (const side of sides) {
    const t = side.times;
    console.log(
      `  ${side.name}: min ${quantile(t, 0).toFixed(2)} ms, median ${quantile(t, 0.5).toFixed(2)} ms, ` +
        `p95 ${quantile(t, 0.95).toFixed(2)} ms, mean ${(side.total / t.length).toFixed(2)} ms`,
    );
  }
} finally {
  for (const side of sides) await side.editor?.stop();
  rmSync(dir, { recursive: true, force: true });
}
