// Ctrl+Alt+F1 to F12 pressed on the X keyboard: X's default keymap turns them
// into the terminal-switch keys, which the web view reports as "Unidentified"
// with the function key's code. Under an X server that passes those keys on
// (its terminal-switch action removed), the real key presses still reach their
// commands: Next and Previous search result, and Copy file and line.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;
const systemKeymaps = "/usr/share/X11/xkb";
let window;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);

/** The system's keymap folder with the terminal-switch actions taken out, as a desktop that leaves those keys to programs has it. */
function passingKeymaps(into) {
  const root = join(into, "xkb");
  mkdirSync(join(root, "compat"), { recursive: true });
  for (const entry of readdirSync(systemKeymaps)) if (entry !== "compat") symlinkSync(join(systemKeymaps, entry), join(root, entry));
  for (const entry of readdirSync(join(systemKeymaps, "compat"))) {
    const from = join(systemKeymaps, "compat", entry);
    if (entry !== "xfree86") symlinkSync(from, join(root, "compat", entry));
  }
  const xfree86 = readFileSync(join(systemKeymaps, "compat", "xfree86"), "utf8");
  const passing = xfree86.replace(/action\s*=\s*SwitchScreen\([^)]*\);/g, "action = NoAction();");
  assert.notEqual(passing, xfree86, "the system keymap switches terminals on Ctrl+Alt+F1 to F12");
  writeFileSync(join(root, "compat", "xfree86"), passing);
  return root;
}

const { editor, scratch, answers } = useEditor({
  answers: true,
  scratch: "bq-terminal-keys-",
  serverArgs: (session) => ["-xkbdir", passingKeymaps(session.scratch)],
  started: () => {
    window = page.x11(editor, "xdotool", "search", "--onlyvisible", "--pid", String(editor.editorPid()), "--name", "Brightquill").split("\n").pop();
  },
});

/** Presses keys on the X keyboard (XTEST), as a user's key presses arrive. */
function xKey(chord) {
  page.x11(editor, "xdotool", "windowfocus", "--sync", window);
  page.x11(editor, "xdotool", "key", "--clearmodifiers", chord);
}

const activeTab = () =>
  inPage(`async (frame) => {
    const tab = frame.tabs.tabQueries.active();
    const head = tab.state.selection.main.head;
    return { name: tab.name, after: tab.state.doc.sliceString(head, head + 6) };
  }`);

test("Ctrl+Alt+F4 and Ctrl+Alt+Shift+F4 pressed on the X keyboard step through the search results", async () => {
  const folder = join(scratch, "tree");
  mkdirSync(folder);
  writeFileSync(join(folder, "a.txt"), "one\ntwo needle\n");
  writeFileSync(join(folder, "b.txt"), "needle first\n");
  await inPage(`async (frame) => { frame.tabs.newDocument(); }`);
  await page.press(editor, [keys.ctrl, keys.shift, "f"]);
  await waitFor(() => editor.execute(`return !document.getElementById("project-panel").hidden;`), "the Find in Files panel");
  await editor.execute(`const target = document.querySelector("#project-panel [name='fif-target']"); target.value = "chosen"; target.dispatchEvent(new Event("change"));`);
  writeFileSync(answers, `${folder}\n`);
  await editor.execute(`[...document.querySelectorAll("#project-panel button")].find((b) => b.textContent === "Choose folders…").click();`);
  await waitFor(async () => (await editor.execute(`return document.querySelector("#project-panel .fif-place").textContent;`)) === `Searches ${folder}`, "the folder");
  await editor.execute(`const query = document.querySelector("#project-panel [name='find-in-files']"); query.value = "needle"; query.dispatchEvent(new Event("change"));
    [...document.querySelectorAll("#project-panel button")].find((b) => b.textContent === "Search").click();`);
  await waitFor(async () => (await editor.execute(`return document.querySelector("#project-panel .fif-summary")?.textContent;`)) === "2 matches · 0 skipped", "the results");
  const results = await editor.execute(`return [...document.querySelectorAll("#project-panel .fif-result")].map((b) => b.textContent.split(":")[0]);`);
  await page.click(editor, "#surface .cm-content");

  xKey("ctrl+alt+F4");
  await waitFor(async () => (await activeTab()).name === results[0], "the first result from Ctrl+Alt+F4");
  assert.equal((await activeTab()).after, "needle");
  xKey("ctrl+alt+F4");
  await waitFor(async () => (await activeTab()).name === results[1], "the second result from Ctrl+Alt+F4");
  xKey("ctrl+alt+shift+F4");
  await waitFor(async () => (await activeTab()).name === results[0], "the first result again from Ctrl+Alt+Shift+F4");
  assert.equal((await activeTab()).after, "needle");
});

test("Ctrl+Alt+F8 pressed on the X keyboard copies the file and line", async () => {
  const path = join(scratch, "lines.txt");
  writeFileSync(path, "first\nsecond\nthird\n");
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); await frame.tabs.goTo(8); }`, path);
  await page.click(editor, "#surface .cm-content");
  await inPage(`async (frame) => { await frame.tabs.goTo(8); }`);
  page.setClipboardText(editor, "before");
  xKey("ctrl+alt+F8");
  await waitFor(() => page.clipboardText(editor) === `${path}:2`, "the file and line on the clipboard");
});
