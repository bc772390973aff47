// Languages in the real window: the guess from the name, Highlight as…, the
// size limit, Save As under a new name and loads that finish after a switch.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { chooseOption, openFiles, withFrame } from "./page.mjs";

const status = () => editor.execute("return document.getElementById('cursor').textContent;");
const shown = () =>
  editor.execute(`const content = document.querySelector('.editor-pane .cm-content');
    return { language: content?.dataset.language ?? null, tokens: content ? content.querySelectorAll('.cm-line span').length : 0 };`);

async function highlightAs(label) {
  await editor.execute(`document.querySelector('#icon-toolbar [data-command="Highlight as…"]').click();`);
  await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the Highlight as picker");
  assert.equal(await editor.execute("return document.querySelector('dialog.list-picker h2')?.textContent ?? null;"), "Highlight as");
  await chooseOption(editor, label);
}

const { editor, scratch, answers } = useEditor({ answers: true, scratch: "bq-languages-" });

test("a tab is highlighted for the language its name suggests, or the one chosen", async () => {
  await openFiles(editor, scratch, { "tool.py": "def f(x):\n    return x + 1\n" });
  await waitFor(async () => (await shown()).language === "python", "Python support");
  assert.ok((await shown()).tokens > 0);
  assert.match(await status(), /Python/);

  await highlightAs("Plain text");
  await waitFor(async () => (await shown()).language === null, "plain text");
  assert.equal((await shown()).tokens, 0);
  assert.match(await status(), /Plain text/);
  await highlightAs("Automatic");
  await waitFor(async () => (await shown()).language === "python", "Python again");
  assert.match(await status(), /Python/);

  await openFiles(editor, scratch, { Dockerfile: "FROM debian:12\nRUN true\n" });
  await waitFor(async () => /Dockerfile/.test(await status()), "the Dockerfile language");
  await openFiles(editor, scratch, { "notes.MD": "# Title\n\n*word*\n" });
  await waitFor(async () => (await shown()).language === "markdown", "Markdown for .MD");
});

test("a file over 2 MiB is plain text until a language is chosen", async () => {
  const line = "const value = [1, 2, 3].map((n) => n * 2);\n";
  await openFiles(editor, scratch, { "big.js": line.repeat(Math.ceil((3 * 1024 * 1024) / line.length)) });
  await waitFor(async () => /Plain text/.test(await status()), "plain text for 3 MiB");
  assert.equal((await shown()).language, null);
  await highlightAs("JavaScript");
  await waitFor(async () => (await shown()).language === "javascript", "JavaScript chosen");
  assert.ok((await shown()).tokens > 0);
});

test("Save As under a new name takes the new name's language; a switch during a load keeps each tab's own", async () => {
  await openFiles(editor, scratch, { "script.txt": "fn main() {}\n" });
  await waitFor(async () => /Plain text/.test(await status()), "plain text for .txt");
  writeFileSync(answers, `${join(scratch, "script.rs")}\n`);
  await withFrame(editor, "async (frame) => { await frame.tabs.saveAs(); }");
  await waitFor(async () => (await shown()).language === "rust", "Rust after Save As");
  assert.match(await status(), /Rust/);

  // Two languages not loaded yet, both loading while the tabs switch.
  writeFileSync(join(scratch, "a.go"), "package main\n");
  writeFileSync(join(scratch, "b.sql"), "SELECT 1;\n");
  await withFrame(
    editor,
    `async (frame, a, b) => { await Promise.all([frame.tabs.openPath(a), frame.tabs.openPath(b)]); await frame.tabs.openPath(b); }`,
    join(scratch, "a.go"),
    join(scratch, "b.sql"),
  );
  await waitFor(async () => (await shown()).language === "sql", "SQL in the SQL tab");
  // Opening an open file activates its tab.
  await withFrame(editor, `async (frame, a) => { await frame.tabs.openPath(a); }`, join(scratch, "a.go"));
  await waitFor(async () => /Go\b/.test(await status()), "the Go tab");
  await waitFor(async () => (await shown()).language === "go", "Go in the Go tab");
});

test("Highlight as lists the languages case- and accent-insensitively under the C locale the editor runs in", async () => {
  await openFiles(editor, scratch, { "order.txt": "words\n" });
  await editor.execute(`document.querySelector('#icon-toolbar [data-command="Highlight as…"]').click();`);
  await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the Highlight as picker");
  const labels = await editor.execute(`return [...document.querySelectorAll("dialog.list-picker .picker-option .picker-label")].map((l) => l.textContent);`);
  await editor.execute(`document.querySelector("dialog.list-picker").close();`);
  assert.equal(editor.env.LANG, "C.UTF-8");
  assert.deepEqual(labels.slice(0, 2), ["Automatic", "Plain text"]);
  const names = labels.slice(2);
  const order = new Intl.Collator("en-US", { sensitivity: "base", numeric: true });
  assert.deepEqual(names, [...names].sort(order.compare));
  // Where code-point order would differ: capitals first, lower-case names last.
  assert.deepEqual(names.slice(0, 3), ["Angular Template", "APL", "ASN.1"]);
  assert.ok(names.indexOf("Dart") < names.indexOf("diff") && names.indexOf("diff") < names.indexOf("Dockerfile"));
});
