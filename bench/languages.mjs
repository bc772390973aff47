// Languages and symbols in the real window, each beside its bare counterpart
// in the same run:
// - Go to symbol over a 100,000-line source (900 declarations, under 2 MiB):
//   F8 to the picker listing them (the worker's scan, then the list) against
//   one RegExp.test a line over the same lines on the page;
// - Highlight as on a 1 MiB JavaScript file, the chunk loaded: the choice to
//   the next frame with the support applied (the first load reported apart),
//   against installing the same language in a bare view;
// - the live preview of 1 MiB of Markdown: a key to the frame showing the
//   new page (150 ms of it the debounce) against markdown-it alone in Node,
//   and typing with the preview shown against typing without it;
// - sticky scroll while a 50,000-line JavaScript file scrolls a line each
//   frame: frame times with it on against off.
import { readFileSync, rmSync, mkdtempSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import { chooseOption, keys, openFiles, pageReady, press, runFromPalette, type, withFrame } from "../e2e/page.mjs";
import { fmt, stats } from "./timing.mjs";
import { report, verdict } from "./verdict.mjs";

const require = createRequire(join(process.cwd(), "web", "package.json"));
const dir = mkdtempSync(join(tmpdir(), "bq-languages-bench-"));

// 100,000 lines, one declaration in every 111, under 2 MiB.
const source = Array.from({ length: 100_000 }, (_, i) => (i % 111 === 0 && i / 111 < 900 ? `function f${i}(a, b) {` : `  x${i % 97} = y + ${i % 13};`)).join("\n");
const js = Array.from({ length: 40_000 }, (_, i) => `const v${i} = [${i}, "s${i}"].map((n) => n);`).join("\n").slice(0, 1024 * 1024);
const markdown = Array.from({ length: 20_000 }, (_, i) => (i % 20 === 0 ? `## Section ${i}\n` : `Some *text* with \`code\` and a [link](#s${i}) ${i}.`)).join("\n").slice(0, 1024 * 1024);
const scroll = Array.from({ length: 50_000 }, (_, i) => (i % 50 === 0 ? `function block${i}() {` : i % 50 === 49 ? "}" : `  const a${i} = ${i};`)).join("\n");

let editor;
try {
  editor = await startEditor();
  await pageReady(editor);
  console.log(`load average ${loadavg().map((v) => v.toFixed(1)).join(" ")} (other work on the machine counts)`);

  // Symbols.
  await openFiles(editor, dir, { "big.js": source });
  const f8 = [];
  const bare = [];
  for (let i = 0; i < 10; i++) {
    const t = performance.now();
    await press(editor, "\uE038");
    await waitFor(
      () => editor.execute("return document.querySelector('dialog.list-picker')?.open === true && document.querySelector('dialog.list-picker h2')?.textContent === 'Go to symbol' && !!document.querySelector('.picker-option');"),
      "the symbols",
      60_000,
    );
    f8.push(performance.now() - t);
    await press(editor, keys.escape);
    bare.push(
      await editor.execute(`const lines = arguments[0].split("\\n"); const re = /^\\s*function\\s+(\\w+)/u; const t = performance.now(); let n = 0;
        for (const line of lines) if (re.test(line)) n++; return performance.now() - t;`, source),
    );
  }
  console.log(`Go to symbol, 100,000 lines, F8 to the listed picker: ${fmt(stats(f8))}; bare RegExp.test a line on the page: ${fmt(stats(bare))}`);
  verdict("Go to symbol on 100,000 lines, F8 to the listed picker", stats(f8).median <= 300, "<= 300 ms by the median", `median ${stats(f8).median.toFixed(0)} ms`);

  // Language switch.
  await openFiles(editor, dir, { "one.js": js });
  const language = () => editor.execute("return document.querySelector('.editor-pane .cm-content')?.dataset.language ?? null;");
  const choose = async (label, wanted) => {
    await editor.execute(`document.querySelector('#icon-toolbar [data-command="Highlight as…"]').click();`);
    const t = performance.now();
    await chooseOption(editor, label);
    await waitFor(async () => (await language()) === wanted, label, 60_000);
    await editor.executeAsync("const done = arguments[0]; requestAnimationFrame(() => done());");
    return performance.now() - t;
  };
  await waitFor(async () => (await language()) === "javascript", "the first load", 60_000);
  // In the page: the option's click to the frame after the editor names its new language.
  await editor.execute(`window.__chosen = []; let clickedAt = 0;
    document.addEventListener("click", (event) => { if (event.target.closest?.(".picker-option")) clickedAt = performance.now(); }, true);
    const content = document.querySelector(".editor-pane .cm-content");
    new MutationObserver(() => { if (content.dataset.language === "javascript" && clickedAt) { const at = clickedAt; clickedAt = 0; requestAnimationFrame(() => window.__chosen.push(performance.now() - at)); } })
      .observe(content, { attributes: true, attributeFilter: ["data-language"] });`);
  const switches = [];
  for (let i = 0; i < 10; i++) {
    await choose("Plain text", null);
    switches.push(await choose("JavaScript", "javascript"));
  }
  const chosenInPage = await editor.execute("return window.__chosen;");
  // The same language installed in a bare view of the same text, to the next frame.
  const bareLanguage = await withFrame(editor, `async (frame) => {
    const view = document.querySelector("#surface .cm-content").cmTile.root.view;
    const language = view.state.facet(frame.languageFacet);
    const parent = document.createElement("div");
    parent.style.cssText = "position: fixed; left: 0; top: 0; width: 800px; height: 600px";
    document.body.append(parent);
    const slot = new frame.Compartment();
    const times = [];
    for (let i = 0; i < 10; i++) {
      const bare = new frame.EditorView({ state: frame.EditorState.create({ doc: view.state.doc, extensions: [slot.of([])] }), parent });
      await new Promise((done) => requestAnimationFrame(done));
      const t0 = performance.now();
      bare.dispatch({ effects: slot.reconfigure(language.extension) });
      await new Promise((done) => requestAnimationFrame(done));
      times.push(performance.now() - t0);
      bare.destroy();
    }
    parent.remove();
    return times;
  }`);
  const chosen = stats(chosenInPage);
  report("Highlight as JavaScript on 1 MiB, the option's click to the next frame with the language applied", chosen, {
    yardstick: `the language installed in a bare view of the text ${fmt(stats(bareLanguage))}`,
    target: "median <= 100 ms",
    met: chosen.median <= 100,
  });
  console.log(`  seen through WebDriver (the click and its polling included): ${fmt(stats(switches))}`);

  // Live preview. The page notes when each key went down, when each page was shown (the frame after the policy's
  // revision changed) and each round trip of the renderer's worker.
  await editor.execute(`window.__keyAt = 0; window.__shown = []; window.__worker = [];
    document.addEventListener("keydown", () => { window.__keyAt = performance.now(); }, true);
    const Base = window.Worker;
    window.Worker = class extends Base {
      constructor(...args) { super(...args); this.addEventListener("message", () => window.__worker.push(performance.now() - this.sent)); }
      postMessage(...args) { this.sent = performance.now(); super.postMessage(...args); }
    };`);
  await openFiles(editor, dir, { "doc.md": markdown });
  await runFromPalette(editor, "Show live preview");
  const revision = () => editor.execute("return document.querySelector('#live-preview iframe')?.contentDocument?.querySelector('meta[data-brightquill-preview]')?.getAttribute('data-brightquill-preview') ?? null;");
  await waitFor(async () => (await revision()) !== null, "the first preview", 60_000);
  // Whole page loads while the edits render: each edit should patch the page in place.
  await editor.execute(`window.__previewLoads = 0;
    document.querySelector('#live-preview iframe').addEventListener('load', () => { window.__previewLoads += 1; });`);
  await editor.execute(`const frame = document.querySelector('#live-preview iframe');
    const watch = () => {
      const policy = frame.contentDocument?.querySelector('meta[data-brightquill-preview]');
      if (policy) new MutationObserver(() => { const key = window.__keyAt; requestAnimationFrame(() => window.__shown.push(performance.now() - key)); })
        .observe(policy, { attributes: true, attributeFilter: ['data-brightquill-preview'] });
    };
    watch();
    frame.addEventListener('load', watch);`);
  const previews = [];
  await press(editor, [keys.ctrl, keys.end]);
  for (let i = 0; i < 10; i++) {
    const before = await revision();
    const t = performance.now();
    await type(editor, "x");
    await waitFor(async () => { const now = await revision(); return now !== null && now !== before; }, "the new page", 60_000);
    previews.push(performance.now() - t);
  }
  const loads = await editor.execute("return window.__previewLoads;");
  const MarkdownIt = require("markdown-it");
  const md = new MarkdownIt({ html: false, linkify: true });
  const node = [];
  for (let i = 0; i < 10; i++) {
    const t = performance.now();
    md.render(markdown);
    node.push(performance.now() - t);
  }
  const shown = await editor.execute("return window.__shown.slice(-10);");
  const worker = await editor.execute("return window.__worker.slice(-10);");
  report("live preview of 1 MiB Markdown, a key to the frame showing the new page (150 ms debounce included)", stats(shown), {
    yardstick: `markdown-it alone in Node ${fmt(stats(node))}; whole page loads among the edits: ${loads}`,
    target: "median <= 200 ms",
    met: stats(shown).median <= 200,
  });
  console.log(`  of which the worker's round trip: ${fmt(stats(worker))}; seen through WebDriver (its polling included): ${fmt(stats(previews))}`);
  // Typing in the middle of the document, a key every 200 ms (so that each renders), key to the next frame:
  // with the preview shown against hidden, alternated.
  const typing = () =>
    withFrame(editor, `async (frame) => {
      const view = document.querySelector("#surface .cm-content").cmTile.root.view;
      const at = Math.floor(view.state.doc.length / 2);
      const times = [];
      for (let i = 0; i < 20; i++) {
        await new Promise((done) => setTimeout(done, 200));
        const t0 = performance.now();
        view.dispatch({ changes: { from: at + i, insert: "y" }, selection: { anchor: at + i + 1 }, userEvent: "input.type" });
        await new Promise((done) => requestAnimationFrame(done));
        times.push(performance.now() - t0);
      }
      return times;
    }`);
  const withPreview = [];
  const withoutPreview = [];
  for (let round = 0; round < 3; round++) {
    withPreview.push(...(await typing()));
    await runFromPalette(editor, "Hide live preview");
    withoutPreview.push(...(await typing()));
    await runFromPalette(editor, "Show live preview");
    await waitFor(async () => (await revision()) !== null, "the preview again", 60_000);
  }
  const shownTyping = stats(withPreview);
  const hiddenTyping = stats(withoutPreview);
  report("typing with the live preview of 1 MiB Markdown shown, key to the next frame", shownTyping, {
    yardstick: `the same typing with the preview hidden ${fmt(hiddenTyping)}`,
    target: "p95 <= 1.2x hidden",
    met: shownTyping.p95 <= 1.2 * hiddenTyping.p95,
  });
  await runFromPalette(editor, "Hide live preview");

  // Sticky scroll.
  await openFiles(editor, dir, { "scroll.js": scroll });
  await waitFor(async () => (await language()) === "javascript", "JavaScript", 60_000);
  const frames = () =>
    editor.executeAsync(`const done = arguments[0];
      const scroller = document.querySelector('.editor-pane .cm-scroller');
      scroller.scrollTop = 0;
      const times = []; let last = performance.now(); let n = 0;
      const step = () => { const now = performance.now(); times.push(now - last); last = now; scroller.scrollTop += 19; if (++n < 240) requestAnimationFrame(step); else done(times.slice(2)); };
      requestAnimationFrame(step);`);
  // Times the sticky header's own measure (read and write) on every frame.
  await withFrame(editor, `async (frame) => {
    const view = frame.EditorView.findFromDOM(document.querySelector('.editor-pane .cm-scroller').closest('.cm-editor'));
    const request = view.requestMeasure.bind(view);
    window.__stickyWork = [];
    view.requestMeasure = (spec) => {
      if (!spec || !(spec.key?.header instanceof HTMLElement)) return request(spec);
      let reading = 0;
      return request({ ...spec,
        read: (v) => { const t = performance.now(); const r = spec.read(v); reading = performance.now() - t; return r; },
        write: (m, v) => { const t = performance.now(); spec.write(m, v); window.__stickyWork.push(reading + performance.now() - t); } });
    };
  }`);
  const on = stats(await frames());
  const work = await editor.execute("return window.__stickyWork;");
  await withFrame(editor, `async (frame) => { frame.pageCommands().commands().find((c) => c.id === "Sticky scroll").action(); }`);
  const off = stats(await frames());
  await withFrame(editor, `async (frame) => { frame.pageCommands().commands().find((c) => c.id === "Sticky scroll").action(); }`);
  console.log(`scrolling 50,000 lines a line a frame, frame time with sticky scroll: ${fmt(on)}; without: ${fmt(off)}`);
  console.log(`sticky scroll's own measure per frame: ${work.length ? fmt(stats(work)) : "not measured (no sticky measure ran)"}`);
  verdict("sticky scroll's own work per frame while scrolling 50,000 lines", work.length > 0 && stats(work).p95 <= 2, "p95 <= 2 ms",
    work.length ? `p95 ${stats(work).p95.toFixed(2)} ms` : "not measured");
} finally {
  await editor?.stop();
  rmSync(dir, { recursive: true, force: true });
}
