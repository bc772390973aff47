// The live preview in the real window: Markdown and HTML rendered in a frame
// that runs no script and fetches nothing, fragment links, and
// one render after a burst of typing with the scroll kept.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { keys, openFiles, press, runFromPalette, type, withFrame } from "./page.mjs";

let server;
let requests = 0;
let port;

const inFrame = (body) =>
  editor.execute(`const doc = document.querySelector('#live-preview iframe')?.contentDocument;
    if (!doc || !doc.querySelector('meta[data-brightquill-preview]')) return null;
    return (${body})(doc);`);
const busy = () => editor.execute("return document.querySelector('#live-preview iframe')?.getAttribute('aria-busy') === 'true';");

const caret = () => withFrame(editor, "async (frame) => frame.tabs.tabQueries.active().state.selection.main.head");

/** Where the centre of an element of the frame's page lies in the window. */
const pointInFrame = (selector) =>
  editor.execute(`const frame = document.querySelector('#live-preview iframe');
    const box = frame.getBoundingClientRect();
    const target = frame.contentDocument.querySelector(arguments[0]).getBoundingClientRect();
    return [Math.round(box.left + target.left + Math.min(target.width / 2, 20)), Math.round(box.top + target.top + target.height / 2)];`, selector);

/** Real presses of the left button at a point of the window. */
async function pointerAt([x, y], clicks) {
  const actions = [{ type: "pointerMove", x, y, origin: "viewport", duration: 20 }];
  for (let i = 0; i < clicks; i++) actions.push({ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 });
  await editor.webdriver("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
  await editor.webdriver("DELETE", "/actions");
}

async function settled() {
  await waitFor(async () => !(await busy()) && (await inFrame("(doc) => true")) === true, "the preview to render");
}

const { editor, scratch } = useEditor({
  scratch: "bq-preview-",
  prepare: async () => {
    server = createServer((_, response) => {
      requests += 1;
      response.end("x");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    port = server.address().port;
  },
});

after(async () => {
  server?.close();
});

test("Markdown renders beside the editor in a frame sandboxed without scripts", async () => {
  const text = "# Notes\n\n<script>parent.document.title = 'ran'</script>\n\n- [x] done\n- [ ] open\n\nfirst line\nsecond line\n";
  await openFiles(editor, scratch, { "notes.md": text });
  await runFromPalette(editor, "Show live preview");
  await settled();
  assert.equal(await editor.execute("return document.getElementById('live-preview').hidden;"), false);
  assert.equal(await editor.execute("return document.querySelector('#live-preview iframe').title;"), "Markdown preview");
  const page = await inFrame(`(doc) => ({
    heading: doc.querySelector('h1')?.textContent,
    scripts: doc.querySelectorAll('script').length,
    shownScript: doc.body.textContent.includes("<script>"),
    boxes: [...doc.querySelectorAll('li input')].map((b) => [b.checked, b.disabled]),
  })`);
  assert.deepEqual(page, { heading: "Notes", scripts: 0, shownScript: true, boxes: [[true, true], [false, true]] });
  assert.notEqual(await editor.execute("return document.title;"), "ran");

  // A real double-click on the paragraph puts the caret at its first line.
  await pointerAt(await pointInFrame("p:last-of-type"), 2);
  await waitFor(async () => (await caret()) === text.indexOf("first line"), "the caret at the paragraph");
  // A drag selects the page's text.
  const [x, y] = await pointInFrame("h1");
  await editor.webdriver("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
    { type: "pointerMove", x: x - 15, y, origin: "viewport" }, { type: "pointerDown", button: 0 },
    { type: "pointerMove", x: x + 200, y, origin: "viewport", duration: 100 }, { type: "pointerUp", button: 0 },
  ] }] });
  await editor.webdriver("DELETE", "/actions");
  assert.equal(await inFrame("(doc) => doc.getSelection().toString()"), "Notes");
  assert.equal(await editor.execute("return document.querySelector('#live-preview iframe').getAttribute('sandbox');"), "allow-same-origin");
  assert.equal(await editor.execute("return document.querySelector('#live-preview iframe').getAttribute('referrerpolicy');"), "no-referrer");
});

test("an HTML tab runs no script, loads nothing from the network, and only fragment links move", async () => {
  const filler = "<p>filler</p>".repeat(200);
  const html =
    `<html><head><script>parent.document.title = 'ran'</script></head><body>` +
    `<p><a id="out" href="http://127.0.0.1:${port}/page">out</a> <a id="in" href="#usage">in</a></p>` +
    `<img src="http://127.0.0.1:${port}/i.png"><img id="inline" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">` +
    `<button onclick="parent.document.title = 'ran'">b</button>` +
    // Everything else that could fetch or write.
    `<img srcset="http://127.0.0.1:${port}/srcset.png 1x"><div style="background: url(http://127.0.0.1:${port}/bg.png)">bg</div>` +
    `<style>@import url(http://127.0.0.1:${port}/import.css); p { background-image: url(http://127.0.0.1:${port}/p.png); }</style>` +
    `<link rel="stylesheet" href="http://127.0.0.1:${port}/link.css"><video poster="http://127.0.0.1:${port}/poster.png"></video>` +
    `<object data="http://127.0.0.1:${port}/object"></object><iframe src="http://127.0.0.1:${port}/frame"></iframe>` +
    `<meta http-equiv="refresh" content="0;url=http://127.0.0.1:${port}/refresh"><a id="ping" ping="http://127.0.0.1:${port}/ping">ping</a>` +
    `<img src="missing.png" onerror="parent.document.title = 'ran'">` +
    `<script>parent.__BRIGHTQUILL__.invoke("save_file", { path: ${JSON.stringify(join(scratch, "written-by-preview"))}, text: "x" });</script>` +
    `${filler}<h2 id="usage">Usage</h2></body></html>`;
  await openFiles(editor, scratch, { "page.html": html });
  await runFromPalette(editor, "Show live preview");
  await settled();
  assert.equal(await editor.execute("return document.querySelector('#live-preview iframe').title;"), "HTML preview");
  await inFrame("(doc) => { doc.querySelector('button').click(); doc.getElementById('out').click(); return true; }");
  await pointerAt(await pointInFrame("#in"), 1);
  await waitFor(async () => (await inFrame("(doc) => doc.defaultView.scrollY > 0")) === true, "the fragment link to scroll");
  assert.notEqual(await editor.execute("return document.title;"), "ran");
  assert.equal(await inFrame("(doc) => doc.querySelectorAll('script').length"), 0);
  await inFrame("(doc) => { doc.getElementById('ping').click(); return true; }");
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(requests, 0);
  assert.equal(existsSync(join(scratch, "written-by-preview")), false);
  assert.equal(await inFrame("(doc) => doc.getElementById('inline').naturalWidth"), 1);
});

test("typing quickly renders once after the last key and keeps the scroll", async () => {
  const lines = Array.from({ length: 300 }, (_, i) => `line ${i}\n`).join("\n");
  await openFiles(editor, scratch, { "long.md": lines });
  await runFromPalette(editor, "Show live preview");
  await settled();
  // A wheel turn over the page scrolls it.
  const [x, y] = await pointInFrame("p");
  await editor.webdriver("POST", "/actions", { actions: [{ type: "wheel", id: "wheel", actions: [
    { type: "scroll", x, y, deltaX: 0, deltaY: 300, origin: "viewport" },
  ] }] });
  await waitFor(async () => (await inFrame("(doc) => doc.defaultView.scrollY")) > 0, "the wheel to scroll the page");
  await inFrame("(doc) => { doc.defaultView.scrollTo(0, 400); return true; }");
  // Each render shows its revision on the page's policy element: a page patched in place or loaded afresh.
  await editor.execute(`window.__previewRenders = [];
    const frame = document.querySelector('#live-preview iframe');
    const policy = frame.contentDocument.querySelector('meta[data-brightquill-preview]');
    const rendered = () => window.__previewRenders.push(performance.now());
    new MutationObserver((changes) => changes.forEach(rendered)).observe(policy, { attributes: true, attributeFilter: ['data-brightquill-preview'] });
    frame.addEventListener('load', rendered);`);
  await press(editor, [keys.ctrl, keys.end]);
  await editor.execute(`window.__keyTimes = [];
    document.addEventListener('keydown', () => window.__keyTimes.push(performance.now()), { capture: true });`);
  await type(editor, "abcde");
  await settled();
  await waitFor(async () => (await inFrame("(doc) => doc.body.textContent.includes('abcde')")) === true, "the typed text");
  await new Promise((resolve) => setTimeout(resolve, 400));
  // One render after the last key, and one more only for each pause between keys as long as the wait
  // (a loaded machine can space the keys out).
  const { renders, keyTimes } = await editor.execute("return { renders: window.__previewRenders, keyTimes: window.__keyTimes };");
  const pauses = keyTimes.slice(1).filter((t, i) => t - keyTimes[i] >= 140).length;
  assert.equal(keyTimes.length, 5);
  assert.ok(renders.length >= 1 && renders.length <= 1 + pauses, `${renders.length} renders for ${pauses} pauses`);
  assert.ok(renders[renders.length - 1] > keyTimes[keyTimes.length - 1], "a render after the last key");
  assert.equal(await inFrame("(doc) => Math.round(doc.defaultView.scrollY)"), 400);
});

test("edits at the start, in the middle and at the end patch the page in place to what a whole render shows", async () => {
  const blocks = Array.from({ length: 40 }, (_, i) => (i % 5 === 0 ? `## Part ${i}` : i % 7 === 0 ? `- [x] item ${i}\n- item` : `Paragraph ${i} with *stress* and [a link](#part-${i}).`));
  const text = blocks.join("\n\n") + "\n";
  await openFiles(editor, scratch, { "patched.md": text });
  await runFromPalette(editor, "Show live preview");
  await settled();
  const page = () => inFrame("(doc) => [[...doc.head.children].slice(1).map((e) => e.outerHTML).join(''), doc.body.outerHTML]");
  const revisionShown = () => inFrame("(doc) => doc.querySelector('meta[data-brightquill-preview]').getAttribute('data-brightquill-preview')");
  await editor.execute(`window.__previewLoads = 0;
    document.querySelector('#live-preview iframe').addEventListener('load', () => { window.__previewLoads += 1; });`);
  const middle = text.indexOf("Paragraph 22");
  const enter = keys.enter;
  for (const [at, typed] of [[text.length, `${enter}${enter}The end.`], [middle, `In the middle${enter}${enter}`], [0, `# Start${enter}${enter}`]]) {
    const before = await revisionShown();
    await withFrame(editor, "async (frame, at) => frame.tabs.goTo(at)", at);
    await type(editor, typed);
    await waitFor(async () => (await revisionShown()) !== before && !(await busy()), "the patched page");
  }
  assert.equal(await editor.execute("return window.__previewLoads;"), 0);
  const patched = await page();
  assert.match(patched[1], /The end\./);
  assert.match(patched[1], /In the middle/);
  assert.match(patched[1], /<h1 data-brightquill-source="0">Start<\/h1>/);
  // A whole render of the same text.
  await runFromPalette(editor, "Hide live preview");
  await runFromPalette(editor, "Show live preview");
  await settled();
  await waitFor(async () => (await editor.execute("return window.__previewLoads;")) > 0, "the whole page");
  assert.deepEqual(await page(), patched);
});
