// The insertion and character tools in the real window: GUIDs at several
// carets, Insert file at caret from a queued dialog answer, Character
// properties through the backend, and the colour dialog's picker.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

let files = 0;

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const text = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");
const message = () => editor.execute(`return document.getElementById("message").textContent;`);

const choose = (title, ...labels) => page.chooseMenu(editor, title, ...labels);

/** Opens a new file holding the bytes, then selects the carets or ranges [from, to]. */
async function openWith(content, ranges = [[0, 0]]) {
  const name = `insert-${++files}.txt`;
  writeFileSync(join(scratch, name), content);
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(scratch, name));
  await waitFor(async () => (await inPage("(frame) => frame.tabs.tabQueries.active()?.name")) === name, "the file's tab");
  await page.selectRanges(editor, ranges);
}

/** The open message box's title and text, after closing it with OK. */
async function messageBox() {
  const shown = await waitFor(
    () =>
      editor.execute(`const d = document.querySelector("dialog[open]");
        if (!d || !d.querySelector(".dialog-text")) return null;
        const shown = { title: d.querySelector("h2").textContent, text: d.querySelector(".dialog-text").textContent };
        [...d.querySelectorAll("button")].find((b) => b.textContent === "OK").click();
        return shown;`),
    "the message box",
  );
  return shown;
}

const { editor, scratch, answers } = useEditor({ answers: true, scratch: "bq-insert-" });

test("Insert GUID puts its own version-4 UUID at each of three carets", async () => {
  await openWith("a\nb\nc", [[1, 1], [3, 3], [5, 5]]);
  await choose("Edit", "Insert", "Insert GUID");
  await waitFor(async () => (await text()).split("\n").every((l) => l.length > 30), "three GUIDs");
  const guids = (await text()).split("\n").map((l) => l.slice(1));
  for (const guid of guids) assert.match(guid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(new Set(guids).size, 3);
});

test("Insert file at caret inserts the chosen file's text as one undo step", async () => {
  const inserted = join(scratch, "inserted.txt");
  writeFileSync(inserted, "from the file\r\nsecond line");
  appendFileSync(answers, `${inserted}\n`);
  await openWith("[]", [[1, 1]]);
  await choose("Edit", "Insert", "Insert file at caret…");
  await waitFor(async () => (await text()) === "[from the file\nsecond line]", "the inserted text");
  // Undo takes the whole insertion back in one step.
  await page.press(editor, [page.keys.ctrl, "z"]);
  await waitFor(async () => (await text()) === "[]", "one undo step");
});

test("Character properties of A in a UTF-8 BOM file counts the mark; a CR LF line break is sent whole", async () => {
  await openWith("\uFEFFA", [[0, 0]]);
  await choose("Edit", "Character properties…");
  const bom = await messageBox();
  assert.equal(bom.title, "Character properties");
  assert.deepEqual(bom.text.split("\n"), [
    'Character "A"',
    "Unicode U+0041",
    "Decimal 65",
    "UTF-8 BOM bytes 41",
    "Encoded byte offset 3 (0x3)",
    "Editor offset 0",
    "Line 1, column 1",
  ]);
  await openWith("ab\r\ncd\r\nef", [[5, 5]]);
  await choose("Edit", "Character properties…");
  const crlf = (await messageBox()).text.split("\n");
  assert.deepEqual(crlf.slice(1), ["Unicode U+000A", "Decimal 10", "UTF-8 bytes 0D 0A", "Encoded byte offset 6 (0x6)", "Editor offset 5", "Line 2, column 3"]);
});

test("Insert color writes the picker's colour in the chosen format over the selection", async () => {
  await openWith("color: #FF0000;", [[7, 14]]);
  await choose("Edit", "Insert", "Insert color…");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] .color-picker");`), "the colour dialog");
  const start = await editor.execute(`const d = document.querySelector("dialog[open]");
    return { color: d.querySelector(".color-picker").value, format: d.querySelector(".color-format").value, value: d.querySelector(".color-value").value };`);
  assert.deepEqual(start, { color: "#ff0000", format: "html", value: "#FF0000" });
  const value = await editor.execute(`const d = document.querySelector("dialog[open]");
    const picker = d.querySelector(".color-picker");
    picker.value = "#336699";
    picker.dispatchEvent(new Event("input"));
    const format = d.querySelector(".color-format");
    format.value = "css";
    format.dispatchEvent(new Event("change"));
    const opacity = d.querySelector(".color-opacity");
    opacity.value = "50";
    opacity.dispatchEvent(new Event("input"));
    const value = d.querySelector(".color-value").value;
    [...d.querySelectorAll("button")].find((b) => b.textContent === "Apply").click();
    return value;`);
  assert.equal(value, "rgb(51 102 153 / 0.502)");
  await waitFor(async () => (await text()) === "color: rgb(51 102 153 / 0.502);", "the colour in the text");
  // A colour only the style engine knows starts the dialog in CSS format.
  await openWith("hsl(120 100% 50%)", [[0, 17]]);
  await choose("Edit", "Insert", "Insert color…");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] .color-picker");`), "the colour dialog");
  const named = await editor.execute(`const d = document.querySelector("dialog[open]");
    const shown = { color: d.querySelector(".color-picker").value, value: d.querySelector(".color-value").value };
    [...d.querySelectorAll("button")].find((b) => b.textContent === "Cancel").click();
    return shown;`);
  assert.deepEqual(named, { color: "#00ff00", value: "rgb(0, 255, 0)" });
});

test("Increment number at caret steps the number and names what is missing", async () => {
  await openWith("v1.9.9 and 0x0F", [[6, 6], [15, 15]]);
  await choose("Edit", "Change at caret", "Increment number at caret");
  await waitFor(async () => (await text()) === "v1.9.10 and 0x10", "the stepped numbers");
  await openWith("no number", [[2, 2]]);
  await choose("Edit", "Change at caret", "Increment number at caret");
  await waitFor(async () => (await message()) === "Put the caret on or next to a number.", "the status message");
});

test("with colour tooltips on, resting on a CSS colour shows it and Edit color replaces it", async () => {
  await choose("Settings", "Editor display", "Display CSS color tooltips");
  const name = `tooltip-${++files}.css`;
  writeFileSync(join(scratch, name), "a { color: #336699; }\n/* #ff0000 */\n");
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(scratch, name));
  await waitFor(async () => (await inPage("(frame) => frame.tabs.tabQueries.active()?.name")) === name, "the css tab");
  const hover = async (offset) => {
    const point = await inPage(
      `(frame, offset) => {
        const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane"));
        const box = view.coordsAtPos(offset);
        return { x: Math.round(box.left + 3), y: Math.round((box.top + box.bottom) / 2) };
      }`,
      offset,
    );
    await editor.webdriver("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 50, x: point.x, y: point.y }] }],
    });
  };
  await hover(13);
  const shown = await waitFor(
    () => editor.execute(`const t = document.querySelector(".cm-colourTooltip"); return t ? t.querySelector(".cm-colourText").textContent : null;`),
    "the colour tooltip",
  );
  assert.equal(shown, "#336699");
  await editor.execute(`[...document.querySelectorAll(".cm-colourTooltip button")].find((b) => b.textContent === "Edit color").click();`);
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] .color-picker");`), "the colour dialog");
  await editor.execute(`const d = document.querySelector("dialog[open]");
    const format = d.querySelector(".color-format");
    format.value = "css";
    format.dispatchEvent(new Event("change"));
    [...d.querySelectorAll("button")].find((b) => b.textContent === "Apply").click();`);
  await waitFor(async () => (await text()).startsWith("a { color: rgb(51, 102, 153); }"), "the edited colour");
  await waitFor(() => editor.execute(`return !document.querySelector("dialog[open]");`), "the colour dialog closed");
  // The colour in the comment has no tooltip: the first one goes as the pointer leaves it,
  // and none comes in the time a hover takes.
  await hover(37);
  await waitFor(() => editor.execute(`return document.querySelectorAll(".cm-colourTooltip").length === 0;`), "the first tooltip gone");
  await new Promise((r) => setTimeout(r, 1200));
  assert.equal(await editor.execute(`return document.querySelectorAll(".cm-colourTooltip").length;`), 0);
});

/** Answers the open prompt with the text and clicks its accept button; answers the prompt's label. */
async function answerPrompt(answer, accept = "Insert") {
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] input");`), "the prompt");
  return editor.execute(
    `const d = document.querySelector("dialog[open]");
     const label = d.querySelector("label").textContent;
     d.querySelector("input").value = arguments[0];
     [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[1]).click();
     return label;`,
    answer,
    accept,
  );
}

test("Insert random password asks for a length, refuses 3 and inserts 12 characters without symbols for 12n", async () => {
  await openWith("", [[0, 0]]);
  await choose("Edit", "Insert", "Insert random password…");
  assert.equal(await answerPrompt("3"), "Length");
  await waitFor(async () => (await message()) === "Enter a length from 4 to 256.", "the refusal");
  assert.equal(await text(), "");
  await choose("Edit", "Insert", "Insert random password…");
  await answerPrompt("12n");
  await waitFor(async () => (await text()).length === 12, "the password");
  assert.match(await text(), /^[A-HJ-NP-Za-km-z2-9]{12}$/);
});

test("Count words and lines shows the document and the selection", async () => {
  await openWith("don’t stop\nnow\nend", [[0, 11]]);
  await choose("Edit", "Count words and lines…");
  const shown = await messageBox();
  assert.equal(shown.title, "Word and line count");
  assert.equal(
    shown.text,
    "Document\nWords: 4\nCharacters: 18\nCharacters excluding whitespace: 15\nLines: 3\n\nSelection\nWords: 2\nCharacters: 11\nCharacters excluding whitespace: 9\nLines: 1",
  );
});
