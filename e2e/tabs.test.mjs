// Tabs, opening, editing and saving in the real window, on real files.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeProfile, startEditor, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys, pageReady } = page;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const find = (selector) => page.find(editor, selector);
const click = (selector) => page.click(editor, selector);
const type = (text) => page.type(editor, text);
const press = (...sequence) => page.press(editor, ...sequence);

/** Starts an operation without waiting for it (it may stop at a dialog); its outcome lands in window.__bqDone. */
async function start(call, ...args) {
  await editor.execute("window.__bqDone = undefined;");
  await inPage(
    `async (frame, ...args) => {
      Promise.resolve((${call})(frame, ...args)).then(
        (value) => { window.__bqDone = { ok: true, value: value === undefined ? null : String(value) }; },
        (error) => { window.__bqDone = { ok: false, error: String(error && error.message || error) }; });
    }`,
    ...args,
  );
}

const finished = () => waitFor(() => editor.execute("return window.__bqDone;"), "the operation to finish");

/** The open dialog's title, text and buttons, once one is shown. */
const shownDialog = () =>
  waitFor(
    () =>
      editor.execute(`const d = document.querySelector("dialog[open]");
        if (!d) return null;
        return {
          title: d.querySelector("h2")?.textContent,
          text: d.querySelector(".dialog-text")?.textContent,
          buttons: [...d.querySelectorAll(".dialog-buttons button")].map((b) => b.textContent),
        };`),
    "a dialog",
  );

async function answerDialog(label) {
  await editor.execute(
    `const d = document.querySelector("dialog[open]");
     [...d.querySelectorAll(".dialog-buttons button")].find((b) => b.textContent === arguments[0]).click();`,
    label,
  );
}

const pageState = () =>
  editor.execute(`return {
    tabs: [...document.querySelectorAll("#tabs .tab")].map((t) => t.querySelector(".tab-label").getAttribute("aria-label")),
    active: document.querySelector("#tabs .tab.active .tab-label")?.firstChild?.textContent ?? null,
    title: document.title,
    cursor: document.getElementById("cursor").textContent,
    message: document.getElementById("message").textContent,
    text: document.querySelector("#surface .cm-content")
      ? [...document.querySelectorAll("#surface .cm-line")].map((l) => l.textContent).join("\\n")
      : null,
  };`);

function queueAnswers(...lines) {
  writeFileSync(answers, lines.map((l) => `${l}\n`).join(""));
}

/** Closes every tab, agreeing to drop unsaved edits. */
async function closeEverything() {
  await start("(frame) => frame.tabs.closeAll()");
  const outcome = await waitFor(
    () => editor.execute("return window.__bqDone ? 'done' : document.querySelector('dialog[open]') ? 'dialog' : null;"),
    "the tabs to close",
  );
  if (outcome === "dialog") {
    await answerDialog("Yes");
    await finished();
  }
  assert.deepEqual((await pageState()).tabs, []);
}

const { editor, folder, answers } = useEditor({ folder: "docs", answers: true, scratch: "bq-tabs-" });

test("open from the start panel, type, save: the bytes keep the file's encoding and line endings", async () => {
  const path = join(folder, "letter.txt");
  // UTF-16 LE with its byte-order mark and CRLF line breaks.
  writeFileSync(path, Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from("Dear Ada,\r\nthanks\r\n", "utf16le")]));
  queueAnswers(path);
  await click("#start-open");
  await waitFor(async () => (await pageState()).active === "letter.txt", "the tab");
  let state = await pageState();
  assert.equal(state.title, "letter.txt — Brightquill");
  assert.match(state.cursor, /^Ln 1, Col 1 {2}· {2}Plain text {2}· {2}CRLF {2}· {2}UTF-16 LE$/);
  assert.equal(await editor.execute("return !!document.querySelector('#surface .welcome');"), false);

  await press([keys.ctrl, keys.end]);
  await type("Grace é");
  await press(keys.enter);
  await type("end");
  state = await pageState();
  assert.equal(state.title, "• letter.txt — Brightquill");
  assert.deepEqual(state.tabs, ["letter.txt, Unsaved changes"]);

  await inPage("(frame) => frame.tabs.save()");
  state = await pageState();
  assert.equal(state.message, "Saved letter.txt");
  assert.equal(state.title, "letter.txt — Brightquill");
  const expected = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from("Dear Ada,\r\nthanks\r\nGrace é\r\nend", "utf16le")]);
  assert.deepEqual(readFileSync(path), expected);

  // Switching to LF makes the tab modified although its text did not change.
  await inPage(`(frame) => frame.tabs.setLineEndings("lf")`);
  assert.equal((await pageState()).title, "• letter.txt — Brightquill");
  await inPage("(frame) => frame.tabs.save()");
  assert.deepEqual(readFileSync(path), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from("Dear Ada,\nthanks\nGrace é\nend", "utf16le")]));
  await closeEverything();
});

test("a mixed-line-ending file saved with Keep as is is written byte for byte", async () => {
  const path = join(folder, "mixed.txt");
  writeFileSync(path, "one\r\ntwo\nthree\rfour");
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", path);
  assert.match((await pageState()).cursor, /Mixed line endings/);
  await press([keys.ctrl, keys.end]);
  await type("!");
  await start("(frame) => frame.tabs.save()");
  const dialog = await shownDialog();
  assert.deepEqual(dialog, {
    title: "Save with mixed line endings?",
    text: "This file uses more than one kind of line ending. Keep each line’s own ending, or convert them all to CRLF (Windows)?",
    buttons: ["Keep as is", "Convert all to CRLF", "Cancel"],
  });
  await answerDialog("Keep as is");
  assert.deepEqual(await finished(), { ok: true, value: null });
  assert.equal(readFileSync(path, "latin1"), "one\r\ntwo\nthree\rfour!");
  assert.match((await pageState()).cursor, /Mixed line endings/);
  await closeEverything();
});

test("a file changed on disk before the save gives the conflict question and keeps the outside change", async () => {
  const path = join(folder, "shared.txt");
  writeFileSync(path, "first version\n");
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", path);
  await type("my edit ");
  writeFileSync(path, "changed outside\n");
  await start("(frame) => frame.tabs.save()");
  const dialog = await shownDialog();
  assert.equal(dialog.title, "Changed on disk");
  assert.equal(
    dialog.text,
    "shared.txt changed on disk after you opened it. Compare shows the differences, Reload replaces your edits with the file on disk, and Overwrite saves your version over it.",
  );
  assert.deepEqual(dialog.buttons, ["Compare", "Reload", "Overwrite", "Cancel"]);
  await answerDialog("Cancel");
  await finished();
  assert.equal(readFileSync(path, "utf8"), "changed outside\n");
  const state = await pageState();
  assert.equal(state.title, "• shared.txt — Brightquill");
  assert.equal(state.text, "my edit first version\n");

  // Reload takes the file on disk after the save ends.
  await start("(frame) => frame.tabs.save()");
  await shownDialog();
  await answerDialog("Reload");
  await finished();
  await waitFor(async () => (await pageState()).message === "Reloaded shared.txt", "the reload");
  assert.equal((await pageState()).title, "shared.txt — Brightquill");
  assert.equal(readFileSync(path, "utf8"), "changed outside\n");
  await closeEverything();
});

test("touching only the file's time gives no conflict", async () => {
  const path = join(folder, "touched.txt");
  writeFileSync(path, "same bytes\n");
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", path);
  await type("new ");
  const later = new Date(statSync(path).mtimeMs + 5000);
  utimesSync(path, later, later);
  await inPage("(frame) => frame.tabs.save()");
  assert.equal(await editor.execute("return document.querySelectorAll('dialog').length;"), 0);
  assert.equal(readFileSync(path, "utf8"), "new same bytes\n");
  assert.equal((await pageState()).message, "Saved touched.txt");
  await closeEverything();
});

test("Save As writes a new file and the tab takes its name; a path open in another tab is refused", async () => {
  await click("#start-new");
  await type("draft text");
  assert.equal((await pageState()).title, "• Untitled 1 — Brightquill");
  const target = join(folder, "saved-as.txt");
  queueAnswers(target);
  await inPage("(frame) => frame.tabs.saveAs()");
  assert.equal(readFileSync(target, "utf8"), "draft text");
  let state = await pageState();
  assert.equal(state.title, "saved-as.txt — Brightquill");
  assert.equal(state.message, "Saved saved-as.txt");

  const other = join(folder, "other.txt");
  writeFileSync(other, "other\n");
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", other);
  await inPage("(frame) => frame.tabs.activate(frame.tabs.tabQueries.tabs()[0])");
  await type("more ");
  queueAnswers(other);
  await start("(frame) => frame.tabs.saveAs()");
  assert.deepEqual(await finished(), { ok: false, error: "That file is already open in another tab." });
  assert.equal(readFileSync(other, "utf8"), "other\n");
  await closeEverything();
});

test("closing a tab with unsaved changes asks to save them", async () => {
  const path = join(folder, "close-me.txt");
  writeFileSync(path, "keep\n");
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", path);
  await type("unsaved ");
  await click("#tabs .tab.active .tab-close-button");
  const dialog = await shownDialog();
  assert.deepEqual(dialog, { title: "Brightquill", text: "Save changes to close-me.txt?", buttons: ["Save", "Discard", "Cancel"] });
  await answerDialog("Cancel");
  assert.deepEqual((await pageState()).tabs, ["close-me.txt, Unsaved changes"]);

  await click("#tabs .tab.active .tab-close-button");
  await shownDialog();
  await answerDialog("Save");
  await waitFor(async () => (await pageState()).tabs.length === 0, "the tab to close");
  assert.equal(readFileSync(path, "utf8"), "unsaved keep\n");
  const state = await pageState();
  assert.equal(state.title, "Brightquill");
  assert.equal(await editor.execute("return !!document.querySelector('#surface .welcome');"), true);

  // The closed file comes back where it was.
  await inPage("(frame) => frame.tabs.reopenClosedFile()");
  assert.equal((await pageState()).active, "close-me.txt");
  await closeEverything();
});

test("closing the window with unsaved changes asks first and keeps the edits when refused", async () => {
  const path = join(folder, "window-close.txt");
  writeFileSync(path, "keep\n");
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", path);
  await type("unsaved ");
  // Asked only with Settings › Ask before quitting; otherwise the edits are kept for the next start.
  await inPage("(frame) => frame.settings().setFlag('ask-on-quit', true)");
  await editor.invoke("window.close");
  const dialog = await shownDialog();
  await answerDialog(dialog.buttons.includes("Cancel") ? "Cancel" : "No");
  assert.deepEqual((await pageState()).tabs, ["window-close.txt, Unsaved changes"]);
  assert.equal(readFileSync(path, "utf8"), "keep\n");
  await inPage("(frame) => frame.settings().remove('ask-on-quit')");
  await closeEverything();
});

test("a file that is not text and a file over 16 MiB open without editable text", async () => {
  const binary = join(folder, "image.bin");
  writeFileSync(binary, Buffer.from([0x89, 0x50, 0x00, 0x01, 0x02, 0xff]));
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", binary);
  const surface = () =>
    editor.execute(`return {
      editor: !!document.querySelector("#surface .editor-pane .cm-content"),
      view: document.querySelector("#surface .view-placeholder, #surface .large-text, #surface .hex-data")?.getAttribute("aria-label") ?? null,
      cursor: document.getElementById("cursor").textContent };`);
  assert.deepEqual(await surface(), { editor: false, view: "Hexadecimal file contents", cursor: "6 bytes  ·  Offset 0x0" });
  await inPage("(frame) => frame.tabs.save()");
  assert.deepEqual(readFileSync(binary), Buffer.from([0x89, 0x50, 0x00, 0x01, 0x02, 0xff]));

  const large = join(folder, "large.log");
  writeFileSync(large, Buffer.alloc(17 * 1024 * 1024, "log line\n"));
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", large);
  assert.deepEqual(await surface(), { editor: false, view: "Large text file", cursor: "17,825,792 bytes  ·  UTF-8  ·  Large text file" });
  await closeEverything();
});

test("a file read-only on disk refuses typing until its permission is cleared", async () => {
  const path = join(folder, "locked.txt");
  writeFileSync(path, "locked\n");
  chmodSync(path, 0o444);
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", path);
  let state = await pageState();
  assert.equal(state.message, "locked.txt is read-only on disk. To change it, use Edit › Make document editable.");
  assert.match(state.cursor, / {2}· {2}Read-only$/);
  await type("x");
  state = await pageState();
  assert.equal(state.message, "This file is read-only. To change it, use Edit › Make document editable.");
  assert.equal(state.text, "locked\n");

  await start("(frame) => frame.tabs.toggleReadOnly()");
  const dialog = await shownDialog();
  assert.equal(dialog.title, "Read-only file");
  assert.deepEqual(dialog.buttons, ["Clear the read-only permission", "Edit without saving over it", "Cancel"]);
  await answerDialog("Clear the read-only permission");
  await finished();
  assert.equal(statSync(path).mode & 0o200, 0o200);
  await inPage("(frame) => frame.tabs.activate(frame.tabs.tabQueries.tabs()[0])");
  await type("un");
  await inPage("(frame) => frame.tabs.save()");
  assert.equal(readFileSync(path, "utf8"), "unlocked\n");
  await closeEverything();
});

// The page's strings are UTF-16: an unpaired surrogate reached the bridge as
// JSON it could not read, and the save failed with a parse error.
test("saving a text with an unpaired surrogate fails with the encoding sentence and keeps the file", async () => {
  const path = join(folder, "half.txt");
  writeFileSync(path, "before\n");
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", path);
  await inPage(`(frame) => {
    const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane"));
    view.dispatch({ changes: { from: 0, insert: "x\\uD83D" } });
    view.focus();
  }`);
  await press([keys.ctrl, "s"]);
  const sentence = "The text holds '\\u{d83d}', half of a surrogate pair, which no encoding can represent. Delete it and try again.";
  await waitFor(async () => (await pageState()).message === sentence, "the encoding sentence");
  const state = await pageState();
  assert.equal(readFileSync(path, "utf8"), "before\n");
  assert.deepEqual(state.tabs.filter((t) => t.startsWith("half.txt")), ["half.txt, Unsaved changes"]);
  await closeEverything();
});

// SIGXFSZ ended the whole editor when a save passed the file-size limit.
test("a save past the file-size limit reports it and leaves the file as it was", async () => {
  const home = makeProfile();
  const path = join(home, "big.txt");
  writeFileSync(path, "small\n");
  const limited = await startEditor({ home, args: [path] });
  try {
    await pageReady(limited);
    // The limit on the editor's own process, not on the web processes it already started.
    const limit = spawnSync("prlimit", ["--pid", String(limited.editorPid()), `--fsize=${8 << 20}:${8 << 20}`]);
    assert.equal(limit.status, 0, String(limit.stderr));
    await waitFor(() => limited.execute(`return document.querySelector("#tabs .tab.active .tab-label")?.textContent.startsWith("big.txt");`), "the tab");
    await page.withFrame(
      limited,
      `(frame) => {
        const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane"));
        view.dispatch({ changes: { from: 0, insert: "x".repeat(9 << 20) } });
        view.focus();
      }`,
    );
    await page.press(limited, [keys.ctrl, "s"]);
    const message = () => limited.execute(`return document.getElementById("message").textContent;`);
    await waitFor(async () => (await message()) === "File too large (os error 27)", "the save's failure", 60000);
    assert.equal(await limited.invoke("build_target"), "Linux x86_64");
    assert.equal(readFileSync(path, "utf8"), "small\n");
  } finally {
    await limited.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

// Read-only was the owner's write bit alone: run as another user, a save
// replaced root's 0644 file in an open folder, and the file changed owner.
test("run as another user, root's file is read-only and a save over it is refused", async () => {
  const home = makeProfile();
  const shared = join(home, "shared");
  mkdirSync(shared);
  chmodSync(shared, 0o777);
  const path = join(shared, "roots.txt");
  writeFileSync(path, "root's\n");
  chmodSync(path, 0o644);
  spawnSync("chown", ["-R", "65534:65534", home]);
  spawnSync("chown", ["0:0", path]);
  const other = await startEditor({ home, args: [path], env: { BQ_RUN_AS_NOBODY: "1" } });
  try {
    await pageReady(other);
    const message = () => other.execute(`return document.getElementById("message").textContent;`);
    await waitFor(async () => (await message()) === "roots.txt is read-only on disk. To change it, use Edit › Make document editable.", "the read-only tab");
    assert.match(await other.execute(`return document.getElementById("cursor").textContent;`), / {2}· {2}Read-only$/);
    // Edit anyway, then save: the save says the user may not change the file.
    await page.withFrame(other, `async (frame) => { window.__bqToggle = frame.tabs.toggleReadOnly(); }`);
    await waitFor(() => other.execute(`return !!document.querySelector("dialog[open]");`), "the read-only question");
    await other.execute(
      `const d = document.querySelector("dialog[open]");
       [...d.querySelectorAll(".dialog-buttons button")].find((b) => b.textContent === "Edit without saving over it").click();`,
    );
    await page.withFrame(other, `async () => { await window.__bqToggle; }`);
    await page.withFrame(
      other,
      `(frame) => {
        const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane"));
        view.dispatch({ changes: { from: 0, insert: "mine " } });
        view.focus();
      }`,
    );
    await page.press(other, [keys.ctrl, "s"]);
    await waitFor(
      async () => (await message()) === "You don't have permission to change roots.txt. Use Save As to save a copy elsewhere.",
      "the save's refusal",
    );
    assert.equal(readFileSync(path, "utf8"), "root's\n");
    assert.equal(statSync(path).uid, 0);
  } finally {
    await other.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("files named on the command line open in tabs at their line and column", async () => {
  const home = makeProfile();
  const first = join(home, "first.txt");
  const second = join(home, "second.txt");
  writeFileSync(first, "line one\nline two\n");
  writeFileSync(second, "second\n");
  const launched = await startEditor({ home, args: [second, first, "-l2", "-c6"] });
  try {
    await pageReady(launched);
    const shown = () =>
      launched.execute(`return {
        tabs: [...document.querySelectorAll("#tabs .tab-label")].map((b) => b.getAttribute("aria-label")),
        active: document.querySelector("#tabs .tab.active .tab-label")?.firstChild?.textContent ?? null,
        cursor: document.getElementById("cursor").textContent };`);
    await waitFor(async () => (await shown()).cursor.startsWith("Ln 2,"), "the command-line files");
    const state = await shown();
    assert.deepEqual(state.tabs, ["second.txt", "first.txt"]);
    assert.equal(state.active, "first.txt");
    assert.match(state.cursor, /^Ln 2, Col 6 /);
  } finally {
    await launched.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("auto-save writes modified files after its interval", { timeout: 150000 }, async () => {
  const path = join(folder, "auto.txt");
  writeFileSync(path, "before\n");
  await inPage("async (frame, path) => { await frame.tabs.openPath(path); }", path);
  await start("(frame) => frame.tabs.autoSaveIntervalPrompt()");
  await waitFor(() => editor.execute("return !!document.querySelector('dialog[open] input');"), "the interval prompt");
  await editor.execute(`const input = document.querySelector("dialog[open] input"); input.value = "1";`);
  await answerDialog("Apply");
  assert.deepEqual(await finished(), { ok: true, value: null });
  assert.equal(await editor.execute("return localStorage.getItem('brightquill-auto-save-minutes');"), "1");
  await inPage("(frame) => frame.tabs.activate(frame.tabs.tabQueries.tabs()[0])");
  await type("typed ");
  const typedAt = Date.now();
  await waitFor(() => readFileSync(path, "utf8") === "typed before\n", "the auto-save", 75000, 500);
  const waited = Date.now() - typedAt;
  // The one-minute interval, with room for a loaded machine.
  assert.ok(waited <= 70000, `auto-save after ${waited} ms`);
  assert.equal((await pageState()).message, "Auto-saved 1 file(s).");
  await editor.execute("localStorage.removeItem('brightquill-auto-save-minutes');");
  await inPage(`(frame) => { frame.settings().remove("auto-save-minutes"); frame.tabs.restartAutoSave(); }`);
  await closeEverything();
});

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test("performance: opening a 16 MiB file and typing in it", { timeout: 300000 }, async () => {
  const path = join(folder, "big.txt");
  const line = "The quick brown fox jumps over the lazy dog, 0123456789 and more text.\n";
  const lines = Math.floor((16 * 1024 * 1024) / line.length);
  writeFileSync(path, line.repeat(lines));
  const backend = [];
  const page = [];
  // One unmeasured round first, so both sides read the file from a warm cache.
  for (let run = -1; run < 5; run++) {
    backend.push(
      await editor.executeAsync(
        `const [path, done] = arguments;
         const t0 = performance.now();
         window.__BRIGHTQUILL__.invoke("open_file", { path }).then((f) => done(f.text.length ? performance.now() - t0 : -1));`,
        path,
      ),
    );
    page.push(
      await inPage(
        `async (frame, path) => {
          const t0 = performance.now();
          await frame.tabs.openPath(path);
          await new Promise((r) => requestAnimationFrame(() => r()));
          const content = document.querySelector("#surface .cm-content");
          if (!content || content.contentEditable !== "true" || !content.textContent.startsWith("The quick")) throw new Error("not shown");
          return performance.now() - t0;
        }`,
        path,
      ),
    );
    if (run < 4) await closeEverything();
  }
  backend.shift();
  page.shift();
  const backendMs = median(backend);
  const pageMs = median(page);
  console.log(
    `open 16 MiB (median of 5): through the page ${pageMs.toFixed(0)} ms, backend open_file alone ${backendMs.toFixed(0)} ms, ` +
      `ratio ${(pageMs / backendMs).toFixed(2)}, page's own share ${Math.max(0, pageMs - backendMs).toFixed(0)} ms`,
  );

  const frames = await editor.executeAsync(`
    const done = arguments[0];
    const content = document.querySelector("#surface .cm-content");
    content.focus();
    const times = [];
    let n = 0;
    function next() {
      if (n === 200) return done(times);
      n++;
      const t0 = performance.now();
      document.execCommand("insertText", false, "x");
      requestAnimationFrame(() => { times.push(performance.now() - t0); setTimeout(next, 0); });
    }
    next();`);
  assert.equal(frames.length, 200);
  const sorted = [...frames].sort((a, b) => a - b);
  const p95 = sorted[Math.ceil(0.95 * sorted.length) - 1];
  console.log(`keystroke in 16 MiB: p95 ${p95.toFixed(1)} ms, median ${median(frames).toFixed(1)} ms`);
  const typed = await editor.execute(`return document.querySelector("#surface .cm-line").textContent.slice(0, 5);`);
  assert.equal(typed, "xxxxx");
  assert.ok(pageMs / backendMs <= 3, `page ${pageMs} ms vs backend ${backendMs} ms`);
  await closeEverything();
});
