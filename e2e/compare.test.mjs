// Compare dialogs, the byte report, folder compare and copies, and the change
// gutters in the real window, on real files and real git repositories.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startEditor, waitFor } from "./harness.mjs";
import * as page from "./page.mjs";

const { keys, pageReady } = page;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const press = (...sequence) => page.press(editor, ...sequence);

let editor;
let folder;
let answers;

const git = (cwd, ...args) =>
  execFileSync("git", args, { cwd, env: { ...process.env, GIT_CONFIG_NOSYSTEM: "1", HOME: editor.home }, stdio: "pipe" });

/** A new git repository `name` in the work folder with `file` committed holding `text`; answers its folder. */
function committed(name, file, text) {
  const repo = join(folder, name);
  mkdirSync(repo);
  git(repo, "init", "-q");
  git(repo, "config", "user.email", "t@example.com");
  git(repo, "config", "user.name", "T");
  writeFileSync(join(repo, file), text);
  git(repo, "add", file);
  git(repo, "commit", "-qm", name);
  return repo;
}

function queueAnswers(...lines) {
  writeFileSync(answers, lines.map((l) => `${l}\n`).join(""));
}

/** Runs a command by its label through the command palette. */
const runCommand = (label) => page.runFromPalette(editor, label);

const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const diffStatus = () => editor.execute(`return document.querySelector("dialog.file-diff .file-diff-status")?.textContent ?? null;`);
const clickIn = (selector, text) =>
  editor.execute(
    `const b = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent === arguments[1]);
     if (!b) throw new Error("no " + arguments[1]);
     b.click();`,
    selector,
    text,
  );
const documentText = () => editor.execute(`return [...document.querySelectorAll("#surface .cm-line")].map((l) => l.textContent).join("\\n");`);

async function closeAll() {
  await editor.execute(`document.querySelectorAll("dialog[open]").forEach((d) => d.dispatchEvent(new Event("bq-dismiss")));`);
  await inPage(`async (frame) => {
    const all = frame.tabs.tabQueries.tabs();
    for (const tab of [...all]) { tab.clean = tab.state?.doc ?? tab.clean; }
    await frame.tabs.closeAll();
  }`);
}

async function open(path) {
  await inPage(`(frame, path) => frame.tabs.openPath(path).then(() => undefined)`, path);
}

before(async () => {
  const scratch = join(process.env.TMPDIR ?? "/tmp", `bq-compare-${process.pid}`);
  mkdirSync(scratch, { recursive: true });
  answers = join(scratch, "dialog-answers");
  writeFileSync(answers, "");
  editor = await startEditor({ env: { BRIGHTQUILL_DIALOG_ANSWERS: answers } });
  folder = join(editor.home, "work");
  mkdirSync(folder);
  await pageReady(editor);
});

after(async () => {
  await editor?.stop();
  if (answers) rmSync(join(answers, ".."), { recursive: true, force: true });
});

test("compare with the last commit in both layouts, and take the original of the last of three differences", async () => {
  const lines = Array.from({ length: 30 }, (_, i) => `line ${i + 1}`);
  const repo = committed("repo", "notes.txt", lines.join("\n") + "\n");
  const edited = [...lines];
  edited[2] = "changed 3";
  edited[14] = "changed 15";
  edited[27] = "changed 28";
  writeFileSync(join(repo, "notes.txt"), edited.join("\n") + "\n");
  await open(join(repo, "notes.txt"));

  await runCommand("Compare with last commit");
  await waitFor(async () => (await diffStatus()) === "3 differences", "the comparison");
  assert.equal(await editor.execute(`return document.querySelector("dialog.file-diff h2").textContent;`), "Last commit → notes.txt");
  assert.equal(await editor.execute(`return document.querySelector("dialog.file-diff").getAttribute("aria-label");`), "Compare files");
  // Side by side keeps the current difference.
  await clickIn("dialog.file-diff button", "Previous difference");
  assert.equal(await diffStatus(), "Difference 3 of 3");
  await editor.execute(`const s = document.querySelector('dialog.file-diff select'); s.value = "split"; s.dispatchEvent(new Event("change"));`);
  assert.equal(await diffStatus(), "Difference 3 of 3");
  assert.deepEqual(
    await editor.execute(`return [...document.querySelectorAll("dialog.file-diff .cm-content")].map((c) => c.getAttribute("aria-label"));`),
    ["Original text", "Compared text"],
  );
  assert.equal(await editor.execute(`return localStorage.getItem("brightquill-diff-layout");`), "split");
  await clickIn("dialog.file-diff button", "Use original for this difference");
  await waitFor(async () => (await diffStatus()) === "Difference 2 of 2", "the new last difference");
  await clickIn("dialog.file-diff button", "Close");
  const text = await documentText();
  assert.match(text, /line 28/);
  assert.match(text, /changed 15/);
  // The keys step the dialog while it is open (X turns a real Ctrl+Alt+F7 into a terminal switch).
  await runCommand("Compare with last commit");
  await waitFor(async () => (await diffStatus()) === "2 differences", "the comparison again");
  const stepKey = (shift) =>
    editor.execute(
      `document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "F7", code: "F7", ctrlKey: true, altKey: true, shiftKey: arguments[0], bubbles: true, cancelable: true }));`,
      shift,
    );
  await stepKey(false);
  assert.equal(await diffStatus(), "Difference 1 of 2");
  await stepKey(true);
  assert.equal(await diffStatus(), "Difference 2 of 2");
  await clickIn("dialog.file-diff button", "Close");
  await editor.execute(`localStorage.removeItem("brightquill-diff-layout");`);
  await closeAll();
});

test("Advanced › Next difference and Previous difference step the comparison that shows", async () => {
  const lines = Array.from({ length: 30 }, (_, i) => `row ${i + 1}`);
  const repo = committed("steps", "steps.txt", lines.join("\n") + "\n");
  const edited = lines.map((line, i) => ([1, 12, 25].includes(i) ? `edited ${i + 1}` : line));
  writeFileSync(join(repo, "steps.txt"), edited.join("\n") + "\n");
  await open(join(repo, "steps.txt"));
  const advancedRows = async () => {
    await editor.execute(`document.querySelector('#menu-bar [data-menu="Advanced"]').click();`);
    const rows = await editor.execute(
      `return [...document.querySelectorAll(".menu-bar-popup .menu-item")]
         .map((i) => [i.querySelector(".menu-label")?.textContent.trim(), i.querySelector(".menu-shortcut")?.textContent ?? "", i.disabled])
         .filter(([label]) => label.endsWith(" difference"));`,
    );
    await editor.execute(`document.querySelector('#menu-bar [data-menu="Advanced"]').click();`);
    return rows;
  };
  // Without a comparison the rows are listed with their keys, and disabled.
  assert.deepEqual(await advancedRows(), [
    ["Next difference", "Ctrl+Alt+F7", true],
    ["Previous difference", "Ctrl+Alt+Shift+F7", true],
  ]);
  await runCommand("Compare with last commit");
  await waitFor(async () => (await diffStatus()) === "3 differences", "the comparison");
  await page.chooseMenu(editor, "Advanced", "Next difference");
  await waitFor(async () => (await diffStatus()) === "Difference 1 of 3", "the first difference");
  await page.chooseMenu(editor, "Advanced", "Previous difference");
  await waitFor(async () => (await diffStatus()) === "Difference 3 of 3", "the last difference, wrapped round");
  await page.chooseMenu(editor, "Advanced", "Next difference");
  await waitFor(async () => (await diffStatus()) === "Difference 1 of 3", "the first difference again");
  assert.equal(await editor.execute(`return document.querySelector("dialog.file-diff")?.open ?? false;`), true);
  await clickIn("dialog.file-diff button", "Close");
  assert.deepEqual((await advancedRows()).map(([, , disabled]) => disabled), [true, true]);
  await closeAll();
});

test("a 3 MiB text is refused, and a prefix file reports the end of file", async () => {
  const repo = committed("big", "big.txt", "x".repeat(3 * 1024 * 1024));
  await open(join(repo, "big.txt"));
  await runCommand("Compare with last commit");
  await waitFor(async () => (await message()) === "Compare supports text files up to 2 MiB.", "the refusal");
  await closeAll();

  writeFileSync(join(folder, "short.txt"), "abc");
  writeFileSync(join(folder, "long.txt"), "abcd");
  await open(join(folder, "short.txt"));
  queueAnswers(join(folder, "long.txt"));
  await runCommand("Compare bytes with another file…");
  const shown = await waitFor(
    () => editor.execute(`const d = document.querySelector("dialog[open]"); return d && d.querySelector("h2").textContent === "Binary comparison" ? d.querySelector(".dialog-text").textContent : null;`),
    "the byte report",
  );
  assert.equal(shown, "First difference at 0x3\nshort.txt · 3 bytes · end of file\nlong.txt · 4 bytes · 0x64");
  assert.equal(await message(), "First byte difference at 0x3");
  await clickIn("dialog[open] .dialog-buttons button", "OK");
  await closeAll();
});

async function compareFolders(left, right) {
  await runCommand("Compare folders…");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.folder-compare");`), "the folder dialog");
  await editor.execute(
    `const d = document.querySelector("dialog.folder-compare");
     d.querySelector('[aria-label="Left folder"]').value = arguments[0];
     d.querySelector('[aria-label="Right folder"]').value = arguments[1];
     d.querySelector("form").requestSubmit();`,
    left,
    right,
  );
}
const folderStatus = () => editor.execute(`return document.querySelector("dialog.folder-compare .folder-compare-status").textContent;`);

test("200 differences show in three pages, and an applied plan empties the table", async () => {
  const left = join(folder, "left");
  const right = join(folder, "right");
  mkdirSync(left);
  mkdirSync(right);
  for (let i = 0; i < 200; i++) writeFileSync(join(left, `f${String(i).padStart(3, "0")}.txt`), `left ${i}`);
  await compareFolders(left, right);
  await waitFor(async () => (await folderStatus()) === "200 differences · 0 unavailable · 200 shown", "the rows");
  const range = () => editor.execute(`return document.querySelector("dialog.folder-compare .folder-compare-range").textContent;`);
  assert.equal(await range(), "1–80 of 200");
  await clickIn("dialog.folder-compare button", "Next page");
  await clickIn("dialog.folder-compare button", "Next page");
  assert.equal(await range(), "161–200 of 200");
  assert.equal(await editor.execute(`return document.querySelectorAll("dialog.folder-compare tbody tr").length;`), 40);
  // A left-only row offers Skip and Left → Right only.
  assert.deepEqual(
    await editor.execute(`return [...document.querySelector('[aria-label="Copy direction for f199.txt"]').options].map((o) => o.textContent);`),
    ["Skip", "Left → Right"],
  );
  await editor.execute(`const s = document.querySelector('[aria-label="Copy direction for f199.txt"]'); s.value = "right"; s.dispatchEvent(new Event("change"));`);
  await clickIn("dialog.folder-compare button", "Review copies");
  const question = await waitFor(
    () => editor.execute(`const d = [...document.querySelectorAll("dialog[open]")].find((x) => x.querySelector("h2")?.textContent === "Apply folder copies"); return d ? d.querySelector(".dialog-text").textContent : null;`),
    "the confirmation",
  );
  assert.equal(question, `Apply 1 copy?\n${left}\n${right}\n\nLeft → Right  f199.txt`);
  await clickIn("dialog[open] .dialog-buttons button", "Yes");
  await waitFor(async () => (await folderStatus()) === "1 copied · 0 skipped. Compare again to refresh the results.", "the copy");
  assert.equal(await editor.execute(`return document.querySelectorAll("dialog.folder-compare tbody tr").length;`), 0);
  assert.equal(readFileSync(join(right, "f199.txt"), "utf8"), "left 199");
  await clickIn("dialog.folder-compare button", "Close");
});

test("copying many planned files answers each one: a source edited since the comparison, a read-only destination and a vanished folder skip alone", async () => {
  const left = join(folder, "many-left");
  const right = join(folder, "many-right");
  const relatives = [];
  for (let i = 0; i < 120; i++) {
    const relative = `g${i % 4}/f${String(i).padStart(3, "0")}.txt`;
    mkdirSync(join(left, `g${i % 4}`), { recursive: true });
    mkdirSync(join(right, `g${i % 4}`), { recursive: true });
    writeFileSync(join(left, relative), `left ${i}`);
    if (i % 2 === 0) writeFileSync(join(right, relative), `right ${i}`);
    relatives.push(relative);
  }
  for (const side of [left, right]) {
    mkdirSync(join(side, "h"));
    writeFileSync(join(side, "h/x.txt"), side === left ? "left x" : "right");
  }
  relatives.push("h/x.txt");
  chmodSync(join(right, "g2/f002.txt"), 0o444);
  await compareFolders(left, right);
  await waitFor(async () => (await folderStatus()) === "121 differences · 0 unavailable · 121 shown", "the rows");
  // Left → Right on every row, page by page.
  for (let pageShown = 0; pageShown < 2; pageShown++) {
    // Each choice renders the table again, so the next select is looked up afresh.
    await editor.execute(`for (;;) {
      const s = [...document.querySelectorAll("dialog.folder-compare select[aria-label^='Copy direction for']")].find((x) => x.value === "");
      if (!s) break;
      s.value = "right";
      s.dispatchEvent(new Event("change"));
    }`);
    if (pageShown === 0) await clickIn("dialog.folder-compare button", "Next page");
  }
  writeFileSync(join(left, "g0/f004.txt"), "edited after the comparison");
  rmSync(join(right, "h"), { recursive: true });
  await clickIn("dialog.folder-compare button", "Review copies");
  const question = await waitFor(() => editor.execute(`const d = [...document.querySelectorAll("dialog[open]")].find((x) => x.querySelector("h2")?.textContent === "Apply folder copies"); return d ? d.querySelector(".dialog-text").textContent : null;`), "the confirmation");
  assert.ok(question.startsWith("Apply 121 copies?"), question);
  await clickIn("dialog[open] .dialog-buttons button", "Yes");
  await waitFor(async () => (await folderStatus()).includes("copied ·"), "the copy", 60_000);
  assert.equal(await folderStatus(), "118 copied · 3 skipped. Compare again to refresh the results.");
  const report = await editor.execute(`return document.querySelector("dialog.folder-compare .folder-compare-report").textContent;`);
  const sorted = [...relatives].sort();
  const issues = {
    "g0/f004.txt": "The source changed. Compare the folders again.",
    "g2/f002.txt": "f002.txt is read-only. Clear its Read-only box in the file manager's Properties, or use Save As.",
    "h/x.txt": "No such file or directory (os error 2)",
  };
  assert.equal(report, sorted.filter((r) => r in issues).map((r) => `${r} — ${issues[r]}`).join("\n"));
  for (const relative of relatives) {
    if (relative in issues) continue;
    assert.equal(readFileSync(join(right, relative), "utf8"), `left ${Number(relative.slice(-7, -4))}`, relative);
  }
  assert.equal(readFileSync(join(right, "g2/f002.txt"), "utf8"), "right 2");
  await clickIn("dialog.folder-compare button", "Close");
});

test("closing the folder dialog while comparing sends the cancel and drops the late answer", async () => {
  const left = join(folder, "slow-left");
  const right = join(folder, "slow-right");
  mkdirSync(left);
  mkdirSync(right);
  // Two equal sparse files take long to compare byte by byte.
  execFileSync("truncate", ["-s", "8G", join(left, "big.bin")]);
  execFileSync("truncate", ["-s", "8G", join(right, "big.bin")]);
  await compareFolders(left, right);
  await waitFor(async () => (await folderStatus()) === "Comparing folders…", "the comparison to start");
  await clickIn("dialog.folder-compare button", "Close");
  assert.equal(await editor.execute(`return !!document.querySelector("dialog.folder-compare");`), false);
  // The cancelled comparison ends soon; the dialog does not come back.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(await editor.execute(`return !!document.querySelector("dialog.folder-compare");`), false);
  rmSync(left, { recursive: true });
  rmSync(right, { recursive: true });
});

const gutterMarks = (gutter) =>
  editor.execute(
    `return [...document.querySelectorAll("#surface .cm-" + arguments[0] + "-gutter .cm-gutterElement")]
       .filter((e) => e.firstElementChild).map((e) => e.firstElementChild.className + " " + e.textContent + "@" + e.getBoundingClientRect().top);`,
    gutter,
  );

test("git marks: a deleted line, its undo, and a commit made outside followed on focus", async () => {
  const repo = committed("marks", "m.txt", "one\ntwo\nthree\n");
  await open(join(repo, "m.txt"));
  const kinds = async () => (await gutterMarks("git")).map((m) => m.split(" ")[0]);
  await waitFor(async () => (await inPage(`(frame) => frame.tabs.tabQueries.active()?.name`)) === "m.txt", "the tab");
  assert.deepEqual(await kinds(), []);
  // Delete line two through the editor's own keys.
  await page.click(editor, "#surface .cm-content");
  await press([keys.ctrl, "\uE011"], keys.down, [keys.shift, keys.down], "\uE017");
  await waitFor(async () => JSON.stringify(await kinds()) === JSON.stringify(["cm-git-deleted"]), "the deleted marker");
  await press([keys.ctrl, "z"]);
  await waitFor(async () => (await kinds()).length === 0, "the marker to go");

  writeFileSync(join(repo, "m.txt"), "one\ntwo\nthree\nfour\n");
  git(repo, "commit", "-qam", "four");
  await new Promise((resolve) => setTimeout(resolve, 2100));
  await editor.execute(`window.dispatchEvent(new Event("focus"));`);
  // The document lacks the committed fourth line now.
  await waitFor(async () => JSON.stringify(await kinds()) === JSON.stringify(["cm-git-deleted"]), "the marks to follow the new commit");
  await closeAll();
});

test("after a save the unsaved marks become marks of the last save", async () => {
  await inPage(`(frame) => frame.settings().setFlag("line-changes", true)`);
  const path = join(folder, "saved.txt");
  writeFileSync(path, "alpha\nbeta\ngamma\n");
  await open(path);
  await page.click(editor, "#surface .cm-content");
  await press([keys.ctrl, "\uE011"], keys.down);
  await page.type(editor, "new ");
  const kinds = async () => (await gutterMarks("change")).map((m) => m.split(" ")[0]);
  await waitFor(async () => JSON.stringify(await kinds()) === JSON.stringify(["cm-change-unsaved"]), "the unsaved mark");
  await inPage("(frame) => frame.tabs.save()");
  await waitFor(async () => JSON.stringify(await kinds()) === JSON.stringify(["cm-change-saved"]), "the saved mark");
  assert.equal(
    await editor.execute(`return document.querySelector("#surface .cm-change-saved").getAttribute("aria-label");`),
    "Line changed in last save",
  );
  await inPage("(frame) => frame.tabs.save()");
  assert.deepEqual(await kinds(), ["cm-change-saved"]);
  await inPage(`(frame) => frame.settings().setFlag("line-changes", false)`);
  await closeAll();
});

async function row(id) {
  await inPage(`async (frame, id) => {
    const command = frame.pageCommands().commands().find((c) => c.id === id);
    if (!command) throw new Error("no row " + id);
    await frame.runCommand(() => command.action());
  }`, id);
}

test("switching the line-change markers starts every tab again from its saved text", async () => {
  const path = join(folder, "switched.txt");
  writeFileSync(path, "one\ntwo\nthree\n");
  await open(path);
  await row("Line change markers");
  assert.equal(await inPage(`(frame) => frame.settings().flag("line-changes", false)`), true);
  await page.click(editor, "#surface .cm-content");
  await press([keys.ctrl, "\uE011"], keys.down);
  await page.type(editor, "2 ");
  const kinds = async () => (await gutterMarks("change")).map((m) => m.split(" ")[0]);
  await waitFor(async () => JSON.stringify(await kinds()) === JSON.stringify(["cm-change-unsaved"]), "the unsaved mark");
  await inPage("(frame) => frame.tabs.save()");
  await waitFor(async () => JSON.stringify(await kinds()) === JSON.stringify(["cm-change-saved"]), "the saved mark");
  await row("Line change markers");
  await waitFor(async () => (await kinds()).length === 0, "no marks while off");
  await row("Line change markers");
  // Back on: the last save's marks are gone, new edits are marked again.
  await waitFor(async () => (await kinds()).length === 0, "no marks of the last save");
  await press(keys.down);
  await page.type(editor, "3 ");
  await waitFor(async () => JSON.stringify(await kinds()) === JSON.stringify(["cm-change-unsaved"]), "the new unsaved mark");
  await row("Line change markers");
  await closeAll();
});

test("a Replace All of 400 matches with the markers hidden, then shown, marks exactly the replaced lines", async () => {
  const path = join(folder, "replaced.txt");
  const lines = Array.from({ length: 1200 }, (_, i) => `row ${i} ${i % 3 === 0 ? "needle" : "plain"} words`);
  writeFileSync(path, `${lines.join("\n")}\n`);
  await open(path);
  await page.click(editor, "#surface .cm-content");
  await press([keys.alt, "\uE033"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the panel");
  await page.setFindField(editor, "search", "needle");
  await page.setFindField(editor, "replace", "pin");
  await page.click(editor, "#surface .cm-search button[name=replaceAll]");
  await waitFor(async () => (await message()) === "Replaced 400 matches.", "the replace message");
  await press(keys.escape);
  await row("Line change markers");
  const shownMarks = () =>
    editor.execute(`
      const tops = new Set([...document.querySelectorAll("#surface .cm-change-gutter .cm-gutterElement")]
        .filter((e) => e.querySelector(".cm-change-unsaved")).map((e) => Math.round(e.getBoundingClientRect().top)));
      const numbers = [...document.querySelectorAll("#surface .cm-lineNumbers .cm-gutterElement")].filter((e) => /^[0-9]+$/.test(e.textContent));
      return {
        marked: numbers.filter((e) => tops.has(Math.round(e.getBoundingClientRect().top))).map((e) => Number(e.textContent)),
        shown: numbers.map((e) => Number(e.textContent)),
      };`);
  await waitFor(async () => (await shownMarks()).marked.length > 0, "the unsaved marks");
  const { marked, shown } = await shownMarks();
  const replaced = shown.filter((n) => (n - 1) % 3 === 0);
  assert.ok(replaced.length >= 5, `only ${replaced.length} replaced lines shown`);
  assert.deepEqual(marked, replaced);
  await page.click(editor, "#surface .cm-content");
  await press([keys.ctrl, keys.home]);
  await runCommand("Next unsaved change");
  await waitFor(async () => (await message()) === "Unsaved change 2 of 400", "the step to the second change");
  await row("Line change markers");
  await closeAll();
});

test("the compare picker keeps Open another file… whatever its filter", async () => {
  const path = join(folder, "picked.txt");
  writeFileSync(path, "text\n");
  await open(path);
  void inPage(`(frame) => { const c = frame.pageCommands().commands().find((c) => c.id === "Compare with another file…"); void frame.runCommand(() => c.action()); }`);
  await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the picker");
  const labels = () => editor.execute(`return [...document.querySelectorAll("dialog.list-picker .picker-option .picker-label")].map((l) => l.textContent);`);
  assert.equal((await labels()).at(-1), "Open another file…");
  await page.type(editor, "no such source");
  await waitFor(async () => JSON.stringify(await labels()) === JSON.stringify(["Open another file…"]), "only the file row");
  await press(keys.escape);
  await closeAll();
});
