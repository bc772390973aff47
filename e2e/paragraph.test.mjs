// The Format menu's paragraph and line-break tools in the real window: the
// paragraph settings dialog, Reformat paragraph by its key, hard wrapping
// with its prompt, and soft wraps turned into line breaks.
import { test } from "node:test";
import assert from "node:assert/strict";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const press = (...sequence) => page.press(editor, ...sequence);
const choose = (title, ...labels) => page.chooseMenu(editor, title, ...labels);
const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const text = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");

let files = 0;

/** Opens a new file holding the text, with the caret (or range) at from..to and the editor focused. */
async function newText(content, from = 0, to = from) {
  await page.openFiles(editor, home, { [`paragraph-${++files}.txt`]: content });
  await waitFor(async () => (await text()) === content, "the file's text");
  await inPage("(frame, from, to) => frame.tabs.goTo(from, undefined, to)", from, to);
  await waitFor(() => editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), "the editor focus");
}

const { editor, home } = useEditor();

test("Paragraph formatting… saves the settings and Ctrl+T justifies the caret's paragraph in one undo step", async () => {
  const original = "The quick brown fox jumps\nover the lazy dog and runs away.\n\nNext paragraph stays.\n";
  await newText(original, 10);
  await choose("Format", "Paragraph", "Paragraph formatting…");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.paragraph-dialog[open]");`), "the dialog");
  const shown = await editor.execute(`const d = document.querySelector("dialog.paragraph-dialog");
    const labels = [...d.querySelectorAll("label")].filter((l) => !l.closest("[hidden]")).map((l) => l.textContent);
    const buttons = [...d.querySelectorAll("button")].map((b) => b.textContent);
    d.querySelector("select").value = "fill";
    d.querySelector("select").dispatchEvent(new Event("change"));
    const first = d.querySelector('[name="firstLineIndent"]').closest(".dialog-row").hidden;
    d.querySelector('[name="rightMargin"]').value = "20";
    [...d.querySelectorAll("button")].find((b) => b.textContent === "Save settings").click();
    return { title: d.querySelector("h2").textContent, labels, buttons, first };`);
  assert.deepEqual(shown, {
    title: "Paragraph formatting",
    labels: ["Alignment", "Right margin (last column)", "Left indent in columns (blank keeps paragraph indent)",
      "First-line indent in columns (optional)"],
    buttons: ["Cancel", "Save settings", "Reformat"],
    first: true,
  });
  assert.deepEqual(JSON.parse(await editor.execute(`return localStorage.getItem("brightquill-paragraph-format");`)), {
    alignment: "fill", rightMargin: 20,
  });
  assert.equal(await text(), original, "saving alone changes nothing");

  await inPage("(frame) => frame.tabs.goTo(10)");
  await press([keys.ctrl, "t"]);
  const justified = "The  quick brown fox\njumps  over the lazy\ndog and runs away.\n\nNext paragraph stays.\n";
  await waitFor(async () => (await text()) === justified, "the justified paragraph");
  await press([keys.ctrl, "z"]);
  await waitFor(async () => (await text()) === original, "one undo to bring the paragraph back");

  // Center paragraph uses the saved margin with its own alignment and leaves the saved one alone.
  await inPage("(frame) => frame.tabs.goTo(80)");
  await choose("Format", "Paragraph", "Center paragraph");
  await waitFor(async () => (await text()).endsWith("\n\n   Next paragraph\n       stays.\n"), "the centred paragraph");
  assert.equal(JSON.parse(await editor.execute(`return localStorage.getItem("brightquill-paragraph-format");`)).alignment, "fill");
});

test("Wrap at column… asks with 80, cuts at the answer, and refuses a column out of range", async () => {
  await newText("abcdefghijklmnopqrstuvwxy\nsome words here\n");
  await choose("Format", "Line breaks", "Wrap at column…");
  const shown = await page.answerPrompt(editor, "10", "Wrap");
  assert.deepEqual({ title: shown.title, label: shown.label, initial: shown.initial }, { title: "Wrap at column", label: "Column", initial: "80" });
  await waitFor(async () => (await text()) === "abcdefghij\nklmnopqrst\nuvwxy\nsome words\nhere\n", "the wrapped text");
  await choose("Format", "Line breaks", "Wrap at column…");
  await page.answerPrompt(editor, "10001", "Wrap");
  await waitFor(async () => (await message()) === "Enter a column between 1 and 10,000.", "the refusal");
  assert.equal(await text(), "abcdefghij\nklmnopqrst\nuvwxy\nsome words\nhere\n");
});

/** Where the shown editor starts each visual row of the document, read from the view itself. */
const shownRowStarts = () =>
  inPage(`(frame) => {
    const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane .cm-content").closest(".cm-editor"));
    const doc = view.state.doc;
    const starts = [];
    let top = null;
    for (let pos = 0; pos < doc.length; pos++) {
      if (doc.sliceString(pos, pos + 1) === "\\n") { top = null; continue; }
      const at = view.coordsAtPos(pos, 1).top;
      if (top !== null && at > top + view.defaultLineHeight / 2) starts.push(pos);
      top = at;
    }
    return starts;
  }`);

test("Convert word wrap to line endings breaks where the window wraps, then finds nothing more to convert", async () => {
  const words = ["alpha", "be", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu"];
  let long = "";
  for (let i = 0; i < 90; i++) long += (i ? " " : "") + words[(i * 7) % words.length];
  const original = `short line\n${long}\n${"x".repeat(30)}\n`;
  await newText(original);
  await press([keys.alt, "z"]);
  await waitFor(async () => (await message()) === "Word wrap on", "wrap on");
  await waitFor(() => editor.execute("return document.querySelector('.editor-pane .cm-content').classList.contains('cm-lineWrapping');"), "the wrapping");
  const starts = await shownRowStarts();
  assert.ok(starts.length >= 2, `the long line wraps in the window: ${starts.length} breaks`);

  let expected = original;
  for (const pos of [...starts].reverse()) {
    expected = expected[pos - 1] === " " ? expected.slice(0, pos - 1) + "\n" + expected.slice(pos) : expected.slice(0, pos) + "\n" + expected.slice(pos);
  }
  await choose("Format", "Line breaks", "Convert word wrap to line endings");
  await waitFor(async () => (await text()) !== original, "the converted text");
  assert.equal(await text(), expected);
  assert.deepEqual(await shownRowStarts(), [], "no line wraps any more");

  await choose("Format", "Line breaks", "Convert word wrap to line endings");
  await waitFor(async () => (await message()) === "No word wraps to convert.", "nothing left to convert");
  assert.equal(await text(), expected);
  await press([keys.ctrl, "z"]);
  await waitFor(async () => (await text()) === original, "one undo to bring the long line back");
  await press([keys.alt, "z"]);
  await waitFor(async () => (await message()) === "Word wrap off", "wrap off");
});
