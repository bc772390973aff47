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

const runs = 3;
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

/** ms from Play in Repeat macro… to the status line. */
async function timePlay(count, status) {
  await inPage(`async (frame) => { const v = document.querySelector("#surface .cm-content"); v.focus(); }`);
  await page.press(editor, [page.keys.ctrl, "l"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] input");`), "the Repeat macro prompt");
  return editor.executeAsync(
    `const done = arguments[arguments.length - 1];
     const [count, status] = [arguments[0], arguments[1]];
     const msg = document.getElementById("message");
     let t0;
     const observer = new MutationObserver(() => {
       if (msg.textContent === status) { observer.disconnect(); done(performance.now() - t0); }
     });
     observer.observe(msg, { childList: true, characterData: true, subtree: true });
     document.querySelector("dialog[open] input").value = String(count);
     t0 = performance.now();
     [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Play").click();`,
    count, status,
  );
}

const undoOnce = async () => {
  const before = await inPage(`async () => document.querySelector("#surface .cm-content").cmTile.root.view.state.doc.length`);
  await page.press(editor, [page.keys.ctrl, "z"]);
  const after = await inPage(`async () => document.querySelector("#surface .cm-content").cmTile.root.view.state.doc.length`);
  if (after !== text.length) throw new Error(`one undo left ${after} characters (was ${before}), not ${text.length}`);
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
    for (let i = 0; i < runs; i++) {
      await inPage(`async () => { const v = document.querySelector("#surface .cm-content").cmTile.root.view; v.dispatch({ selection: { anchor: 0 } }); }`);
      ours.push(await timePlay(100, status));
      await undoOnce();
      await inPage(`async () => { const v = document.querySelector("#surface .cm-content").cmTile.root.view; v.dispatch({ selection: { anchor: 0 } }); }`);
      theirs.push(await peer(form));
    }
    results[form] = { ours: stats(ours), peer: stats(theirs) };
    console.log(`${form === "edit" ? "100 edit steps × 100" : "100 text/key steps × 100 passes"} on 1 MiB: ours ${fmt(results[form].ours)}; plain dispatches ${fmt(results[form].peer)}; median ratio ${(results[form].ours.median / results[form].peer.median).toFixed(2)}×`);
  }
} finally {
  await editor.stop();
  rmSync(folder, { recursive: true, force: true });
}
