// User scripts in the real window:
// - engine start, from new Worker to the first result, cold (the first run
//   of the page) and warm (a new worker each time), and from the start of a
//   run to its result when the worker started after the previous run waits;
//   peer: the symbol worker's first round trip (a small module worker of the
//   same page);
// - a script that replaces one letter everywhere in a 1 MiB document, from
//   Run active script to "<name> finished." with the change applied; peer:
//   the same replacement in page JavaScript dispatched on a bare view.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { fmt, stats } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

const runs = 5;
const line = "abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz 0123456789";
const text = `${Array.from({ length: Math.ceil(1_048_576 / (line.length + 1)) }, () => line).join("\n")}\n`;
const folder = mkdtempSync(join(tmpdir(), "bq-bench-scripts-"));
writeFileSync(join(folder, "big.txt"), text);
const flip = (from, to) =>
  `const d = Editor.document.find((x) => x.path.endsWith("/big.txt")); d.findReplace.replaceAll = true; d.findReplace.matchCase = true; d.findReplace.replace(${JSON.stringify(from)}, ${JSON.stringify(to)});`;
writeFileSync(join(folder, "up.js"), flip("q", "Q"));
writeFileSync(join(folder, "down.js"), flip("Q", "q"));

const editor = await startEditor();
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);

/** ms to an empty run's result; `fresh` drops the waiting worker first. */
const startTime = (fresh = true) =>
  inPage(`async (frame, fresh) => {
    if (fresh) frame.waitingWorker.discard();
    else {
      const t = performance.now();
      while (!frame.waitingWorker.ready && performance.now() - t < 5000) await new Promise((r) => setTimeout(r, 10));
      await new Promise((r) => setTimeout(r, 300));
    }
    const t0 = performance.now();
    const reply = await frame.startScriptRun("", { active: null, documents: [] }).result;
    if (reply.error !== undefined) throw new Error(reply.error);
    return performance.now() - t0;
  }`, fresh);
const peerStart = () =>
  inPage(`async (frame) => {
    const t0 = performance.now();
    const client = frame.createScanClient();
    await client.run({ text: "", extension: "txt", ruleJson: "[]" });
    const ms = performance.now() - t0;
    client.terminate();
    return ms;
  }`);

/** ms from Run active script on `name` to its finished message. */
const runTime = (name) =>
  editor.executeAsync(
    `const done = arguments[arguments.length - 1];
     const name = arguments[0];
     (async () => {
       const frame = await import("/assets/frame.js");
       const msg = document.getElementById("message");
       const t0 = performance.now();
       await frame.pageCommands().find("Run active script").action();
       if (msg.textContent !== name + " finished.") throw new Error(msg.textContent);
       done(performance.now() - t0);
     })().catch((e) => done(String(e)));`,
    name,
  );

const peerEdit = () =>
  editor.executeAsync(
    `const done = arguments[arguments.length - 1];
     (async () => {
       const frame = await import("/assets/frame.js");
       const big = frame.tabs.tabQueries.tabs().find((t) => t.name === "big.txt");
       const view = new frame.EditorView({ doc: big.state.doc, parent: document.body });
       const t0 = performance.now();
       const next = view.state.doc.toString().replaceAll("q", "Q");
       view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: next } });
       requestAnimationFrame(() => { const ms = performance.now() - t0; view.destroy(); done(ms); });
     })();`,
  );

try {
  await page.pageReady(editor);
  const cold = await startTime();
  const warm = [];
  const waiting = [];
  const bare = [];
  for (let i = 0; i < runs; i++) {
    warm.push(await startTime());
    waiting.push(await startTime(false));
    bare.push(await peerStart());
  }
  console.log(`engine start: cold ${cold.toFixed(2)} ms; warm ${fmt(stats(warm))}; bare module worker ${fmt(stats(bare))}; median ratio ${(stats(warm).median / stats(bare).median).toFixed(2)}×`);
  console.log(`run start with the waiting worker: ${fmt(stats(waiting))}; median ratio to the bare worker ${(stats(waiting).median / stats(bare).median).toFixed(2)}×`);
  verdict("script engine start, new worker to first result, cold", cold <= 300, "<= 300 ms", `${cold.toFixed(0)} ms`);

  for (const name of ["big.txt", "up.js", "down.js"]) await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, name));
  const ours = [];
  const theirs = [];
  for (let i = 0; i < runs; i++) {
    for (const name of ["up.js", "down.js"]) {
      await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, name));
      const ms = await runTime(name);
      if (typeof ms !== "number") throw new Error(`the run failed: ${ms}`);
      ours.push(ms);
    }
    theirs.push(await peerEdit());
  }
  // Where a run's time goes: the round trip through the worker with the same
  // 1 MiB input (posting it in, the engine, the reply), the rest is the page.
  const trip = [];
  for (let i = 0; i < runs; i++) {
    trip.push(
      await inPage(
        `async (frame, source) => {
          const t = performance.now();
          while (!frame.waitingWorker.ready && performance.now() - t < 5000) await new Promise((r) => setTimeout(r, 10));
          await new Promise((r) => setTimeout(r, 300));
          const big = frame.tabs.tabQueries.tabs().find((t) => t.name === "big.txt");
          const snapshot = { id: big.id, path: big.path, text: big.state.doc.toString(), anchor: 0, head: 0, eol: "\\n", encoding: "utf8", readOnly: false };
          const t0 = performance.now();
          const reply = await frame.startScriptRun(source, { active: big.id, documents: [snapshot] }).result;
          if (reply.error !== undefined) throw new Error(reply.error);
          return performance.now() - t0;
        }`,
        flip("q", "Q"),
      ),
    );
  }
  console.log(`of which the worker round trip (1 MiB in, engine, reply): ${fmt(stats(trip))}`);
  const big = await inPage(`async (frame) => frame.tabs.tabQueries.tabs().find((t) => t.name === "big.txt").state.doc.toString()`);
  if (big !== text) throw new Error("the document did not come back to its text");
  console.log(`replace a letter in 1 MiB by script: ours ${fmt(stats(ours))}; page JavaScript ${fmt(stats(theirs))}; median ratio ${(stats(ours).median / stats(theirs).median).toFixed(2)}×`);
  verdict("a script replacing a letter in 1 MiB, Run to the applied change", stats(ours).median <= 500, "<= 500 ms by the median", `median ${stats(ours).median.toFixed(0)} ms`);
} finally {
  await editor.stop();
  rmSync(folder, { recursive: true, force: true });
}
