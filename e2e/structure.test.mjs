// Breadcrumbs and sticky scroll in the real window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { openFiles, withFrame } from "./page.mjs";

const crumbs = () =>
  editor.execute(`return [...document.querySelectorAll('.editor-pane .cm-breadcrumbs .cm-crumb')].map((c) => [c.tagName, c.textContent, c.title]);`);
const status = () => editor.execute("return document.getElementById('cursor').textContent;");

async function caretAt(offset) {
  await withFrame(
    editor,
    `async (frame, offset) => { const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane")); view.dispatch({ selection: { anchor: offset } }); view.focus(); }`,
    offset,
  );
}

const { editor, scratch } = useEditor({ scratch: "bq-structure-" });

test("the breadcrumb bar shows the path and the blocks around the caret; a block crumb jumps to its line", async () => {
  const text = "export class Shape {\n  area() {\n    return 1;\n  }\n}\n";
  await openFiles(editor, scratch, { "shape.js": text });
  await waitFor(() => editor.execute("return document.querySelector('.editor-pane .cm-content')?.dataset.language === 'javascript';"), "JavaScript");
  await caretAt(text.indexOf("return"));
  const parts = scratch.split("/").filter((p) => p);
  await waitFor(async () => (await crumbs()).length === parts.length + 3, "the block crumbs");
  const shown = await crumbs();
  assert.deepEqual(shown.slice(-3), [
    ["BUTTON", "shape.js", "Go to symbol…"],
    ["BUTTON", "Shape", "Line 1: export class Shape {"],
    ["BUTTON", "area", "Line 2: area() {"],
  ]);
  assert.deepEqual(shown[0], ["SPAN", parts[0], parts[0]]);
  await editor.execute(`[...document.querySelectorAll('.editor-pane .cm-crumb-block')][0].click();`);
  await waitFor(async () => (await status()).startsWith("Ln 1, Col 1"), "the caret on the class line");

  await openFiles(editor, scratch, { "notes.txt": "plain\n  text\n" });
  await caretAt(8);
  await waitFor(async () => (await crumbs()).at(-1)?.[1] === "notes.txt", "the plain tab's crumbs");
  assert.equal((await crumbs()).filter((c) => c[0] === "BUTTON").length, 1);
});

test("sticky scroll pins the first line of the block the view has scrolled into, and hides at the top", async () => {
  const body = Array.from({ length: 200 }, (_, i) => `  const v${i} = ${i};`).join("\n");
  await openFiles(editor, scratch, { "long.js": `function outer() {\n${body}\n}\n` });
  await waitFor(() => editor.execute("return document.querySelector('.editor-pane .cm-content')?.dataset.language === 'javascript';"), "JavaScript");
  const sticky = () =>
    editor.execute(`const h = document.querySelector('.editor-pane .cm-sticky-scroll');
      return h && !h.hidden ? [...h.querySelectorAll('.cm-sticky-line')].map((r) => [r.title, r.textContent]) : null;`);
  // The view may still settle its first scroll position: scroll until the header shows.
  await waitFor(async () => {
    await editor.execute("document.querySelector('.editor-pane .cm-scroller').scrollTop = 1500;");
    return (await sticky())?.[0]?.[0] === "Line 1";
  }, "the pinned function line");
  assert.deepEqual(await sticky(), [["Line 1", "function outer() {"]]);
  await editor.execute("document.querySelector('.editor-pane .cm-scroller').scrollTop = 0;");
  await waitFor(async () => (await sticky()) === null, "the header to hide");
});
