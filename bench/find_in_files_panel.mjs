// The Find in Files panel as the window benchmarks drive it.
import { writeFileSync } from "node:fs";
import { waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";

/**
 * Opens the panel; answers its field setter and a chooser of the folder to
 * search (through the dialog answers file `answers`).
 */
export async function openFindInFiles(editor, answers) {
  await page.withFrame(
    editor,
    `async (frame) => {
      const command = frame.pageCommands().commands().find((c) => c.id === "Find in Files");
      await frame.runCommand(() => command.action());
    }`,
  );
  const setField = (name, value) =>
    editor.execute(
      `const f = document.querySelector("#project-panel [name='" + arguments[0] + "']");
       if (f.type === "checkbox") f.checked = arguments[1]; else f.value = arguments[1];
       f.dispatchEvent(new Event("change"));`,
      name,
      value,
    );
  const chooseFolder = async (folder) => {
    await setField("fif-target", "chosen");
    writeFileSync(answers, `${folder}\n`);
    await editor.execute(`[...document.querySelectorAll("#project-panel button")].find((b) => b.textContent === "Choose folders…").click();`);
    await waitFor(async () => (await editor.execute(`return document.querySelector("#project-panel .fif-place").textContent;`)) === `Searches ${folder}`, "the folder");
  };
  return { setField, chooseFolder };
}
