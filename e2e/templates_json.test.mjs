// Text templates and the JSON tools in the real window: saving and inserting
// templates from the menu and through Auto-complete, the live JSON error item
// in the status bar, and the Inspect JSON… tree with its edits.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const press = (...sequence) => page.press(editor, ...sequence);
const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const text = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");
const caret = () => inPage("(frame) => frame.tabs.tabQueries.active().state.selection.main.head");
const selected = () =>
  inPage("(frame) => { const s = frame.tabs.tabQueries.active().state; const r = s.selection.main; return s.sliceDoc(r.from, r.to); }");

let files = 0;

/** Opens a new file holding the text, with the range from..to selected. */
async function newText(content, from = 0, to = from, extension = "txt") {
  await page.openFiles(editor, home, { [`file-${++files}.${extension}`]: content });
  await waitFor(async () => (await text()) === content, "the file's text");
  await inPage("(frame, from, to) => frame.tabs.goTo(from, undefined, to)", from, to);
}

const choose = (title, ...labels) => page.chooseMenu(editor, title, ...labels);

/** Answers the open prompt with the text and its accept button; answers what it showed. */
async function answerPrompt(answer, accept) {
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open]:not([data-answered]) input");`), "the prompt");
  return editor.execute(
    `const d = document.querySelector("dialog[open]:not([data-answered])");
     d.dataset.answered = "true";
     const input = d.querySelector("input");
     const shown = { title: d.querySelector("h2").textContent, label: d.querySelector("label").textContent };
     input.value = arguments[0];
     [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[1]).click();
     return shown;`,
    answer,
    accept,
  );
}

/** Clicks the button of the open dialog with that text. */
async function answerButton(label) {
  await waitFor(
    () =>
      editor.execute(
        `const b = [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === arguments[0]);
         if (!b) return false;
         b.click();
         return true;`,
        label,
      ),
    `the button ${label}`,
  );
}

/** Clicks the button of the open dialog whose accessible name is `name`. */
const clickNamed = (name) =>
  waitFor(
    () =>
      editor.execute(
        `const b = [...document.querySelectorAll("dialog[open] button")].find((b) => (b.getAttribute("aria-label") ?? b.textContent) === arguments[0]);
         if (!b) return false;
         b.click();
         return true;`,
        name,
      ),
    `the button named ${name}`,
  );

const { editor, home } = useEditor({ env: { LANG: "en_US.UTF-8" } });

test("a smart template saved from the selection asks for its field and leaves the caret at its mark", async () => {
  const template = "Dear [+name|Sir|Madam+],^ from [FILE_NAME][FILE_EXTENSION]";
  await newText(template, 0, template.length);
  await choose("Advanced", "Text templates", "Save selection as smart template…");
  const shown = await answerPrompt("letter", "Save");
  assert.deepEqual(shown, { title: "Save smart template", label: "Template name" });
  await waitFor(async () => (await message()) === "Template saved.", "the saved message");

  await newText("x\n", 2);
  await choose("Advanced", "Text templates", "Insert text template…");
  await page.chooseOption(editor, "letter");
  await waitFor(() => editor.execute(`return document.querySelector("dialog[open] h2")?.textContent === "Template values";`), "the values dialog");
  const field = await editor.execute(
    `const d = document.querySelector("dialog[open]");
     const input = d.querySelector("input");
     return { label: d.querySelector("label").textContent, value: input.value,
       selected: input.selectionStart === 0 && input.selectionEnd === input.value.length,
       suggestions: [...document.getElementById(input.getAttribute("list")).options].map((o) => o.value) };`,
  );
  assert.deepEqual(field, { label: "name", value: "name", selected: true, suggestions: ["name", "Sir", "Madam"] });
  await editor.execute(`document.querySelector("dialog[open] input").value = "Ann";`);
  await answerButton("Insert");
  const name = `file-${files}`;
  await waitFor(async () => (await text()) === `x\nDear Ann, from ${name}.txt`, "the expanded template");
  assert.equal(await caret(), "x\nDear Ann,".length);
  await press([keys.ctrl, "z"]);
  await waitFor(async () => (await text()) === "x\n", "one undo step");

  // Saving under the same name asks first; No keeps the old text.
  await inPage("(frame) => frame.tabs.goTo(0, undefined, 1)");
  await choose("Advanced", "Text templates", "Save selection as template…");
  await answerPrompt(" letter ", "Save");
  await waitFor(() => editor.execute(`return document.querySelector("dialog[open] .dialog-text")?.textContent ?? false;`), "the question");
  assert.equal(await editor.execute(`return document.querySelector("dialog[open] .dialog-text").textContent;`), "Replace the existing template named letter?");
  await answerButton("No");
  const stored = await editor.execute(`return JSON.parse(localStorage.getItem("brightquill-text-templates"));`);
  assert.deepEqual(stored, [{ name: "letter", text: template, smart: true }]);
});

test("Auto-complete offers templates by the word before the caret and replaces the word", async () => {
  await newText("Best regards", 0, 12);
  await choose("Advanced", "Text templates", "Save selection as template…");
  await answerPrompt("signature", "Save");
  await waitFor(async () => (await message()) === "Template saved.", "the saved message");

  await newText("Yours\nSIG", 9);
  await press([keys.ctrl, " "]);
  const option = await waitFor(
    () =>
      editor.execute(
        `const li = [...document.querySelectorAll(".cm-tooltip-autocomplete li")].find((li) => li.querySelector(".cm-completionLabel")?.textContent === "signature");
         return li ? { detail: li.querySelector(".cm-completionDetail")?.textContent } : false;`,
      ),
    "the template in the completion list",
  );
  assert.deepEqual(option, { detail: "Template" });
  await editor.execute(
    `[...document.querySelectorAll(".cm-tooltip-autocomplete li")].find((li) => li.querySelector(".cm-completionLabel")?.textContent === "signature").dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));`,
  );
  await waitFor(async () => (await text()) === "Yours\nBest regards", "the word replaced by the template");

  // The palette lists it while a writable editor is active.
  await page.runFromPalette(editor, "Insert · signature");
  await waitFor(async () => (await text()) === "Yours\nBest regardsBest regards", "the template from the palette");

  // Remove asks first; the palette then no longer lists it.
  await choose("Advanced", "Text templates", "Remove text template…");
  await page.chooseOption(editor, "signature");
  await answerButton("Yes");
  await waitFor(async () => (await message()) === "Template removed.", "the removed message");
  const stored = await editor.execute(`return JSON.parse(localStorage.getItem("brightquill-text-templates")).map((t) => t.name);`);
  assert.deepEqual(stored, ["letter"]);
});

test("the live check marks the first JSON error, and its status item goes to it", async () => {
  await newText('{\n  "a": 1,\n  "b": [1 2]\n}\n', 0, 0, "json");
  const item = () =>
    editor.execute(
      `const b = document.getElementById("json-error");
       return b.hidden ? null : { text: b.textContent, name: b.getAttribute("aria-label"), title: b.title };`,
    );
  const shown = await waitFor(item, "the JSON error item");
  assert.deepEqual(shown, {
    text: "JSON error at 3:11",
    name: 'JSON error at line 3, column 11: Expected "," or "]", found "2". Go to it',
    title: 'Expected "," or "]", found "2". Click to go to it.',
  });
  const mark = await editor.execute(`const m = document.querySelector("#surface .cm-json-error"); return m && [m.textContent, m.title];`);
  assert.deepEqual(mark, ["2", 'JSON error at 3:11: Expected "," or "]", found "2"']);
  await editor.execute(`document.getElementById("json-error").click();`);
  await waitFor(async () => (await caret()) === '{\n  "a": 1,\n  "b": [1 '.length, "the caret on the error");
  // Mending the text clears the item after the pause.
  await inPage("(frame) => frame.tabs.goTo(22, undefined, 22)");
  await page.type(editor, ",");
  await waitFor(async () => (await item()) === null, "the item to go");
});

test("Inspect JSON… shows a lazy tree whose edits apply to the editor in one step", async () => {
  const json = '{"a":1,"b":[true,{"c":"x"}]}';
  await newText(json, 0, 0, "json");
  await choose("Advanced", "JSON", "Inspect JSON…");
  const rows = () =>
    editor.execute(`return [...document.querySelectorAll('dialog[open] [role="tree"] .json-label')].map((b) => b.textContent);`);
  await waitFor(async () => (await rows()).length === 3, "the root and its members");
  assert.deepEqual(await rows(), ["Root {}", '"a" = 1', '"b" []']);
  assert.equal(await editor.execute(`return document.querySelector('dialog[open] [role="tree"]').getAttribute("aria-label");`), "JSON structure");
  // Children are made only when their container first opens.
  await editor.execute(`[...document.querySelectorAll("dialog[open] .json-label")].find((b) => b.textContent === '"b" []').click();`);
  await waitFor(async () => (await rows()).length === 5, "the array's elements");
  assert.deepEqual((await rows()).slice(3), ["[0] = true", "[1] {}"]);
  await clickNamed("Delete [0]");
  await waitFor(async () => (await text()) === '{"a":1,"b":[{"c":"x"}]}', "the element deleted");

  // Search lists matches by line; choosing one selects it.
  await choose("Advanced", "JSON", "Inspect JSON…");
  await waitFor(async () => (await rows()).length === 3, "the tree again");
  await editor.execute(
    `const d = document.querySelector("dialog[open]");
     d.querySelector('input[aria-label="Find a key or value"]').value = "X";
     [...d.querySelectorAll("button")].find((b) => b.textContent === "Find").click();`,
  );
  const found = await waitFor(
    () => editor.execute(`const r = [...document.querySelectorAll("dialog[open] .json-results button")].map((b) => b.textContent); return r.length ? r : false;`),
    "the matches",
  );
  assert.deepEqual(found, ['Line 1 · Value "x"']);
  assert.equal(await editor.execute(`return document.querySelector("dialog[open] .json-status").textContent;`), "1 match");
  await editor.execute(`document.querySelector("dialog[open] .json-results button").click();`);
  await waitFor(async () => (await selected()) === '"x"', "the match selected");

  // Format JSON re-indents by the tab width; Copy JSON Pointer copies the caret's pointer.
  await choose("Advanced", "JSON", "Format JSON");
  const formatted = await inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");
  assert.match(formatted, /^\{\n +"a": 1,\n +"b": \[\n/);
  await inPage("(frame, at) => frame.tabs.goTo(at)", formatted.indexOf('"x"') + 1);
  await choose("Advanced", "JSON", "Copy JSON Pointer");
  await waitFor(async () => (await message()) === "Copied /b/0/c", "the copied pointer");
  const clip = spawnSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", env: { ...process.env, DISPLAY: editor.display }, timeout: 5000 });
  assert.equal(clip.stdout, "/b/0/c");
});

test("Inspect JSON… on invalid text offers Go to error, and Go to JSON Pointer… selects a value", async () => {
  await newText('[1,\n 2 3]', 0, 0, "json");
  await choose("Advanced", "JSON", "Inspect JSON…");
  const shown = await waitFor(() => editor.execute(`return document.querySelector("dialog[open] .dialog-text")?.textContent ?? false;`), "the error text");
  assert.equal(shown, "Invalid JSON at line 2, column 4.");
  await answerButton("Go to error");
  await waitFor(async () => (await selected()) === "3", "the error selected");

  await newText('{"a/b":[10,{"c":true}]}', 0, 0, "json");
  await choose("Advanced", "JSON", "Go to JSON Pointer…");
  const prompt = await answerPrompt("/a~1b/1/c", "Select");
  assert.deepEqual(prompt, { title: "Go to JSON Pointer", label: "Pointer (empty selects the root)" });
  await waitFor(async () => (await selected()) === "true", "the pointed value selected");
  await choose("Advanced", "JSON", "Go to JSON Pointer…");
  await answerPrompt("/a~2b", "Select");
  await waitFor(async () => (await message()) === "Use ~0 for a tilde and ~1 for a slash in a key.", "the tilde message");
});
