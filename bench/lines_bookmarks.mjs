// The line filter, bookmarks and Quick Find in the real window, on files
// generated with a fixed seed:
// - Show only matching lines on 1,000,000 lines (1 in 10 matching), command
//   to the second frame, against Count all of the same query and grep -c;
// - Ctrl+F2 and F2 with 10,000 bookmarks, 200 steps each, key to the second
//   frame, against the same keys with no bookmarks;
// - Quick Find typing on 16 MiB: key to the painted highlight and to the
//   count shown, against typing into the Find panel's field and into a bare
//   <input> on the same page.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { fmt, processTime, stats } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

const keys = page.keys;
// BQ_BENCH_ONLY=filter|bookmarks|quick runs one part; BQ_BENCH_ROUNDS sets the Quick Find rounds.
const only = process.env.BQ_BENCH_ONLY;
const runs = (part) => !only || only === part;
const quickRounds = Number(process.env.BQ_BENCH_ROUNDS ?? 10);
const F2 = "\uE032";
const F3 = "\uE033";

function seeded(seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

const words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"];

/** `count` lines; every tenth holds "needle". */
function linesFile(count, wordsPerLine) {
  const random = seeded(20261226);
  const out = [];
  for (let i = 0; i < count; i++) {
    let line = "";
    for (let w = 0; w < wordsPerLine; w++) line += `${words[Math.floor(random() * words.length)]} `;
    out.push(i % 10 === 3 ? `${line}needle` : line);
  }
  return out.join("\n") + "\n";
}

const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : "n/a");

const pageHelpers = `
  window.__bqView = () => document.querySelector("#surface .cm-content").cmTile.root.view;
  window.__bqNextFrame = () => new Promise((done) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.now());
    channel.port2.postMessage(0);
  }));
  window.__bqSecondFrame = () => window.__bqNextFrame().then(() => window.__bqNextFrame());
  window.__bqKeyTimes = [];
  window.__bqWatch = undefined;
  window.addEventListener("keydown", (e) => {
    if (!window.__bqWatch || !window.__bqWatch.keys.includes(e.key)) return;
    const t0 = performance.now();
    window.__bqLastKey = t0;
    (window.__bqWatch.second ? window.__bqSecondFrame() : window.__bqNextFrame()).then((t1) => window.__bqKeyTimes.push(t1 - t0));
  }, { capture: true });
`;

async function keyTime(editor, ...sequence) {
  const before = await editor.execute("return window.__bqKeyTimes.length;");
  await page.press(editor, ...sequence);
  await waitFor(() => editor.execute("return window.__bqKeyTimes.length > arguments[0];", before), "the frame");
  return editor.execute("return window.__bqKeyTimes[window.__bqKeyTimes.length - 1];");
}

async function palette(editor, label) {
  await page.press(editor, [keys.ctrl, keys.shift, "p"]);
  await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the palette");
  await page.type(editor, label);
  await waitFor(
    () => editor.execute(`return [...document.querySelectorAll(".picker-option .picker-label")].some((l) => l.textContent === arguments[0]);`, label),
    label,
  );
}

/** Chooses the command in the open palette; ms from the click to the second frame after `done` holds. */
const choose = (editor, label, done) =>
  editor.executeAsync(
    `const finish = arguments[arguments.length - 1];
     const option = [...document.querySelectorAll(".picker-option")].find((o) => o.querySelector(".picker-label").textContent === arguments[0]);
     const t0 = performance.now();
     option.click();
     const wait = () => (${done})() ? window.__bqSecondFrame().then((t1) => finish(t1 - t0)) : setTimeout(wait, 0);
     wait();`,
    label,
  );

const setField = (editor, name, value) =>
  editor.execute(
    `const f = document.querySelector("#surface .cm-search input[name=" + arguments[0] + "]");
     f.value = arguments[1]; f.dispatchEvent(new Event("input", { bubbles: true }));`,
    name,
    value,
  );

const closeAll = (editor) => page.withFrame(editor, `async (frame) => { for (const t of [...frame.tabs.tabQueries.tabs()]) { t.clean = t.state?.doc ?? t.clean; } await frame.tabs.closeAll(); }`);

const work = mkdtempSync(join(tmpdir(), "bq-lines-bench-"));
const editor = await startEditor(process.env.BQ_BENCH_PROGRAM ? { program: process.env.BQ_BENCH_PROGRAM } : {});
try {
  await page.pageReady(editor);
  await editor.execute(pageHelpers);
  console.log("The machine is shared with other builds while this runs; the figures are from a loaded machine.");

  if (runs("filter")) {
    // 1. Show only matching lines on 1,000,000 lines.
    const million = join(work, "million.txt");
    writeFileSync(million, linesFile(1_000_000, 2));
    await page.withFrame(editor, `async (frame, path) => { await frame.tabs.openPath(path); }`, million);
    await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-content");`), "the document");
    await page.press(editor, [keys.alt, F3]);
    await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the panel");
    await setField(editor, "search", "needle");
    const filterTimes = [];
    const countTimes = [];
    const grepTimes = [];
    for (let i = 0; i < 6; i++) {
      await palette(editor, "Show only matching lines");
      filterTimes.push(await choose(editor, "Show only matching lines", `() => !document.getElementById("filter").hidden`));
      const shown = await editor.execute(`return document.getElementById("filter").textContent;`);
      if (shown !== "  ·  100,000 of 1,000,001 lines shown") throw new Error(`the filter showed ${shown}`);
      await palette(editor, "Clear line filter");
      await choose(editor, "Clear line filter", `() => document.getElementById("filter").hidden`);
      const count = await editor.executeAsync(`const done = arguments[0];
        const label = document.querySelector("#surface .cm-search .find-count");
        label.textContent = "";
        const t0 = performance.now();
        document.querySelector("#surface .cm-search button[name=count]").click();
        const wait = () => label.textContent ? window.__bqSecondFrame().then((t1) => done([t1 - t0, label.textContent])) : setTimeout(wait, 0);
        wait();`);
      if (count[1] !== "100,000 matches") throw new Error(`Count all said ${count[1]}`);
      countTimes.push(count[0]);
      const g = processTime(`grep -c needle '${million}'`);
      if (g.out !== "100000") throw new Error(`grep counted ${g.out}`);
      grepTimes.push(g.ms);
    }
    const filter = stats(filterTimes.slice(1));
    console.log(`\nShow only matching lines, 1,000,000 lines with 100,000 matching, command to second frame (first run excluded):`);
    console.log(`  ours:                   ${fmt(filter)}`);
    console.log(`  Count all (same query): ${fmt(stats(countTimes.slice(1)))}`);
    console.log(`  grep -c:                ${fmt(stats(grepTimes.slice(1)))}`);
    console.log(`  ratios (median): filter/Count all ${ratio(filter.median, stats(countTimes.slice(1)).median)}, filter/grep -c ${ratio(filter.median, stats(grepTimes.slice(1)).median)}`);
    verdict("Show only matching lines on 1,000,000 lines", filter.median <= 500, "<= 500 ms by the median", `median ${filter.median.toFixed(0)} ms`);
    await page.press(editor, keys.escape);
    await closeAll(editor);
  }

  if (runs("bookmarks")) {
    // 2. Ctrl+F2 and F2 with 10,000 bookmarks against none.
    const hundred = join(work, "bookmarks.txt");
    writeFileSync(hundred, linesFile(100_000, 6));
    await page.withFrame(editor, `async (frame, path) => { await frame.tabs.openPath(path); }`, hundred);
    await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-content");`), "the document");
    await page.press(editor, [keys.alt, F3]);
    await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the panel");
    await setField(editor, "search", "needle");
    await page.press(editor, keys.escape);
    const at = (line) => editor.execute(`const v = window.__bqView(); v.dispatch({ selection: { anchor: v.state.doc.line(arguments[0]).from + 3 } }); v.focus();`, line);
    await editor.execute(`window.__bqWatch = { keys: ["F2"], second: true };`);
    const rounds = { none: { toggle: [], next: [] }, many: { toggle: [], next: [] } };
    for (let round = 0; round < 4; round++) {
      for (const kind of round % 2 === 0 ? ["none", "many"] : ["many", "none"]) {
        await palette(editor, "Clear bookmarks");
        await choose(editor, "Clear bookmarks", `() => true`);
        if (kind === "many") {
          await palette(editor, "Bookmark matching lines");
          await choose(editor, "Bookmark matching lines", `() => document.getElementById("message").textContent.startsWith("Bookmarked")`);
          const said = await editor.execute(`return document.getElementById("message").textContent;`);
          if (said !== "Bookmarked 10000 matching line(s).") throw new Error(`bookmarking said ${said}`);
        }
        for (let i = 0; i < 50; i++) {
          await at(50_001 + i * 2);
          rounds[kind].toggle.push(await keyTime(editor, [keys.ctrl, F2]));
        }
        await at(1);
        for (let i = 0; i < 50; i++) rounds[kind].next.push(await keyTime(editor, F2));
      }
    }
    const line = (name, kind) => {
      const a = stats(rounds.many[kind]);
      const b = stats(rounds.none[kind]);
      console.log(`  ${name} with 10,000 bookmarks: ${fmt(a)}`);
      console.log(`  ${name} with none:             ${fmt(b)}`);
      console.log(`  ratio p95 ${ratio(a.p95, b.p95)}, median ${ratio(a.median, b.median)}`);
      const row = `${name.trim()} with 10,000 bookmarks, key to the second frame`;
      verdict(row, a.p95 <= 16, "p95 <= 16 ms", `p95 ${a.p95.toFixed(1)} ms`);
      verdict(row, a.p95 <= 1.5 * b.p95, "p95 <= 1.5× the same key with none", `p95 ${ratio(a.p95, b.p95)}`);
    };
    console.log(`\nBookmark keys, key to second frame, 200 steps each, alternated in rounds of 50:`);
    line("Ctrl+F2", "toggle");
    line("F2     ", "next");
    await closeAll(editor);
  }

  if (runs("quick")) {
    // 3. Quick Find typing on 16 MiB, against the Find panel's field.
    const big = join(work, "big.txt");
    writeFileSync(big, linesFile(170_000, 16).slice(0, 16 * 1024 * 1024).replace(/[^\n]*$/, ""));
    await page.withFrame(editor, `async (frame, path) => { await frame.tabs.openPath(path); }`, big);
    await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-content");`), "the document");
    const letters = [..."needle"];
    await editor.execute(`window.__bqWatch = { keys: arguments[0], second: false };
      window.__bqCountTimes = [];
      // The count label's own changes only: the suggestion list changes at every key.
      new MutationObserver((records) => {
        const label = document.querySelector(".quick-find-count");
        const counted = records.some((r) => label && (r.target === label || r.target.parentNode === label));
        if (counted && label.textContent && window.__bqLastKey) window.__bqCountTimes.push(performance.now() - window.__bqLastKey);
      }).observe(document.getElementById("quick-find"), { subtree: true, childList: true, characterData: true });`, letters);
    const quick = [];
    const field = [];
    const bare = [];
    for (let round = 0; round < quickRounds; round++) {
      await editor.execute(`const v = window.__bqView(); v.dispatch({ selection: { anchor: 0 } }); v.focus();`);
      await page.press(editor, [keys.ctrl, "f"]);
      await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("aria-label") === "Quick Find text";`), "Quick Find");
      for (const letter of letters) quick.push(await keyTime(editor, letter));
      await waitFor(() => editor.execute(`return /matches$/.test(document.querySelector(".quick-find-count").textContent);`), "the count");
      await page.press(editor, keys.escape);
      await editor.execute(`window.__bqView().focus();`);
      await page.press(editor, [keys.alt, F3]);
      await waitFor(() => editor.execute(`return document.activeElement?.getAttribute("name") === "search";`), "the find field");
      await editor.execute(`const f = document.activeElement; f.value = ""; f.dispatchEvent(new Event("input", { bubbles: true }));`);
      for (const letter of letters) field.push(await keyTime(editor, letter));
      await page.press(editor, keys.escape);
      await editor.execute(`let input = document.getElementById("bq-bare-input");
        if (!input) {
          input = document.createElement("input");
          input.id = "bq-bare-input";
          input.style.cssText = "position: fixed; left: 0; top: 0; z-index: 10";
          document.body.append(input);
        }
        input.value = "";
        input.focus();`);
      for (const letter of letters) bare.push(await keyTime(editor, letter));
    }
    await editor.execute(`document.getElementById("bq-bare-input").remove();`);
    const counts = await editor.execute(`return window.__bqCountTimes;`);
    const q = stats(quick);
    const f = stats(field);
    console.log(`\nTyping "needle" on ${(16).toLocaleString("en-US")} MiB (17,000 matches), key to painted frame, ${quickRounds} rounds:`);
    console.log(`  Quick Find:        ${fmt(q)}`);
    console.log(`  Find panel field:  ${fmt(f)}`);
    console.log(`  bare <input>:      ${fmt(stats(bare))}`);
    console.log(`  count shown:       ${fmt(stats(counts))}`);
    console.log(`  ratio Quick Find / Find field: p95 ${ratio(q.p95, f.p95)}, median ${ratio(q.median, f.median)}`);
    const b = stats(bare);
    const c = stats(counts);
    verdict("Quick Find typing on 16 MiB, key to the painted highlight", q.p95 <= 30, "p95 <= 30 ms", `p95 ${q.p95.toFixed(1)} ms`);
    verdict("Quick Find typing on 16 MiB, key to the painted highlight", q.p95 <= 1.2 * b.p95, "p95 <= 1.2× a bare <input> in the same page", `p95 ${ratio(q.p95, b.p95)}`);
    verdict("Quick Find count shown on 16 MiB", c.p95 <= 300, "p95 <= 300 ms", `p95 ${c.p95.toFixed(0)} ms`);
  }
} finally {
  await editor.stop();
  rmSync(work, { recursive: true, force: true });
}
