// Macro playback in the real window on a 1 MiB document, 10,000 steps in
// two forms, from Repeat macro…'s Play to the status line, each run checked
// to be one undo step and undone before the next:
// - 100 edit steps × 100 repetitions (the combined change);
// - 100 Type / "Key Down" / "Key End" steps × 100 passes (step by step).
// Peer: the same changes as 10,000 plain CodeMirror dispatches on a bare
// EditorView in the same page (the editor's own view runs every feature's
// listeners per transaction, which takes over a minute for 10,000).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { fmt, stats } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

const runs = Number(process.env.BQ_MACRO_RUNS ?? 5);
const line = "abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz 0123456789";
const text = `${Array.from({ length: Math.ceil(1_048_576 / (line.length + 1)) }, () => line).join("\n")}\n`;

const editSteps = Array.from({ length: 100 }, () => `Edit {"changes":[{"from":0,"to":0,"insert":";"}],"ranges":[{"anchor":41,"head":41}],"main":0}`);
const keySteps = [];
while (keySteps.length < 100) keySteps.push('Type ";"', "Key Down", "Key End");
keySteps.length = 100;

const folder = mkdtempSync(join(tmpdir(), "bq-bench-macros-"));
const file = join(folder, "big.txt");
writeFileSync(file, text);
const editor = await startEditor();
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const message = () => editor.execute(`return document.getElementById("message").textContent;`);

async function macroMenu(label) {
  await page.press(editor, [page.keys.alt, "o"]);
  await waitFor(() => editor.execute(`return [...document.querySelectorAll(".menu-bar-popup .menu-item .menu-label")].some((l) => l.textContent === arguments[0]);`, label), label);
  await editor.execute(`[...document.querySelectorAll(".menu-bar-popup .menu-item")].find((i) => i.querySelector(".menu-label").textContent === arguments[0]).click();`, label);
}

async function setLast(lines) {
  await macroMenu("New macro…");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] textarea");`), "the Edit macro dialog");
  await editor.execute(`document.querySelector("dialog[open] textarea").value = arguments[0];
    [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Save macro").click();`, lines.join("\n"));
  await waitFor(async () => (await message()).startsWith("Saved as the last recording"), "the macro");
}

/**
 * ms from Play in Repeat macro… to the status line, and the status. The page
 * notes both; the script polls for them, since a playback may outlast one
 * WebDriver call (it stops itself after a minute).
 */
async function timePlay(count) {
  await inPage(`async (frame) => { const v = document.querySelector("#surface .cm-content"); v.focus(); }`);
  await page.press(editor, [page.keys.ctrl, "l"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] input");`), "the Repeat macro prompt");
  await editor.execute(
    `const msg = document.getElementById("message");
     window.__bqPlayed = null;
     let t0;
     const observer = new MutationObserver(() => {
       if (msg.textContent.startsWith("Macro played")) { observer.disconnect(); window.__bqPlayed = { ms: performance.now() - t0, said: msg.textContent }; }
     });
     observer.observe(msg, { childList: true, characterData: true, subtree: true });
     document.querySelector("dialog[open] input").value = String(arguments[0]);
     setTimeout(() => {
       t0 = performance.now();
       [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Play").click();
     }, 0);`,
    count,
  );
  return waitFor(() => editor.execute(`return window.__bqPlayed;`), "the playback's status line", 5 * 60_000, 250);
}

/**
 * One Ctrl+Z, which should take the whole playback back; answers whether it
 * did. When it did not, the text is put back in one change for the next run.
 */
const undoPlayback = async () => {
  await page.press(editor, [page.keys.ctrl, "z"]);
  return inPage(
    `async (frame, original) => {
       const view = document.querySelector("#surface .cm-content").cmTile.root.view;
       if (view.state.doc.toString() === original) return true;
       view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: original } });
       return false;
     }`,
    text,
  );
};

/** The peer: the same 10,000 changes as plain dispatches, to the next frame. */
const peer = (form) =>
  editor.executeAsync(
    `const done = arguments[arguments.length - 1];
     const form = arguments[0];
     (async () => {
     const frame = await import("/assets/frame.js");
     const source = document.querySelector("#surface .cm-content").cmTile.root.view;
     const view = new frame.EditorView({ doc: source.state.doc, parent: document.body });
     const t0 = performance.now();
     for (let i = 0; i < 10000; i++) {
       const head = view.state.selection.main.head;
       if (form === "edit") {
         view.dispatch({ changes: { from: head, insert: ";" }, selection: { anchor: head + 41 }, scrollIntoView: true });
       } else {
         const k = i % 3;
         if (k === 0) view.dispatch({ changes: { from: head, insert: ";" }, selection: { anchor: head + 1 }, scrollIntoView: true });
         else if (k === 1) { const l = view.state.doc.lineAt(head); const next = view.state.doc.line(Math.min(l.number + 1, view.state.doc.lines)); view.dispatch({ selection: { anchor: Math.min(next.from + head - l.from, next.to) }, scrollIntoView: true }); }
         else view.dispatch({ selection: { anchor: view.state.doc.lineAt(head).to }, scrollIntoView: true });
       }
     }
     requestAnimationFrame(() => { const ms = performance.now() - t0; view.destroy(); done(ms); });
     })();`,
    form,
  );

try {
  await page.pageReady(editor);
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, file);
  const results = {};
  for (const [form, lines, status] of [["edit", editSteps, "Macro played 100 times."], ["keys", keySteps, "Macro played 100 times."]]) {
    await setLast(lines);
    const ours = [];
    const theirs = [];
    const said = new Set();
    let undone = true;
    for (let i = 0; i < runs; i++) {
      await inPage(`async () => { const v = document.querySelector("#surface .cm-content").cmTile.root.view; v.dispatch({ selection: { anchor: 0 } }); }`);
      const played = await timePlay(100);
      ours.push(played.ms);
      said.add(played.said);
      if (!(await undoPlayback())) undone = false;
      await inPage(`async () => { const v = document.querySelector("#surface .cm-content").cmTile.root.view; v.dispatch({ selection: { anchor: 0 } }); }`);
      theirs.push(await peer(form));
    }
    results[form] = { ours: stats(ours), peer: stats(theirs) };
    const row = `${form === "edit" ? "100 edit steps × 100" : '100 Type/"Key Down"/"Key End" steps × 100 passes'} on 1 MiB, Play to the status line`;
    console.log(`${row}: ours ${fmt(results[form].ours)}; plain dispatches ${fmt(results[form].peer)}; median ratio ${(results[form].ours.median / results[form].peer.median).toFixed(2)}×`);
    const whole = said.size === 1 && said.has(status);
    if (!whole) console.log(`  the playback said: ${[...said].join(" / ")}`);
    if (!undone) console.log("  one Ctrl+Z did not take the playback back");
    verdict(row, whole && undone && results[form].ours.median <= 1000, "<= 1 s by the median, every pass played, one undo step",
      `median ${results[form].ours.median.toFixed(0)} ms${whole ? "" : ", not every pass played"}${undone ? "" : ", not one undo step"}`);
  }
} finally {
  await editor.stop();
  rmSync(folder, { recursive: true, force: true });
}
