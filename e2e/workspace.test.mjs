// The workspace folder, the Explorer tree, projects, sessions, recent files
// and favourites in the real window, on real folders.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const queueAnswers = (...lines) => writeFileSync(answers, lines.map((l) => `${l}\n`).join(""));

const treeRows = () =>
  editor.execute(`return [...document.querySelectorAll("#tree [role=treeitem]")].map((r) => r.textContent);`);
const tabs = () => editor.execute(`return [...document.querySelectorAll("#tabs .tab .tab-label")].map((b) => b.getAttribute("aria-label"));`);
const message = () => editor.execute(`return document.getElementById("message").textContent;`);

/** Runs a page call, answering a picker with the entry labelled `choice`. */
async function withPicker(call, choice) {
  await editor.execute("window.__bqDone = undefined;");
  await inPage(`async (frame) => { Promise.resolve((${call})(frame)).then(() => { window.__bqDone = "ok"; }, (e) => { window.__bqDone = String(e); }); }`);
  const labels = await waitFor(
    () => editor.execute(`const d = document.querySelector("dialog[open]"); return d ? [...d.querySelectorAll("[role=option]")].map((o) => o.textContent) : null;`),
    "the picker",
  );
  await editor.execute(
    `const option = [...document.querySelectorAll("dialog[open] [role=option]")].find((o) => o.textContent.includes(arguments[0]));
     option.click();`,
    choice,
  );
  await waitFor(() => editor.execute("return window.__bqDone;"), "the call");
  return labels;
}

const { editor, scratch, answers } = useEditor({ answers: true, scratch: "bq-workspace-" });

test("Open folder on the start panel fills the Explorer; folders open lazily and files open in tabs", async () => {
  const folder = join(scratch, "proj");
  mkdirSync(join(folder, "src"), { recursive: true });
  writeFileSync(join(folder, "readme.txt"), "read me\n");
  writeFileSync(join(folder, "src", "main.ts"), "main\n");
  assert.equal(await editor.execute(`return document.getElementById("root").textContent;`), "No folder open");
  queueAnswers(folder);
  await page.click(editor, "#start-folder");
  await waitFor(async () => (await treeRows()).length === 2, "the tree");
  assert.deepEqual(await treeRows(), ["▸ src", "readme.txt"]);
  assert.equal(await editor.execute(`return document.getElementById("root").textContent;`), "proj");
  assert.equal(await editor.execute(`return document.querySelector("#tree").getAttribute("role");`), "tree");
  await page.click(editor, "#tree [role=treeitem][aria-expanded=false]");
  await waitFor(async () => (await treeRows()).length === 3, "the folder's entries");
  assert.deepEqual(await treeRows(), ["▾ src", "main.ts", "readme.txt"]);
  await editor.execute(`[...document.querySelectorAll("#tree [role=treeitem]")].find((r) => r.textContent === "main.ts").click();`);
  await waitFor(async () => (await tabs()).includes("main.ts"), "the opened file");
  const recentFolders = await editor.execute(`return localStorage.getItem("brightquill-recent-folders");`);
  assert.deepEqual(JSON.parse(recentFolders), [folder]);
  assert.ok(JSON.parse(await editor.execute(`return localStorage.getItem("brightquill-recent");`)).includes(join(folder, "src", "main.ts")));
});

test("a session with one missing file restores the others and says which could not be restored", async () => {
  const a = join(scratch, "one.txt");
  const b = join(scratch, "two.txt");
  writeFileSync(a, "one\n");
  writeFileSync(b, "two\n");
  const session = join(scratch, "saved.brightquill-session");
  writeFileSync(
    session,
    JSON.stringify({ paths: [{ path: a, cursor: 2 }, { path: join(scratch, "gone.txt"), cursor: 0 }, { path: b, cursor: 0 }], active: b, mode: "single", theme: "system" }),
  );
  queueAnswers(session);
  await inPage("(frame) => frame.tabs.closeAll()");
  await inPage("(frame) => frame.workspace.loadSession()");
  assert.deepEqual(await tabs(), ["one.txt", "two.txt"]);
  assert.equal(await message(), "Could not restore gone.txt");
  assert.equal(await editor.execute(`return document.querySelector("#tabs .tab.active .tab-label").firstChild.textContent;`), "two.txt");

  // Saving the session writes the open files back in strip order.
  const saved = join(scratch, "again.brightquill-session");
  queueAnswers(saved);
  await inPage("(frame) => frame.workspace.saveSession()");
  const written = JSON.parse(readFileSync(saved, "utf8"));
  assert.deepEqual(written.paths.map((p) => p.path), [a, b]);
  assert.equal(written.paths[0].cursor, 2);
  assert.equal(written.active, b);
  assert.equal(await message(), "Session saved to again.brightquill-session");
});

test("a new project takes files and groups, shows them in the tree, and refuses an invalid project file", async () => {
  const folder = join(scratch, "proj");
  await inPage("(frame, folder) => frame.workspace.openFolderAsWorkspace(folder)", folder);
  const projectFile = join(folder, "proj.brightquill-project");
  queueAnswers(projectFile);
  await inPage("(frame) => frame.workspace.newProject()");
  assert.deepEqual(JSON.parse(readFileSync(projectFile, "utf8")), { version: 1, folder: ".", items: [], groups: [] });
  assert.equal(await editor.execute(`return document.getElementById("root").textContent;`), "proj");
  await inPage("(frame, path) => frame.tabs.openPath(path).then(() => null)", join(folder, "readme.txt"));
  await inPage("(frame) => frame.workspace.addToProject('active')");
  await inPage("(frame) => frame.workspace.addToProject('active')");
  assert.deepEqual(JSON.parse(readFileSync(projectFile, "utf8")).items, [{ kind: "file", path: "readme.txt" }]);
  assert.deepEqual((await treeRows()).slice(0, 2), ["readme.txt", "▾ proj"]);

  // A group, then the file added there as well through the picker.
  await editor.execute("window.__bqPrompt = undefined;");
  await inPage(`async (frame) => { frame.workspace.addGroup().then(() => { window.__bqPrompt = "ok"; }, (e) => { window.__bqPrompt = String(e); }); }`);
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] input");`), "the group prompt");
  await editor.execute(`const input = document.querySelector("dialog[open] input"); input.value = "Docs";
    [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Add").click();`);
  await waitFor(() => editor.execute("return window.__bqPrompt;"), "the group");
  const offered = await withPicker("(frame) => frame.workspace.addToProject('active')", "Docs");
  assert.deepEqual(offered.map((l) => l.trim()).slice(0, 2).map((l) => l.split(/\s/)[0]), ["Project", "Docs"]);
  const data = JSON.parse(readFileSync(projectFile, "utf8"));
  assert.deepEqual(data.groups, [{ name: "Docs", items: [{ kind: "file", path: "readme.txt" }] }]);
  assert.equal(readFileSync(projectFile, "utf8").endsWith("}\n"), true);

  // An invalid project file is refused and the open project stays.
  const bad = join(scratch, "bad.brightquill-project");
  writeFileSync(bad, JSON.stringify({ version: 1, items: [], groups: [{ name: "Docs", items: [] }, { name: "docs", items: [] }] }));
  const refused = await inPage("(frame, bad) => frame.workspace.openProject(bad).then(() => 'opened', (e) => String(e))", bad);
  assert.equal(refused, "This is not a valid Brightquill project.");
  assert.equal(await editor.execute(`return document.getElementById("root").textContent;`), "proj");
});

test("the File, Project and Settings menus hold the rows, and Go to file lists an open recent file once", async () => {
  const labels = async (menu) => {
    await editor.execute(`document.querySelector('#menu-bar [data-menu="${menu}"]').click();`);
    const shown = await editor.execute(`return [...document.querySelectorAll(".menu-bar-popup .menu-item .menu-label")].map((l) => l.textContent.trim());`);
    await page.press(editor, page.keys.escape);
    return shown;
  };
  const file = await labels("File");
  for (const row of ["Go to file…", "Favorite files", "Open recent", "Open locations", "Sessions"]) assert.ok(file.includes(row), `File › ${row}`);
  const project = await labels("Project");
  for (const row of ["New project…", "Open project…", "Close project", "Add to project", "Remove from project…", "Open workspace folder…", "Refresh file tree"]) {
    assert.ok(project.includes(row), `Project › ${row}`);
  }
  assert.ok((await labels("Settings")).some((l) => l.endsWith("Ask before quitting")), "Settings › Ask before quitting");

  const path = join(scratch, "proj", "readme.txt");
  await inPage("(frame, path) => frame.tabs.openPath(path).then(() => null)", path);
  await editor.execute(`document.querySelector('#menu-bar [data-menu="File"]').click();`);
  await editor.execute(`[...document.querySelectorAll(".menu-bar-popup .menu-item")].find((i) => i.textContent.includes("Go to file…")).click();`);
  const options = await waitFor(
    () => editor.execute(`const d = document.querySelector("dialog.list-picker[open]");
      return d ? [...d.querySelectorAll(".picker-option")].map((o) => o.querySelector(".picker-detail")?.textContent ?? o.querySelector(".picker-label").textContent) : null;`),
    "the Go to file picker",
  );
  assert.equal(options.filter((o) => o === path).length, 1);
  assert.equal(options[options.length - 1], "Open file from disk…");
  await page.press(editor, page.keys.escape);
});
