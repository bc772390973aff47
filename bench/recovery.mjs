// Recovery and workspace in the real window, under Xvfb:
// 1. restore of 50 tabs holding 16 MiB of unsaved text, load event to the
//    restored window taking input, against the same 50 as plain file records;
// 2. keystroke-to-frame latency while typing in a 16 MiB unsaved document
//    with checkpoints running, against the same typing with recovery off
//    (p95 of each run; the target is at most 1.15 times);
// 3. Explorer on a 10,000-entry folder, folder answer to rows painted, against
//    the bare list_dir round trip.
// Each pair alternates in one run; min and median are reported.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os, { tmpdir } from "node:os";
import { join } from "node:path";
import { descendants, makeProfile, startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { stats, typedLatencies } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

const runs = Number(process.env.BQ_BENCH_RUNS ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;
const report = (name, xs) => console.log(`${name}: min ${ms(Math.min(...xs))}, median ${ms(median(xs))} (${xs.length} runs)`);

/** Writes a recovery workspace of the files straight into the main window's database. */
async function storeWorkspace(editor, records, drafts) {
  await editor.executeAsync(
    `const [records, drafts, done] = arguments;
     const open = indexedDB.open("brightquill-recovery", 1);
     open.onupgradeneeded = () => { open.result.createObjectStore("workspace"); open.result.createObjectStore("drafts"); };
     open.onsuccess = () => {
       const db = open.result;
       const tx = db.transaction(["workspace", "drafts"], "readwrite", { durability: "strict" });
       tx.objectStore("drafts").clear();
       for (const [id, draft] of drafts) tx.objectStore("drafts").put(draft, id);
       tx.objectStore("workspace").put({ tabs: records, active: records[0].id, mode: "single", theme: "system" }, "current");
       tx.oncomplete = () => { db.close(); done(true); };
     };`,
    records,
    drafts,
  );
}

async function restoreTime(home) {
  const editor = await startEditor({ home });
  try {
    await page.pageReady(editor);
    return await waitFor(
      () =>
        editor.execute(`const mark = performance.getEntriesByName("brightquill-restored")[0];
          const nav = performance.getEntriesByType("navigation")[0];
          const editable = document.querySelector("#surface .cm-content")?.getAttribute("contenteditable") === "true";
          return mark && editable && nav.loadEventEnd > 0 ? { ms: mark.startTime - nav.loadEventEnd, tabs: document.querySelectorAll("#tabs .tab").length } : null;`),
      "the restore",
      60000,
    );
  } finally {
    // Ending by kill keeps the stored workspace as it was for the next run.
    const pid = editor.editorPid();
    if (pid) process.kill(pid, "SIGKILL");
    await editor.stop({ keepProfile: true });
  }
}

async function restoreBench() {
  const folder = mkdtempSync(join(tmpdir(), "bq-bench-restore-"));
  const count = 50;
  const size = Math.floor((16 * 1024 * 1024) / count);
  const paths = [];
  for (let i = 0; i < count; i++) {
    const path = join(folder, `file${i}.txt`);
    const line = `line of file ${i} `.padEnd(79, "x") + "\n";
    writeFileSync(path, line.repeat(Math.ceil(size / 2 / line.length)));
    paths.push(path);
  }
  const homes = { drafts: makeProfile(), plain: makeProfile() };
  const setup = await startEditor({ home: homes.drafts });
  let records;
  let drafts;
  try {
    await page.pageReady(setup);
    records = [];
    drafts = [];
    for (const [i, path] of paths.entries()) {
      const opened = await setup.invoke("open_file", { path });
      const clean = opened.text;
      const edited = clean + "edited ".repeat(Math.ceil((size - clean.length) / 7));
      records.push({
        id: i + 1, path, name: `file${i}.txt`, stamp: opened.stamp, contentHash: opened.contentHash, size: opened.size,
        cursor: 0, hex: false, hexCursor: 0, encoding: "utf8", cleanEncoding: "utf8", eol: "\n", cleanEol: "\n",
        mixedEol: false, readOnly: false, draft: true,
      });
      drafts.push([i + 1, { text: edited, clean }]);
    }
    await storeWorkspace(setup, records, drafts);
  } finally {
    const pid = setup.editorPid();
    if (pid) process.kill(pid, "SIGKILL");
    await setup.stop({ keepProfile: true });
  }
  const plainSetup = await startEditor({ home: homes.plain });
  try {
    await page.pageReady(plainSetup);
    await storeWorkspace(plainSetup, records.map((r) => ({ ...r, draft: false })), []);
  } finally {
    const pid = plainSetup.editorPid();
    if (pid) process.kill(pid, "SIGKILL");
    await plainSetup.stop({ keepProfile: true });
  }
  const unsaved = drafts.reduce((n, [, d]) => n + d.text.length, 0);
  const times = { drafts: [], plain: [] };
  for (let run = 0; run < runs; run++) {
    for (const kind of ["drafts", "plain"]) {
      const result = await restoreTime(homes[kind]);
      if (result.tabs !== count) throw new Error(`${kind}: ${result.tabs} tabs restored`);
      times[kind].push(result.ms);
    }
  }
  console.log(`Restore of ${count} tabs (${(unsaved / 1048576).toFixed(1)} MiB of unsaved text), load event to the window taking input:`);
  report("  with drafts", times.drafts);
  report("  as plain file records", times.plain);
  console.log(`  ratio of medians: ${(median(times.drafts) / median(times.plain)).toFixed(2)}`);
  verdict(`restore of ${count} tabs holding 16 MiB of unsaved text, load event to the window taking input`, median(times.drafts) <= 1000,
    "<= 1 s by the median", `median ${ms(median(times.drafts))}`);
  for (const home of Object.values(homes)) rmSync(home, { recursive: true, force: true });
  rmSync(folder, { recursive: true, force: true });
}

/** Turns recovery checkpoints on or off, and waits until no checkpoint is due or being written. */
async function setRecovery(editor, on) {
  await page.withFrame(editor, "(frame, on) => { frame.recoverySchedule.enabled = on; }", on);
  if (on) return;
  // A checkpoint scheduled before is written within a second; wait for it to end.
  await new Promise((r) => setTimeout(r, 1500));
  await waitFor(() => page.withFrame(editor, "(frame) => !frame.recoverySchedule.busy"), "the last checkpoint", 60000);
}

const load = () => os.loadavg().map((x) => x.toFixed(2)).join(", ");

/** Bytes the editor and its web view processes have written to disk so far. */
function diskWrites(editor) {
  const pid = editor.editorPid();
  return [pid, ...descendants(pid)].reduce((sum, p) => {
    try {
      return sum + Number(/^write_bytes: (\d+)$/m.exec(readFileSync(`/proc/${p}/io`, "utf8"))[1]);
    } catch {
      return sum;
    }
  }, 0);
}
const typingTarget = 1.15;
const keysPerRun = 100;

/** The per-run p95 of both kinds, min and median, their ratio and the verdicts. */
function typingVerdict(title, p95s, row) {
  console.log(title);
  for (const kind of ["on", "off"]) {
    const s = stats(p95s[kind]);
    console.log(`  recovery ${kind}: p95 of each run: min ${s.min.toFixed(1)} ms, median ${s.median.toFixed(1)} ms (${s.runs} runs: ${p95s[kind].map((x) => x.toFixed(0)).join(", ")})`);
  }
  const on = stats(p95s.on);
  const off = stats(p95s.off);
  const byMedian = on.median / off.median;
  console.log(`  ratio on/off: of the medians ${byMedian.toFixed(2)}, of the minimums ${(on.min / off.min).toFixed(2)}`);
  row = `typing in an unsaved 16 MiB document with checkpoints running, ${row}, keydown to the next frame`;
  verdict(row, on.median <= 30, "p95 <= 30 ms (the median of the runs' p95)", `p95 ${on.median.toFixed(1)} ms`);
  verdict(row, byMedian <= typingTarget, `p95 <= ${typingTarget}× recovery off (the median of the runs' p95)`, `p95 ${byMedian.toFixed(2)}×`);
}

/**
 * Typing in a 16 MiB unsaved document, recovery checkpoints on against off,
 * alternated run by run: once the document's first checkpoint is stored
 * (every later one holds only the pieces around the typing), and from the
 * document's first edit on, so the run holds the checkpoint that stores the
 * whole clean text and draft.
 */
async function typingBench() {
  const folder = mkdtempSync(join(tmpdir(), "bq-bench-typing-"));
  const line = "a fairly ordinary line of text in a large document, with words and numbers 12345\n";
  const text = line.repeat(Math.floor((16 * 1024 * 1024) / line.length));
  const editor = await startEditor();
  try {
    await page.pageReady(editor);
    console.log(`Typing ${keysPerRun} keys a run (real key events) in an unsaved 16 MiB document, keydown to the next frame (load average ${load()}):`);
    const open = async (name) => {
      const path = join(folder, name);
      writeFileSync(path, text);
      await page.withFrame(editor, "(frame, path) => frame.tabs.openPath(path).then(() => null)", path);
      await page.click(editor, "#surface .cm-content");
      await page.press(editor, "x");
      // The first moments after a long document opens are slow with or without recovery.
      await new Promise((r) => setTimeout(r, 3000));
    };
    const closeActive = () =>
      page.withFrame(editor, "async (frame) => { const tab = frame.tabs.tabQueries.active(); tab.clean = tab.state.doc; await frame.tabs.closeActive(tab); }");

    // Once stored: the same document throughout.
    await setRecovery(editor, true);
    await open("steady.txt");
    await typedLatencies(editor, 30);
    await setRecovery(editor, false);
    await page.withFrame(editor, `(frame) => {
      const schedule = frame.recoverySchedule;
      const write = schedule.write;
      window.__bqCheckpoints = 0;
      schedule.write = () => write().finally(() => window.__bqCheckpoints++);
    }`);
    const writtenBefore = diskWrites(editor);
    const steady = { on: [], off: [] };
    for (let run = 0; run < runs; run++) {
      for (const kind of ["on", "off"]) {
        await setRecovery(editor, kind === "on");
        steady[kind].push(stats(await typedLatencies(editor, keysPerRun)).p95);
      }
    }
    await setRecovery(editor, false);
    const checkpoints = await editor.execute("return window.__bqCheckpoints;");
    const written = diskWrites(editor) - writtenBefore;
    await closeActive();
    typingVerdict(`Once the document is stored, recovery on and off alternated:`, steady, "the document stored");
    console.log(`  written to disk by the editor's processes meanwhile: ${(written / 1048576).toFixed(1)} MiB for ${checkpoints} checkpoints, ${checkpoints ? (written / checkpoints / 1024).toFixed(0) : "-"} KiB a checkpoint`);

    // From the first edit: a new document each run.
    const first = { on: [], off: [] };
    for (let run = 0; run < runs; run++) {
      for (const kind of ["on", "off"]) {
        await setRecovery(editor, false);
        await open(`first-${run}-${kind}.txt`);
        await setRecovery(editor, kind === "on");
        first[kind].push(stats(await typedLatencies(editor, keysPerRun)).p95);
        await setRecovery(editor, false);
        await closeActive();
      }
    }
    typingVerdict(`From the document's first checkpoint (its whole text stored while typing), recovery on and off alternated:`, first, "from its first checkpoint");
  } finally {
    await editor.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

async function explorerBench() {
  const folder = mkdtempSync(join(tmpdir(), "bq-bench-tree-"));
  for (let i = 0; i < 1000; i++) mkdirSync(join(folder, `dir${String(i).padStart(4, "0")}`));
  for (let i = 0; i < 9000; i++) writeFileSync(join(folder, `file${String(i).padStart(5, "0")}.txt`), "");
  const editor = await startEditor();
  try {
    await page.pageReady(editor);
    const times = { tree: [], listDir: [] };
    for (let run = 0; run < Math.max(runs, 10); run++) {
      times.tree.push(
        await page.withFrame(
          editor,
          `async (frame, folder) => {
            await frame.workspace.closeWorkspace();
            const start = performance.now();
            await frame.workspace.openFolderAsWorkspace(folder);
            await new Promise((r) => requestAnimationFrame(() => r()));
            if (document.querySelectorAll("#tree [role=treeitem]").length === 0) throw new Error("no rows");
            return performance.now() - start;
          }`,
          folder,
        ),
      );
      times.listDir.push(
        await editor.executeAsync(
          `const [folder, done] = arguments;
           const start = performance.now();
           window.__BRIGHTQUILL__.invoke("list_dir", { path: folder }).then((l) => done(l.length === 10000 ? performance.now() - start : -1));`,
          folder,
        ),
      );
    }
    const drawn = await editor.execute(`return document.querySelectorAll("#tree [role=treeitem]").length;`);
    console.log(`Explorer on a 10,000-entry folder (${drawn} rows in the DOM), folder answer to rows painted:`);
    report("  Explorer", times.tree);
    report("  bare list_dir round trip", times.listDir);
    console.log(`  ratio of medians: ${(median(times.tree) / median(times.listDir)).toFixed(2)}`);
    const row = "Explorer on a 10,000-entry folder, folder answer to rows painted";
    verdict(row, median(times.tree) <= 200, "<= 200 ms by the median", `median ${ms(median(times.tree))}`);
    verdict(row, median(times.tree) <= 2 * median(times.listDir), "<= 2× the bare list_dir round trip by the median",
      `median ${(median(times.tree) / median(times.listDir)).toFixed(2)}×`);
  } finally {
    await editor.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

console.log("Note: the machine is shared with other builds while this runs; the figures are from a loaded machine.");
// BQ_BENCH_ONLY=restore|typing|explorer runs one part.
const parts = { restore: restoreBench, typing: typingBench, explorer: explorerBench };
for (const [name, run] of Object.entries(parts)) if (!process.env.BQ_BENCH_ONLY || process.env.BQ_BENCH_ONLY === name) await run();
