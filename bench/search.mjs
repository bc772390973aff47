// Find and Replace in the real window on a generated 16 MiB document (fixed
// seed, CR LF, 100,000 matches of "needle", one "zebra" 15 MiB on), against
// peers on the same page (bench/search_peers.ts) and grep and sed as processes.
// Timings of the program are from the key press or click to the frame that
// shows the result (a message posted from the next animation frame).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "../web/node_modules/esbuild/lib/main.js";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { fmt, processTime, stats } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const keys = page.keys;

function seeded(seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

/**
 * 100,000 lines of about 167 bytes, each with one "needle" (or, where `kept`
 * says no, "noodle" in its place); "zebra" once near 15 MiB.
 */
function generate(kept = () => true) {
  const random = seeded(20261226);
  const words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "kilo", "lima"];
  const lines = [];
  let size = 0;
  let zebra = false;
  for (let i = 0; i < 100_000; i++) {
    let line = "";
    const at = Math.floor(random() * 20);
    for (let w = 0; w < 26; w++) {
      if (w === at) line += "needle ";
      line += `${words[Math.floor(random() * words.length)]} `;
    }
    line = line.slice(0, 165);
    if (!line.includes("needle")) line = `needle ${line.slice(7)}`;
    if (!kept(i)) line = line.replace("needle", "noodle");
    if (!zebra && size > 15 * 1024 * 1024) {
      line = `zebra ${line.slice(6)}`;
      zebra = true;
    }
    lines.push(line);
    size += line.length + 2;
  }
  return lines.join("\r\n") + "\r\n";
}

const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(a / b < 0.1 ? 3 : 1)}×` : "n/a");

// In the page: the editor view, and the time from now to the next shown frame.
const pageHelpers = `
  window.__bqView = () => document.querySelector("#surface .cm-content").cmTile.root.view;
  window.__bqNextFrame = () => new Promise((done) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.now());
    channel.port2.postMessage(0);
  }));
  window.__bqKeyTimes = [];
  window.__bqWatchKeys = (keys) => {
    window.__bqWatched = keys;
  };
  window.addEventListener("keydown", (e) => {
    if (!window.__bqWatched || !window.__bqWatched.includes(e.key)) return;
    const t0 = performance.now();
    window.__bqNextFrame().then((t1) => window.__bqKeyTimes.push(t1 - t0));
  }, { capture: true });
`;

async function keyTime(editor, ...sequence) {
  const before = await editor.execute("return window.__bqKeyTimes.length;");
  await page.press(editor, ...sequence);
  await waitFor(() => editor.execute("return window.__bqKeyTimes.length > arguments[0];", before), "the frame");
  return editor.execute("return window.__bqKeyTimes[window.__bqKeyTimes.length - 1];");
}

const work = mkdtempSync(join(tmpdir(), "bq-search-bench-"));
const file = join(work, "big.txt");
const text = generate();
writeFileSync(file, text);
const lfText = text.replace(/\r\n/g, "\n");
const zebraAt = lfText.indexOf("zebra");

const bundle = await build({
  entryPoints: [join(root, "bench/search_peers.ts")],
  bundle: true,
  write: false,
  format: "iife",
  target: "es2022",
  nodePaths: [join(root, "web/node_modules")],
  logLevel: "silent",
});
const peersScript = bundle.outputFiles[0].text;

const editor = await startEditor();
try {
  await page.pageReady(editor);
  await editor.execute(pageHelpers);
  await editor.execute(peersScript);
  await page.withFrame(editor, `async (frame, path) => { await frame.tabs.openPath(path); }`, file);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-content");`), "the document");
  const docLength = await editor.execute(`return window.__bqView().state.doc.length;`);
  console.log(`document: ${text.length.toLocaleString("en-US")} bytes on disk, ${docLength.toLocaleString("en-US")} characters, zebra at ${zebraAt.toLocaleString("en-US")}`);
  console.log("The machine is shared with other builds while this runs; the figures are from a loaded machine.");

  const setField = (name, value) =>
    editor.execute(
      `const f = document.querySelector("#surface .cm-search input[name=" + arguments[0] + "]");
       f.value = arguments[1]; f.dispatchEvent(new Event("input", { bubbles: true }));`,
      name,
      value,
    );
  const focusEditorAt = (pos) => editor.execute(`const v = window.__bqView(); v.dispatch({ selection: { anchor: arguments[0] } }); v.focus();`, pos);

  // 1. Find next to a match 15 MiB on.
  await page.press(editor, [keys.alt, "\uE033"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the panel");
  await setField("search", "zebra");
  await editor.execute(`window.__bqWatchKeys(["F3"]);`);
  const findTimes = [];
  for (let i = 0; i < 51; i++) {
    await focusEditorAt(0);
    findTimes.push(await keyTime(editor, "\uE033"));
    const at = await editor.execute(`return window.__bqView().state.selection.main.from;`);
    if (at !== zebraAt) throw new Error(`F3 selected ${at}, not ${zebraAt}`);
  }
  const ours = stats(findTimes.slice(1));
  // The jump alone: the same selection and scroll dispatched to the view, to the frame.
  const jumpTimes = [];
  for (let i = 0; i < 51; i++) {
    await focusEditorAt(0);
    jumpTimes.push(await editor.executeAsync(`const done = arguments[1];
      const view = window.__bqView();
      const t0 = performance.now();
      view.dispatch({ selection: { anchor: arguments[0], head: arguments[0] + 5 }, scrollIntoView: true });
      window.__bqNextFrame().then((t1) => done(t1 - t0));`, zebraAt));
  }
  const floor = await editor.execute(`return window.__bqPeers.execFloor(window.__bqView().state.doc.toString(), "zebra", 51);`);
  const library = await editor.execute(`return window.__bqPeers.libraryFindNext(window.__bqView().state.doc.toString(), "zebra", 6);`);
  const engine = await editor.execute(`return window.__bqPeers.engineNext(window.__bqView().state.doc.toString(), "zebra", 51);`);
  if (floor.at !== zebraAt || library.at !== zebraAt || engine.at !== zebraAt) throw new Error("the peers found another match");
  console.log(`\nFind next (F3) to the match ${zebraAt.toLocaleString("en-US")} characters on, key to frame, first run ${findTimes[0].toFixed(1)} ms excluded:`);
  console.log(`  ours:                       ${fmt(ours)}`);
  console.log(`  engine alone:               ${fmt(stats(engine.times.slice(1)))}`);
  console.log(`  jump alone (dispatch):      ${fmt(stats(jumpTimes.slice(1)))}`);
  console.log(`  RegExp.exec (flat string):  ${fmt(stats(floor.exec.slice(1)))}`);
  console.log(`  toString + RegExp.exec:     ${fmt(stats(floor.toStringAndExec.slice(1)))}`);
  console.log(`  library findNext:           ${fmt(stats(library.times.slice(1)))}`);
  console.log(`  ratios (median): ours/exec ${ratio(ours.median, stats(floor.exec).median)}, ours/(toString+exec) ${ratio(ours.median, stats(floor.toStringAndExec).median)}, ours/library ${ratio(ours.median, stats(library.times.slice(1)).median)}`);
  verdict("Find next (F3) to a match 15 M characters on, key to frame", ours.p95 <= 20, "p95 <= 20 ms", `p95 ${ours.p95.toFixed(1)} ms`);

  // 2. Count all, and Highlight all occurrences.
  await setField("search", "needle");
  const countTimes = [];
  for (let i = 0; i < 11; i++) {
    const result = await editor.executeAsync(`const done = arguments[0];
      const label = document.querySelector("#surface .cm-search .find-count");
      label.textContent = "";
      const t0 = performance.now();
      document.querySelector("#surface .cm-search button[name=count]").click();
      const wait = () => label.textContent ? window.__bqNextFrame().then((t1) => done([t1 - t0, label.textContent])) : setTimeout(wait, 0);
      wait();`);
    if (result[1] !== "100,000 matches") throw new Error(`Count all said ${result[1]}`);
    countTimes.push(result[0]);
  }
  const execCount = await editor.execute(`return window.__bqPeers.execCount(window.__bqView().state.doc.toString(), "needle", 11);`);
  const grepTimes = [];
  for (let i = 0; i < 11; i++) {
    const g = processTime(`grep -o needle '${file}' | wc -l`);
    if (g.out !== "100000") throw new Error(`grep counted ${g.out}`);
    grepTimes.push(g.ms);
  }
  const count = stats(countTimes.slice(1));
  console.log(`\nCount all of 100,000 matches, click to frame:`);
  console.log(`  ours:                 ${fmt(count)}`);
  console.log(`  raw exec loop:        ${fmt(stats(execCount.times.slice(1)))}`);
  console.log(`  grep -o | wc -l:      ${fmt(stats(grepTimes.slice(1)))}`);
  console.log(`  ratios (median): ours/exec ${ratio(count.median, stats(execCount.times.slice(1)).median)}, ours/grep ${ratio(count.median, stats(grepTimes.slice(1)).median)}`);
  verdict("Count all of 100,000 matches, click to frame", count.median <= 300, "<= 300 ms by the median", `median ${count.median.toFixed(0)} ms`);

  // Highlight all occurrences: the selected "needle", Ctrl+. on and off; the "on" presses are timed.
  await page.press(editor, keys.escape);
  const firstNeedle = lfText.indexOf("needle");
  await editor.execute(`const v = window.__bqView(); v.dispatch({ selection: { anchor: arguments[0], head: arguments[0] + 6 } }); v.focus();`, firstNeedle);
  await editor.execute(`window.__bqWatchKeys(["."]);`);
  const highlightTimes = [];
  for (let i = 0; i < 11; i++) {
    highlightTimes.push(await keyTime(editor, [keys.ctrl, "."]));
    const marks = await editor.execute(`return document.querySelectorAll("#surface .brightquill-occurrence-highlight").length;`);
    if (marks === 0) throw new Error("no occurrence marks");
    await keyTime(editor, [keys.ctrl, "."]);
  }
  const highlight = stats(highlightTimes.slice(1));
  console.log(`\nHighlight all occurrences of "needle" (100,000 in the document, the visible ones painted), key to frame:`);
  console.log(`  ours:                 ${fmt(highlight)}`);
  console.log(`  ratios (median): ours/exec loop ${ratio(highlight.median, stats(execCount.times.slice(1)).median)}, ours/grep ${ratio(highlight.median, stats(grepTimes.slice(1)).median)}`);
  verdict("Highlight all occurrences of 100,000 matches, key to frame", highlight.median <= 300, "<= 300 ms by the median", `median ${highlight.median.toFixed(0)} ms`);

  // 3. Replace All of 100,000 matches, click to the second frame; one Ctrl+Z undoes it.
  /** Five Replace Alls of "needle" in the active document through the panel, each undone by one Ctrl+Z. */
  async function replaceAllTimes(expected) {
    const length = await editor.execute(`return window.__bqView().state.doc.length;`);
    await page.press(editor, [keys.alt, "\uE033"]);
    await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the panel");
    await setField("search", "needle");
    await setField("replace", "pin");
    const times = [];
    for (let i = 0; i < 5; i++) {
      const result = await editor.executeAsync(`const done = arguments[0];
        const view = window.__bqView();
        const before = view.state.doc;
        const t0 = performance.now();
        document.querySelector("#surface .cm-search button[name=replaceAll]").click();
        const wait = () => window.__bqView().state.doc !== before
          ? window.__bqNextFrame().then(() => window.__bqNextFrame()).then((t1) => done([t1 - t0, document.getElementById("message").textContent]))
          : setTimeout(wait, 0);
        wait();`);
      if (result[1] !== `Replaced ${expected.toLocaleString("en-US")} matches.`) throw new Error(`Replace all said ${result[1]}`);
      times.push(result[0]);
      await focusEditorAt(0);
      await page.press(editor, [keys.ctrl, "z"]);
      const restored = await editor.execute(`return window.__bqView().state.doc.length === arguments[0];`, length);
      if (!restored) throw new Error("one Ctrl+Z did not undo the whole Replace All");
      await page.press(editor, [keys.alt, "\uE033"]);
    }
    return times;
  }
  const replaceTimes = await replaceAllTimes(100_000);
  // The same edits dispatched straight to the real view (history, tab bookkeeping and drawing included).
  const dispatchTimes = [];
  for (let i = 0; i < 5; i++) {
    await page.press(editor, keys.escape);
    const ms = await editor.executeAsync(`const done = arguments[0];
      const view = window.__bqView();
      const flat = view.state.doc.toString();
      const re = /needle/g;
      const changes = [];
      for (let m = re.exec(flat); m; m = re.exec(flat)) changes.push({ from: m.index, to: m.index + 6, insert: "pin" });
      const t0 = performance.now();
      view.dispatch({ changes, userEvent: "input.replace.all" });
      window.__bqNextFrame().then(() => window.__bqNextFrame()).then((t1) => done(t1 - t0));`);
    dispatchTimes.push(ms);
    await focusEditorAt(0);
    await page.press(editor, [keys.ctrl, "z"]);
    const restored = await editor.execute(`return window.__bqView().state.doc.length === arguments[0];`, docLength);
    if (!restored) throw new Error("the dispatched edits were not undone");
  }
  const bare = await editor.execute(`return window.__bqPeers.bareUpdate(window.__bqView().state.doc.toString(), "needle", "pin", 5);`);
  const sedTimes = [];
  for (let i = 0; i < 5; i++) sedTimes.push(processTime(`sed 's/needle/pin/g' '${file}' > /dev/null`).ms);
  const replace = stats(replaceTimes);
  console.log(`\nReplace All of 100,000 matches, click to second frame (each undone by one Ctrl+Z):`);
  console.log(`  ours:                 ${fmt(replace)}`);
  console.log(`  bare state.update:    ${fmt(stats(bare.times))} (${bare.edits} edits)`);
  console.log(`  dispatch to the view: ${fmt(stats(dispatchTimes))}`);
  console.log(`  sed s///g:            ${fmt(stats(sedTimes))}`);
  console.log(`  ratios (median): ours/update ${ratio(replace.median, stats(bare.times).median)}, ours/dispatch ${ratio(replace.median, stats(dispatchTimes).median)}, ours/sed ${ratio(replace.median, stats(sedTimes).median)}`);
  console.log(`  verdict: ${replace.median <= 1000 ? "met" : "MISSED"} (target ≤ 1000 ms, median ${replace.median.toFixed(0)} ms, load average ${loadavg()[0].toFixed(1)})`);

  // 4. Typing 30 characters into the find field with highlights on, against a bare input on the same page.
  const typed = "needle alpha bravo charlie del";
  await focusEditorAt(0);
  await page.press(editor, [keys.alt, "\uE033"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the panel");
  await setField("search", "");
  await editor.execute(`document.querySelector("#surface .cm-search input[name=search]").focus();`);
  await editor.execute(`window.__bqWatchKeys(arguments[0].split(""));`, typed);
  const typing = [];
  for (const c of typed) typing.push(await keyTime(editor, c));
  await editor.execute(`const i = document.createElement("input"); i.id = "bq-bare"; document.body.append(i); i.focus();`);
  const bareTyping = [];
  for (const c of typed) bareTyping.push(await keyTime(editor, c));
  const typingStats = stats(typing);
  const bareStats = stats(bareTyping);
  console.log(`\nTyping 30 characters in the find field (highlights on), keydown to frame:`);
  console.log(`  ours:                 ${fmt(typingStats)}`);
  console.log(`  bare <input>:         ${fmt(bareStats)}`);
  verdict("Typing 30 characters in the find field, highlights on, keydown to frame", typingStats.p95 <= 30, "p95 <= 30 ms", `p95 ${typingStats.p95.toFixed(1)} ms`);
  console.log(`  ratio (p95): ${ratio(typingStats.p95, bareStats.p95)}`);

  // 5. The same Replace All on documents of the same size with 10,000 and 30,000 matches: the time follows the match count.
  const byCount = [];
  for (const [count, kept] of [
    [10_000, (i) => i % 10 === 0],
    [30_000, (i) => (i * 3) % 10 < 3],
  ]) {
    const path = join(work, `needles-${count}.txt`);
    writeFileSync(path, generate(kept));
    await page.withFrame(editor, `async (frame, path) => { await frame.tabs.openPath(path); }`, path);
    await waitFor(() => editor.execute(`return window.__bqView().state.doc.toString().indexOf("noodle") >= 0;`), "the document");
    await focusEditorAt(0);
    byCount.push({ count, times: stats(await replaceAllTimes(count)) });
  }
  byCount.push({ count: 100_000, times: replace });
  console.log(`\nReplace All by match count, documents of the same size, click to second frame (load average ${loadavg()[0].toFixed(1)}):`);
  console.log(`  matches    min        median     median per 1,000 matches`);
  for (const { count, times } of byCount) {
    console.log(`  ${count.toLocaleString("en-US").padEnd(10)} ${`${times.min.toFixed(0)} ms`.padEnd(10)} ${`${times.median.toFixed(0)} ms`.padEnd(10)} ${((1000 * times.median) / count).toFixed(2)} ms`);
  }
  const growth = byCount[2].times.median / byCount[0].times.median;
  console.log(`  100,000 against 10,000: ${growth.toFixed(1)}× the time for 10× the matches; ${growth <= 15 ? "met" : "MISSED"} (linear: at most 15×)`);

} finally {
  await editor.stop();
  rmSync(work, { recursive: true, force: true });
}
