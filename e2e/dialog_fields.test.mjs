// Dialogs with number and required fields in the real window: a value the
// dialog refuses shows the dialog's own sentence and keeps it open, rather
// than the web view's field check stopping the submit without a word.
import { test } from "node:test";
import assert from "node:assert/strict";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";


const { editor, folder } = useEditor({ folder: "docs" });

const dialogShown = (title) =>
  editor.execute(`return [...document.querySelectorAll("dialog[open] h2")].some((h) => h.textContent === arguments[0]);`, title);

/** Fills the labelled fields of the dialog titled `title`, presses `button` and answers its alert and status lines. */
async function answerDialog(title, values, button) {
  await waitFor(() => dialogShown(title), `the dialog ${title}`);
  return editor.execute(
    `const d = [...document.querySelectorAll("dialog[open]")].find((x) => x.querySelector("h2")?.textContent === arguments[0]);
     for (const [label, value] of Object.entries(arguments[1])) {
       const caption = [...d.querySelectorAll("label")].find((l) => l.textContent === label);
       const input = d.querySelector("#" + CSS.escape(caption.htmlFor));
       input.value = value;
       input.dispatchEvent(new Event("input", { bubbles: true }));
     }
     [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[2]).click();
     return [...d.querySelectorAll("[role=alert], [role=status]")].map((p) => p.textContent).filter((t) => t !== "").join(" | ");`,
    title,
    values,
    button,
  );
}

test("the font, tool, paragraph and indentation dialogs say what to mend in a refused field and stay open", async () => {
  await page.openFiles(editor, folder, { "fields.txt": "some text\n" });
  const cases = [
    [["View", "Fonts", "Set editor font…"], "Editor font", { "Size (pixels)": "40" }, "Apply", "Enter a font family and a size in the displayed range."],
    [["View", "Fonts", "Set printer font…"], "Printer font", { "Size (points)": "5" }, "Apply", "Enter a font family and a size in the displayed range."],
    [["Advanced", "External tools", "Configure external tools…"], "External tool", { "Tool name": "", Executable: "" }, "Save tool", "Enter a tool name, executable, and valid options."],
    [["Advanced", "Run program…"], "Run program", { Executable: "" }, "Run", "Enter the full path of a program."],
    [["Format", "Paragraph", "Paragraph formatting…"], "Paragraph formatting", { "Right margin (last column)": "2.5" }, "Save settings", "Enter a right margin from 1 to 400."],
    [["Format", "Indentation, tabs, and wrap…"], "Indentation, tabs, and wrap", { "Tab display width": "20" }, "Apply", "Enter a tab width from 1 to 16 and a wrap column from 0 to 20,000."],
  ];
  const shown = [];
  for (const [menu, title, values, button] of cases) {
    await page.chooseMenu(editor, ...menu);
    shown.push(await answerDialog(title, values, button));
    assert.equal(await dialogShown(title), true, title);
    await editor.execute(`[...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Cancel").click();`);
    await waitFor(() => editor.execute(`return !document.querySelector("dialog[open]");`), `the dialog ${title} to close`);
  }
  assert.deepEqual(shown, cases.map((c) => c[4]));
});
