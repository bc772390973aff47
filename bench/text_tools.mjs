// The text tools in the real window, on English generated with a fixed seed:
// - "Uppercase selection" over all of 16 MiB, command to the second frame,
//   against toUpperCase() of the same string plus one full-replace dispatch
//   on a bare view;
// - "Sort lines ascending" on the same 16 MiB, against JavaScriptCore's own
//   Array.prototype.sort of the same lines with the same comparer (with its
//   verdict), plain, and the whole process `LC_ALL=en_US.UTF-8 sort` (a
//   private locale build);
// - every Text toolbox entry on a 1 MiB selection: the entry's function and
//   its transaction, slowest five named.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { englishWords as words, fmt, processTime, seeded, stats } from "./timing.mjs";
import { report, verdict } from "./verdict.mjs";

function english(bytes) {
  const random = seeded(20261226);
  const lines = [];
  let size = 0;
  while (size < bytes) {
    let line = "";
    const count = 6 + Math.floor(random() * 10);
    for (let w = 0; w < count; w++) {
      let word = words[Math.floor(random() * words.length)];
      if (w === 0) word = word[0].toUpperCase() + word.slice(1);
      line += (w ? " " : "") + word;
    }
    line += random() < 0.1 ? ` ${Math.floor(random() * 10000)}.` : ".";
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join("\n") + "\n";
}

const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : "n/a");
const runs = 3;
const sortRuns = Number(process.env.BQ_SORT_RUNS ?? 5);

const helpers = `
  window.__bqView = () => document.querySelector("#surface .cm-content").cmTile.root.view;
  window.__bqFrames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now()))));
`;

async function main() {
  const scratch = mkdtempSync(join(tmpdir(), "bq-bench-text-"));
  const locales = join(scratch, "locales");
  mkdirSync(locales);
  let sortEnv = "LC_ALL=en_US.UTF-8";
  try {
    execFileSync("localedef", ["-i", "en_US", "-f", "UTF-8", join(locales, "en_US.UTF-8")], { stdio: "ignore" });
    sortEnv = `LOCPATH=${locales} LC_ALL=en_US.UTF-8`;
  } catch {
    console.log("(localedef failed: GNU sort runs in whatever en_US.UTF-8 the system has)");
  }
  const big = english(16 * 1024 * 1024).slice(0, 16 * 1024 * 1024).replace(/[^\n]*$/, "");
  const bigFile = join(scratch, "english.txt");
  writeFileSync(bigFile, big);
  const small = big.slice(0, 1024 * 1024);

  const editor = await startEditor({ env: { LANG: "en_US.UTF-8" } });
  try {
    await page.pageReady(editor);
    await editor.execute(helpers);
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", bigFile);
    await waitFor(() => editor.execute("return window.__bqView().state.doc.length;"), "the 16 MiB file");
    const length = await editor.execute("return window.__bqView().state.doc.length;");
    console.log(`16 MiB document: ${length} characters, ${big.split("\n").length - 1} lines (the machine is shared with other builds: figures are from a loaded machine)`);

    const command = (id, selectAll) =>
      page.withFrame(
        editor,
        `async (frame, id, selectAll) => {
           const view = window.__bqView();
           await frame.tabs.goTo(0, undefined, selectAll ? view.state.doc.length : 0);
           const before = view.state.doc;
           const t0 = performance.now();
           await frame.pageCommands().find(id).action();
           const t1 = await window.__bqFrames();
           if (view.state.doc === before) throw new Error(id + " changed nothing");
           await frame.pageCommands().find("Undo").action();
           if (view.state.doc.toString() !== before.toString()) throw new Error("undo did not restore the text");
           return t1 - t0;
         }`,
        id,
        selectAll,
      );
    const bareUpper = () =>
      page.withFrame(
        editor,
        `async (frame) => {
           const text = window.__bqView().state.doc.toString();
           const parent = document.createElement("div");
           document.body.append(parent);
           const view = new frame.EditorView({ state: frame.EditorState.create({ doc: text }), parent });
           const t0 = performance.now();
           const upper = view.state.doc.toString().toUpperCase();
           view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: upper } });
           const t1 = await window.__bqFrames();
           view.destroy();
           parent.remove();
           return t1 - t0;
         }`,
      );

    const ours = [];
    const bare = [];
    for (let i = 0; i < runs; i++) {
      ours.push(await command("Uppercase selection", true));
      bare.push(await bareUpper());
    }
    const o = stats(ours);
    const b = stats(bare);
    console.log(`Uppercase selection, 16 MiB: ${fmt(o)}`);
    console.log(`  bare toUpperCase() + one replace: ${fmt(b)}; ratio of medians ${ratio(o.median, b.median)}`);
    verdict("Uppercase selection over 16 MiB, command to the second frame", o.median <= 500, "<= 500 ms by the median", `median ${o.median.toFixed(0)} ms`);

    // Sort lines ascending against JavaScriptCore's own sort of the same lines in the same page: with the
    // same comparer (the target's yardstick), and plain for scale; GNU sort as before.
    const sorts = [];
    const sameComparer = [];
    const plainSort = [];
    const gnu = [];
    let sameOrder = "not checked";
    for (let i = 0; i < sortRuns; i++) {
      sorts.push(await command("Sort lines ascending", false));
      const engine = await page.withFrame(
        editor,
        `async (frame, check) => {
           const lines = window.__bqView().state.doc.toString().split("\\n");
           if (lines[lines.length - 1] === "") lines.pop();
           let t0 = performance.now();
           const ours = check ? frame.naturalSort(lines) : undefined;
           const oursMs = performance.now() - t0;
           t0 = performance.now();
           const same = lines.slice().sort(frame.naturalCompare);
           const sameMs = performance.now() - t0;
           t0 = performance.now();
           lines.slice().sort();
           const plainMs = performance.now() - t0;
           const equal = check ? ours.length === same.length && ours.every((l, j) => l === same[j]) : undefined;
           return { sameMs, plainMs, oursMs, equal };
         }`,
        i === 0,
      );
      sameComparer.push(engine.sameMs);
      plainSort.push(engine.plainMs);
      if (i === 0) sameOrder = engine.equal ? `the same order as the comparer's sort; naturalSort alone ${engine.oursMs.toFixed(0)} ms` : "ORDERS DIFFER";
      gnu.push(processTime(`${sortEnv} sort '${bigFile}' > /dev/null`).ms);
    }
    const s = stats(sorts);
    const same = stats(sameComparer);
    const g = stats(gnu);
    report("Sort lines ascending, 16 MiB, command to the second frame", s, {
      yardstick: `Array.prototype.sort of the same lines with the same comparer ${fmt(same)} (ratio of medians ${ratio(s.median, same.median)}); ${sameOrder}`,
      target: "<= 1.5x that sort and <= 500 ms",
      met: s.median <= 1.5 * same.median && s.median <= 500,
    });
    console.log(`  plain Array.prototype.sort() of the same lines: ${fmt(stats(plainSort))}; ratio of medians ${ratio(s.median, stats(plainSort).median)}`);
    console.log(`  ${sortEnv.startsWith("LOCPATH") ? "LC_ALL=en_US.UTF-8" : sortEnv} sort, whole process: ${fmt(g)}; ratio of medians ${ratio(s.median, g.median)}`);

    const table = await page.withFrame(
      editor,
      `async (frame, small) => {
         const jsonText = JSON.stringify(small.split("\\n").map((line, i) => ({ id: i, line, words: line.split(" ").length })), null, 2);
         const csv = "id,line\\n" + small.split("\\n").map((l, i) => i + ',"' + l.replaceAll('"', '""') + '"').join("\\n");
         const run = (label, input, answer) => frame.textToolbox.find((e) => e.label === label).run(input, answer);
         const inputs = {
           "JSON and data": jsonText,
           "Base64URL decode": run("Base64URL encode", small),
           "Base32 decode": frame.textToolbox.find((e) => e.label === "Base32 encode").run(small),
           "Binary to text": run("Text to binary", small.slice(0, 300000)),
           "Unicode code points to text": run("Text to Unicode code points", small.slice(0, 300000)),
           "Punycode to domain": run("Domain to Punycode", small.replaceAll("the", "thé.example")),
           "URL query to lines": "?" + small.split("\\n").map((l, i) => "k" + i + "=" + encodeURIComponent(l)).join("&"),
           "CSV to TSV": csv, "Extract CSV column…": csv, "CSV to SQL INSERT…": csv,
           "TSV to CSV": csv.replaceAll(",", "\\t"),
           "Markdown table to CSV": "| a | b |\\n|---|---|\\n" + small.split("\\n").map((l) => "| " + l + " | x |").join("\\n"),
           "JSON Lines to JSON array": small.split("\\n").map((l) => JSON.stringify({ l })).join("\\n"),
           "Days between dates": small.replace(/\\d+/g, () => "2026-01-0" + (1 + Math.floor(Math.random() * 9))),
           "Add days to dates…": small.replace(/\\d+/g, () => "2026-01-0" + (1 + Math.floor(Math.random() * 9))),
         };
         const rows = [];
         for (const entry of frame.textToolbox) {
           const input = inputs[entry.label] ?? (entry.group === "JSON and data" ? inputs["JSON and data"] : small);
           const answer = entry.ask ? entry.ask.initial : "";
           const state = frame.EditorState.create({ doc: input, selection: { anchor: 0, head: input.length } });
           const t0 = performance.now();
           let outcome = "ok";
           try {
             if (entry.kind === "text") { const spec = frame.textTransform(state, (t) => entry.run(t, answer)); if (spec) state.update(spec); }
             else if (entry.kind === "lines") { const spec = frame.lineBlockTransform(state, (l) => entry.run(l, answer)); if (spec) state.update(spec); }
             else if (entry.kind === "report") entry.run(input, answer);
             else state.update(frame.insertAtCarets(state, () => entry.run(answer)));
           } catch (error) { outcome = String(error && error.message || error); }
           rows.push({ label: entry.label, group: entry.group, ms: performance.now() - t0, outcome });
         }
         return rows;
       }`,
      small,
    );
    table.sort((a, b) => b.ms - a.ms);
    console.log(`Every toolbox entry on a 1 MiB selection (${table.length} entries; over 200 ms: ${table.filter((r) => r.ms > 200).length}):`);
    for (const row of table.slice(0, 5)) console.log(`  ${row.ms.toFixed(1)} ms  ${row.group} › ${row.label}${row.outcome === "ok" ? "" : ` (stopped: ${row.outcome})`}`);
    const failed = table.filter((r) => r.outcome !== "ok");
    if (failed.length) console.log(`  entries that stopped with their message on the generated input: ${failed.map((r) => r.label).join("; ")}`);
    console.log(`  median entry: ${table[Math.floor(table.length / 2)].ms.toFixed(1)} ms`);
    const over = table.filter((r) => r.ms > 200);
    verdict(`every Text toolbox entry on a 1 MiB selection (${table.length} entries)`, over.length === 0, "<= 200 ms each",
      `slowest ${table[0].ms.toFixed(0)} ms${over.length ? `, ${over.length} over: ${over.map((r) => r.label).join("; ")}` : ""}`);
  } finally {
    await editor.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

await main();
