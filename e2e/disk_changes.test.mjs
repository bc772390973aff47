// Changes on disk and file following in the real window, on real files.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, renameSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);

const x11 = (...args) => page.x11(editor, ...args);

const state = () =>
  editor.execute(`return {
    labels: [...document.querySelectorAll("#tabs .tab .tab-label")].map((l) => l.getAttribute("aria-label")),
    message: document.getElementById("message").textContent,
    dialog: document.querySelector("dialog[open] h2")?.textContent ?? null,
    text: [...document.querySelectorAll("#surface .cm-line")].map((l) => l.textContent).join("\\n"),
    cursor: document.getElementById("cursor").textContent,
  };`);

async function answer(label) {
  await editor.execute(
    `[...document.querySelectorAll("dialog[open] .dialog-buttons button")].find((b) => b.textContent === arguments[0]).click();`,
    label,
  );
  await waitFor(async () => (await state()).dialog === null, "the dialog to close");
}

const setting = (key, value) => inPage(`async (frame, key, value) => frame.settings().setText(key, value)`, key, value);

async function closeAll() {
  await inPage(`async (frame) => { for (const t of [...frame.tabs.tabQueries.tabs()]) await frame.tabs.closeActive(t); }`);
}

const { editor, folder } = useEditor({ folder: "docs", windowManager: true });

test("a touched file stays unmarked; a rewrite asks, Keep silences that version, the next change asks again", async () => {
  await setting("disk-change-check", "prompt");
  const path = join(folder, "watched.txt");
  await page.openFiles(editor, folder, { "watched.txt": "first\n" });
  // Metadata only: the content hash tells it apart from a change.
  utimesSync(path, new Date(Date.now() + 60_000), new Date(Date.now() + 60_000));
  await sleep(4500);
  assert.deepEqual((await state()).labels, ["watched.txt"]);
  assert.equal((await state()).dialog, null);

  writeFileSync(path, "second\n");
  await waitFor(async () => (await state()).dialog === "Changed on disk", "the question");
  assert.deepEqual((await state()).labels, ["watched.txt, Changed on disk"]);
  await answer("Keep the open version");
  await sleep(4500);
  let now = await state();
  assert.equal(now.dialog, null);
  assert.equal(now.text, "first\n");
  assert.deepEqual(now.labels, ["watched.txt, Changed on disk"]);

  writeFileSync(path, "third version\n");
  await waitFor(async () => (await state()).dialog === "Changed on disk", "the question again");
  await answer("Reload");
  now = await waitFor(async () => ((await state()).text === "third version\n" ? state() : null), "the reload");
  assert.deepEqual(now.labels, ["watched.txt"]);
  await closeAll();
});

test("with automatic reload a clean tab reloads by itself; a deleted file is marked and said once", async () => {
  await setting("disk-change-check", "reload");
  const path = join(folder, "auto.txt");
  await page.openFiles(editor, folder, { "auto.txt": "old\n" });
  writeFileSync(path, "new\n");
  await waitFor(async () => (await state()).message === "Reloaded auto.txt", "the reload");
  assert.equal((await state()).text, "new\n");

  rmSync(path);
  await waitFor(async () => (await state()).labels[0] === "auto.txt, File unavailable on disk", "the mark");
  assert.equal((await state()).message, "auto.txt is unavailable on disk. The open tab has been kept.");
  await inPage(`async (frame) => frame.showMessage("")`);
  await sleep(4500);
  assert.equal((await state()).message, "");
  assert.equal((await state()).text, "new\n");
  await closeAll();
  await setting("disk-change-check", "prompt");
});

test("an iconified window checks nothing; activating it by the window manager checks at once", async () => {
  const path = join(folder, "focus.txt");
  await page.openFiles(editor, folder, { "focus.txt": "a\n" });
  const win = x11("xdotool", "search", "--onlyvisible", "--pid", String(editor.editorPid()), "--name", "Brightquill").split("\n").pop();
  x11("xdotool", "windowminimize", "--sync", win);
  await waitFor(() => editor.execute(`return document.visibilityState === "hidden";`), "the page to be hidden");
  writeFileSync(path, "b\n");
  await sleep(4500);
  assert.equal((await state()).dialog, null);
  // Timed in the page from the moment it shows again, so the window manager's own delay does not count.
  await editor.execute(`
    window.__bqShown = null;
    window.__bqAsked = null;
    document.addEventListener("visibilitychange", () => { if (document.visibilityState === "visible") window.__bqShown ??= performance.now(); });
    new MutationObserver(() => {
      if (document.querySelector("dialog[open] h2")?.textContent === "Changed on disk") window.__bqAsked ??= performance.now();
    }).observe(document.body, { subtree: true, childList: true, attributes: true });`);
  x11("xdotool", "windowactivate", "--sync", win);
  await waitFor(async () => (await state()).dialog === "Changed on disk", "the question after activation");
  const { shown, asked } = await editor.execute(`return { shown: window.__bqShown, asked: window.__bqAsked };`);
  assert.ok(typeof shown === "number" && typeof asked === "number", `shown ${shown}, asked ${asked}`);
  assert.ok(asked - shown < 1900, `asked ${Math.round(asked - shown)} ms after the page showed: the check came from the activation, not the two-second tick`);
  await answer("Reload");
  await closeAll();
});

test("the save conflict's comparison gets no changed-on-disk question on top; the question comes once it closes", async () => {
  // Only the active tab is checked by the tick, so the other tab's change waits for its save.
  await setting("disk-change-active-only", "true");
  const path = join(folder, "conflict.txt");
  await page.openFiles(editor, folder, { "conflict.txt": "mine\n" });
  await page.press(editor, [page.keys.ctrl, page.keys.end], "x");
  await page.openFiles(editor, folder, { "other.txt": "other\n" });
  writeFileSync(path, "theirs\n");
  // Save All meets the conflict; its Compare activates the tab, which starts a check of it.
  await page.press(editor, [page.keys.alt, "\uE03C"]);
  await waitFor(async () => (await state()).dialog === "Changed on disk", "the save conflict");
  await editor.execute(`[...document.querySelectorAll("dialog[open] .dialog-buttons button")].find((b) => b.textContent === "Compare").click();`);
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.file-diff[open]");`), "the comparison");
  // The check marks the change, and asks nothing while the comparison is open.
  await waitFor(async () => (await state()).labels[0]?.includes("Changed on disk"), "the detected change");
  assert.deepEqual(await editor.execute(`return [...document.querySelectorAll("dialog[open]")].map((d) => d.className);`), ["file-diff"]);

  await editor.execute(`[...document.querySelectorAll("dialog.file-diff button")].find((b) => b.textContent === "Close").click();`);
  await waitFor(async () => (await state()).dialog === "Changed on disk", "the question after the comparison closed");
  assert.equal(await editor.execute(`return document.querySelectorAll("dialog[open]").length;`), 1);
  await answer("Reload");
  await waitFor(async () => (await state()).text === "theirs\n", "the reload");
  await closeAll();
  await setting("disk-change-active-only", "false");
});

test("following a growing log appends lines without undo steps; a shorter rewrite reloads whole; typing stops it", async () => {
  const path = join(folder, "app.log");
  await page.openFiles(editor, folder, { "app.log": "line 1\n" });
  await page.press(editor, [page.keys.ctrl, page.keys.home]);
  await inPage(`async (frame) => {
    const row = frame.pageCommands().commands().find((c) => c.group === "View" && c.id === "Follow file updates");
    await frame.runCommand(() => row.action());
  }`);
  await waitFor(async () => (await state()).message === "Following app.log", "following");
  assert.match((await state()).cursor, /Following file/);
  await editor.execute(`window.__bqTitles = [];
    new MutationObserver((records) => { for (const r of records) for (const n of r.addedNodes) window.__bqTitles.push(n.textContent); })
      .observe(document.querySelector("title"), { childList: true });`);
  appendFileSync(path, "line 2\nline 3\n");
  await waitFor(async () => (await state()).text === "line 1\nline 2\nline 3\n", "the appended lines");
  // The append is clean as it lands: the window title never marks the tab modified on the way.
  assert.deepEqual(await editor.execute(`return window.__bqTitles.filter((t) => t.startsWith("• "));`), []);
  let now = await state();
  assert.deepEqual(now.labels, ["app.log"]);
  assert.match(now.cursor, /^Ln 4, Col 1/);
  // Nothing to undo: the appends are not edits.
  await page.press(editor, [page.keys.ctrl, "z"]);
  assert.equal((await state()).text, "line 1\nline 2\nline 3\n");

  writeFileSync(path, "fresh\n");
  await waitFor(async () => (await state()).text === "fresh\n", "the whole reload");
  await page.type(editor, "x");
  await waitFor(async () => (await state()).message === "File following stopped because you edited the document.", "the stop");
  assert.doesNotMatch((await state()).cursor, /Following file/);
  await page.press(editor, [page.keys.ctrl, "z"]);
  await closeAll();
});

test("following shows a log truncated and regrown, rewritten at the same size or replaced by another file whole, not as an append", async () => {
  const path = join(folder, "rotating.log");
  await page.openFiles(editor, folder, { "rotating.log": "line 1\nline 2\n" });
  await inPage(`async (frame) => {
    const row = frame.pageCommands().commands().find((c) => c.group === "View" && c.id === "Follow file updates");
    await frame.runCommand(() => row.action());
  }`);
  await waitFor(async () => (await state()).message === "Following rotating.log", "following");
  appendFileSync(path, "line 3\n");
  await waitFor(async () => (await state()).text === "line 1\nline 2\nline 3\n", "the append");

  // Truncated and written again past the old size before the next step: the same file, other bytes at the old end.
  const truncated = "after truncation 1\n" + "-".repeat(80) + "\nafter truncation 2\n";
  writeFileSync(path, truncated);
  await waitFor(async () => (await state()).text === truncated, "the truncated file whole");
  // Rewritten in place at the same size.
  const rewritten = truncated.toUpperCase();
  writeFileSync(path, rewritten);
  await waitFor(async () => (await state()).text === rewritten, "the same-size rewrite");
  // Another file moved over it, holding the same bytes at the old end but not at its start.
  const replacing = "X".repeat(18) + rewritten.slice(18) + "fresh line\n";
  const next = join(folder, "rotating.log.new");
  writeFileSync(next, replacing);
  renameSync(next, path);
  await waitFor(async () => (await state()).text === replacing, "the replacing file whole");
  // Following goes on with appends to the new file.
  appendFileSync(path, "appended\n");
  await waitFor(async () => (await state()).text.endsWith("fresh line\nappended\n"), "the next append");
  assert.equal((await state()).message, "Following rotating.log");
  assert.match((await state()).cursor, /Following file/);
  await page.press(editor, [page.keys.ctrl, "z"]);
  assert.equal((await state()).text, replacing + "appended\n");
  await inPage(`async (frame) => {
    const row = frame.pageCommands().commands().find((c) => c.group === "View" && c.id === "Follow file updates");
    await frame.runCommand(() => row.action());
  }`);
  await closeAll();
});
