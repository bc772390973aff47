// Unsaved work across quit, kill -9 and closed editor windows, in the real
// window with one profile restarted.
import { spawnSync } from "node:child_process";
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { descendants, makeProfile, sleep, startEditor, waitFor } from "./harness.mjs";
import * as page from "./page.mjs";

const { keys, pageReady } = page;

/** kill -9 of the editor, then of its WebKit processes still alive, each by its pid. */
async function killEditor(editor) {
  const pid = editor.editorPid();
  assert.ok(pid);
  const below = descendants(pid);
  process.kill(pid, "SIGKILL");
  for (const child of below) {
    try {
      process.kill(child, "SIGKILL");
    } catch {
      // ended with its parent
    }
  }
  await editor.stop({ keepProfile: true });
}

/** Waits for the editor's own end (its window closed), keeping the profile. */
async function ended(editor) {
  const pid = editor.editorPid();
  await waitFor(() => {
    try {
      process.kill(pid, 0);
      return false;
    } catch {
      return true;
    }
  }, "the editor to end", 15000);
  await editor.stop({ keepProfile: true });
}

async function closeWindow(editor) {
  await editor.invoke("window.close").catch(() => {});
  await ended(editor);
}

/** Starts the editor in `home` again and answers the page state once a tab is back. */
async function restarted(home, what = "the restored tab") {
  const editor = await startEditor({ home });
  await pageReady(editor);
  const state = await waitFor(async () => {
    const s = await shown(editor);
    return s.tabs.length > 0 ? s : null;
  }, what);
  return { editor, state };
}

const shown = (editor) =>
  editor.execute(`return {
    tabs: [...document.querySelectorAll("#tabs .tab")].map((t) => t.querySelector(".tab-label").getAttribute("aria-label")),
    active: document.querySelector("#tabs .tab.active .tab-label")?.firstChild?.textContent ?? null,
    cursor: document.getElementById("cursor").textContent,
    message: document.getElementById("message").textContent,
    text: document.querySelector("#surface .cm-content")
      ? [...document.querySelectorAll("#surface .cm-line")].map((l) => l.textContent).join("\\n")
      : null,
  };`);

/**
 * The stored workspace and drafts of a recovery database, read in the page:
 * each draft {id, text, clean, form}, a long text put together from its
 * pieces (form "pieces") or read from the blob the previous version stored
 * (form "blob").
 */
const stored = (editor, name = "brightquill-recovery") =>
  editor.executeAsync(
    `const [name, done] = arguments;
     const open = indexedDB.open(name, 1);
     open.onupgradeneeded = () => { open.transaction.abort(); };
     open.onerror = () => done(null);
     open.onsuccess = () => {
       const db = open.result;
       const tx = db.transaction(["workspace", "drafts"], "readonly");
       const w = tx.objectStore("workspace").get("current");
       const k = tx.objectStore("drafts").getAllKeys();
       const d = tx.objectStore("drafts").getAll();
       tx.oncomplete = async () => {
         db.close();
         const pieces = new Map();
         k.result.forEach((key, i) => { if (Array.isArray(key)) pieces.set(key[1], d.result[i]); });
         const field = async (v) =>
           v instanceof Blob ? v.text() : v && Array.isArray(v.pieces) ? v.pieces.map((id) => pieces.get(id)).join("") : v;
         const form = (v) => (v instanceof Blob ? "blob" : v && Array.isArray(v.pieces) ? "pieces" : typeof v);
         const drafts = [];
         for (const [i, key] of k.result.entries()) {
           if (typeof key !== "number") continue;
           const r = d.result[i];
           drafts.push({ id: key, text: await field(r.text), clean: await field(r.clean), form: form(r.text) });
         }
         done({ workspace: w.result ?? null, drafts, pieces: pieces.size });
       };
     };`,
    name,
  );

async function typeInEditor(editor, text) {
  await page.click(editor, "#surface .cm-content");
  await page.press(editor, [keys.ctrl, keys.end]);
  await page.press(editor, ...[...text].map((c) => (c === "\n" ? keys.enter : c)));
}

/** Opens editor-1, switches WebDriver to it and types `text` into a new tab there; answers the main window's handle. */
async function editorWindowWithText(editor, text) {
  await pageReady(editor);
  const mainHandle = await editor.webdriver("GET", "/window");
  assert.equal(await editor.invoke("open_editor_window", { tabs: "" }), "editor-1");
  const handle = await waitFor(async () => (await editor.webdriver("GET", "/window/handles")).find((h) => h !== mainHandle), "the editor window");
  await editor.webdriver("POST", "/window", { handle });
  await pageReady(editor);
  await page.withFrame(editor, "(frame) => frame.tabs.newDocument()");
  await typeInEditor(editor, text);
  return mainHandle;
}

function filesUnder(folder) {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.isFile()) found.push(path);
    }
  };
  walk(folder);
  return found;
}

test("a checkpoint lands in the web data folder (mode 0700), nothing of the draft under the cache folder", async () => {
  const home = makeProfile();
  const editor = await startEditor({ home });
  try {
    await pageReady(editor);
    await page.withFrame(editor, "(frame) => frame.tabs.newDocument()");
    await typeInEditor(editor, "marker-7f3a9c draft text");
    await waitFor(async () => (await stored(editor))?.drafts.some((d) => d.text.includes("marker-7f3a9c")), "the checkpoint");
    const webdata = join(home, "data", "com.brightquill.editor", "webdata");
    assert.equal(statSync(webdata).mode & 0o777, 0o700);
    assert.ok(filesUnder(webdata).some((f) => /indexeddb/i.test(f)), "IndexedDB files under webdata");
    const cached = filesUnder(join(home, "cache")).filter((f) => readFileSync(f).includes("marker-7f3a9c"));
    assert.deepEqual(cached, []);
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("an existing web data folder open to others is closed to 0700 at start", async () => {
  const home = makeProfile();
  const webdata = join(home, "data", "com.brightquill.editor", "webdata");
  await import("node:fs").then((fs) => {
    fs.mkdirSync(webdata, { recursive: true, mode: 0o755 });
    fs.chmodSync(webdata, 0o755);
  });
  const editor = await startEditor({ home });
  try {
    await pageReady(editor);
    assert.equal(statSync(webdata).mode & 0o777, 0o700);
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("quitting keeps an untitled tab with its text and caret, and shows the note once", async () => {
  const home = makeProfile();
  let editor = await startEditor({ home });
  try {
    await pageReady(editor);
    await page.withFrame(editor, "(frame) => frame.tabs.newDocument()");
    await typeInEditor(editor, "first line\nsecond");
    await page.press(editor, keys.left, keys.left);
    const before = await shown(editor);
    void editor.invoke("window.close").catch(() => {});
    const note = await waitFor(
      () => editor.execute(`const d = document.querySelector("dialog[open]"); return d ? [d.querySelector("h2")?.textContent, d.querySelector(".dialog-text")?.textContent] : null;`),
      "the note",
    );
    assert.equal(note[0], "Unsaved changes are kept");
    assert.match(note[1], /^Your unsaved changes are kept, and your tabs will be just as you left them/);
    assert.match(note[1], /turn on Settings › Ask before quitting\.$/);
    await editor.execute(`document.querySelector("dialog[open] .dialog-buttons button").click();`);
    await ended(editor);

    let after;
    ({ editor, state: after } = await restarted(home));
    assert.deepEqual(after.tabs, before.tabs);
    assert.equal(after.text, "first line\nsecond");
    assert.equal(after.cursor, before.cursor);
    // The second quit asks nothing.
    await typeInEditor(editor, "!");
    await closeWindow(editor);

    editor = await startEditor({ home });
    await pageReady(editor);
    await waitFor(async () => (await shown(editor)).text === "first line\nsecond!", "the second restore");
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("Ask before quitting and Yes drop untitled tabs and edits; named tabs come back at their saved text", async () => {
  const home = makeProfile();
  const path = join(home, "named.txt");
  writeFileSync(path, "saved text\n");
  let editor = await startEditor({ home });
  try {
    await pageReady(editor);
    await page.withFrame(editor, "(frame) => frame.settings().setFlag('ask-on-quit', true)");
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", path);
    await typeInEditor(editor, "edit ");
    await page.withFrame(editor, "(frame) => frame.tabs.newDocument()");
    await typeInEditor(editor, "untitled text");
    void editor.invoke("window.close").catch(() => {});
    const question = await waitFor(() => editor.execute(`return document.querySelector("dialog[open] .dialog-text")?.textContent ?? null;`), "the question");
    assert.equal(question, "Exit and discard unsaved changes?");
    await editor.execute(`[...document.querySelectorAll("dialog[open] .dialog-buttons button")].find((b) => b.textContent === "Yes").click();`);
    await ended(editor);

    let after;
    ({ editor, state: after } = await restarted(home));
    assert.deepEqual(after.tabs, ["named.txt"]);
    assert.equal(after.text, "saved text\n");
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("kill -9 at random moments never loses an edit older than a checkpoint, nor leaves a partial workspace", { timeout: 400000 }, async () => {
  const home = makeProfile();
  const rounds = 20;
  let expected = [];
  // The lines the document held when the editor was killed.
  let present = [];
  let editor;
  try {
    for (let round = 1; round <= rounds; round++) {
      editor = await startEditor({ home });
      await pageReady(editor);
      // The page is ready once its restore has run.
      const state = await shown(editor);
      if (state.tabs.length === 0) {
        // Only when no edit was old enough to be written before the kill.
        assert.deepEqual(expected, [], `round ${round}: the workspace was lost`);
        await page.withFrame(editor, "(frame) => frame.tabs.newDocument()");
      } else {
        assert.equal(state.tabs.length, 1, `round ${round}: ${JSON.stringify(state.tabs)}`);
        const lines = state.text.split("\n").filter((l) => l !== "");
        // Whole lines only, in order: every one that must be there, and at most the one pasted last besides.
        assert.deepEqual(lines, present.slice(0, lines.length), `round ${round}: whole lines in order`);
        assert.ok(lines.length >= expected.length, `round ${round}: ${expected.length} lines kept, ${lines.length} back`);
        expected = lines;
      }
      // Each line arrives in one edit (a paste), so a checkpoint holds it whole or not at all.
      const line = `mark-${round} ${"abcdefghij".slice(0, 3 + (round % 7))}`;
      spawnSync("xclip", ["-selection", "clipboard"], { input: `${line}\n`, stdio: ["pipe", "ignore", "ignore"], env: { ...process.env, DISPLAY: editor.display }, timeout: 5000 });
      await page.click(editor, "#surface .cm-content");
      await page.press(editor, [keys.ctrl, keys.end], [keys.ctrl, "v"]);
      await waitFor(async () => (await shown(editor)).text.includes(line), "the pasted line");
      const typed = Date.now();
      present = [...expected, line];
      const wait = Math.floor(Math.random() * 3000);
      await sleep(wait);
      // The write of a checkpoint starts a second after the change; what is older than that and the write is kept.
      if (Date.now() - typed > 2500) expected = [...expected, line];
      await killEditor(editor);
      editor = undefined;
    }
  } finally {
    await editor?.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("an unsaved tab left in a killed editor window is adopted at the next start and its database deleted", async () => {
  const home = makeProfile();
  let editor = await startEditor({ home, windowManager: true });
  try {
    await editorWindowWithText(editor, "kept in editor-1");
    await waitFor(async () => (await stored(editor, "brightquill-recovery-editor-1"))?.drafts.some((d) => d.text === "kept in editor-1"), "the editor window's checkpoint");
    await killEditor(editor);

    let after;
    ({ editor, state: after } = await restarted(home, "the adopted tab"));
    assert.equal(after.text, "kept in editor-1");
    const names = await editor.executeAsync("const done = arguments[0]; indexedDB.databases().then((l) => done(l.map((d) => d.name)));");
    assert.deepEqual(names.filter((n) => n.startsWith("brightquill-recovery-")), []);
    const main = await stored(editor);
    assert.ok(main.drafts.some((d) => d.text === "kept in editor-1"), "written into the main window's store");
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("a long draft, stored in pieces, survives kill -9 whole", async () => {
  const home = makeProfile();
  const path = join(home, "long.txt");
  const line = "a line of a long file that is kept as a blob in the recovery store \u00e9\u{1F600}\n";
  writeFileSync(path, line.repeat(Math.ceil(3_000_000 / line.length)));
  let editor = await startEditor({ home });
  try {
    await pageReady(editor);
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", path);
    await page.click(editor, "#surface .cm-content");
    await page.press(editor, [keys.ctrl, "\uE011"]);
    await page.type(editor, "marker-long ");
    const expected = `marker-long ${readFileSync(path, "utf8")}`;
    await waitFor(async () => (await stored(editor))?.drafts.some((d) => d.form === "pieces" && d.text.startsWith("marker-long")), "the checkpoint", 20000);
    await killEditor(editor);
    editor = await startEditor({ home });
    await pageReady(editor);
    const restored = await waitFor(
      () => page.withFrame(editor, "(frame) => { const t = frame.tabs.tabQueries.active(); return t && t.state ? t.state.doc.toString() : null; }"),
      "the restored tab",
    );
    assert.equal(restored.length, expected.length);
    assert.ok(restored === expected, "the restored text equals the edited text");
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

/** Lines of every kind of character the store must keep: accents, a non-BMP character, a tab. */
const longLines = (count, eol) => Array.from({ length: count }, (_, i) => `line ${i} of a long file, \u00e9 and \u{1F600} and a tab\there`).join(eol) + eol;

/** Each tab's name, text, line break and modified mark, as the page holds them. */
const tabTexts = (editor) =>
  page.withFrame(editor, `(frame) => frame.tabs.tabQueries.tabs().map((t) => ({
    id: t.id, name: t.name, text: t.state ? t.state.doc.toString() : null, eol: t.eol, modified: frame.tabs.tabQueries.isModified(t),
  }))`);

/** Puts the caret of the active tab at `at` and types `text` there with real keys. */
async function typeAt(editor, at, text) {
  await page.withFrame(editor, `(frame, at) => {
    const view = document.querySelector("#surface .cm-content").cmTile.root.view;
    view.dispatch({ selection: { anchor: at } });
    view.focus();
  }`, at);
  await page.type(editor, text);
}

/** Where an edit "at" the start, middle or end of the editor's text goes: the middle is a line start near it (or the middle of one long line). */
function editOffset(text, at) {
  if (at === "start") return 0;
  if (at === "end") return text.length;
  const half = Math.floor(text.length / 2);
  return text.includes("\n") ? text.lastIndexOf("\n", half) + 1 : half;
}

test("drafts come back byte for byte after kill -9: long and short files edited at the start, middle and end, CR LF files, untitled tabs", { timeout: 300000 }, async () => {
  const home = makeProfile();
  const long = longLines(25000, "\n");
  const cases = [
    { name: "short.txt", content: "alpha\nbeta\ngamma\n", at: "start", typed: "S1 " },
    { name: "short-crlf.txt", content: "one\r\ntwo\r\nthree\r\n", at: "middle", typed: "M2 " },
    { name: "long-start.txt", content: long, at: "start", typed: "LS " },
    { name: "long-middle.txt", content: long, at: "middle", typed: "LM " },
    { name: "long-end.txt", content: long, at: "end", typed: " LE" },
    { name: "long-crlf.txt", content: longLines(25000, "\r\n"), at: "middle", typed: "LC " },
    { name: "one-line.txt", content: "x".repeat(1_000_000), at: "middle", typed: "OL" },
    { name: "Untitled 1", content: "", at: "end", typed: "untitled words" },
    { name: "Untitled 2", content: "", pasted: longLines(12000, "\n") },
  ];
  for (const c of cases) {
    c.clean = c.content.replace(/\r\n/g, "\n");
    const offset = editOffset(c.clean, c.at ?? "end");
    c.expected = c.clean.slice(0, offset) + (c.typed ?? c.pasted) + c.clean.slice(offset);
  }
  let editor = await startEditor({ home });
  try {
    await pageReady(editor);
    for (const c of cases) {
      if (c.name.startsWith("Untitled")) {
        await page.withFrame(editor, "(frame) => frame.tabs.newDocument()");
      } else {
        writeFileSync(join(home, c.name), c.content);
        await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", join(home, c.name));
      }
      if (c.pasted) {
        page.setClipboardText(editor, c.pasted);
        await page.click(editor, "#surface .cm-content");
        await page.press(editor, [keys.ctrl, "v"]);
        await waitFor(async () => (await tabTexts(editor)).find((t) => t.name === c.name)?.text.length === c.expected.length, "the pasted text");
      } else {
        await typeAt(editor, editOffset(c.clean, c.at), c.typed);
      }
    }
    // The idle checkpoint stores every draft whole; a second edit elsewhere is stored against the first.
    const allStored = () =>
      waitFor(async () => {
        const { workspace, drafts } = await stored(editor);
        return cases.every((c) => {
          const id = workspace?.tabs.find((t) => t.name === c.name)?.id;
          const draft = drafts.find((d) => d.id === id);
          return draft && draft.text === c.expected && draft.clean === c.clean;
        });
      }, "every draft stored", 60000, 500);
    await allStored();
    for (const c of cases) {
      await page.withFrame(editor, "(frame, name) => frame.tabs.activate(frame.tabs.tabQueries.tabs().find((t) => t.name === name))", c.name);
      const offset = editOffset(c.expected, c.at === "end" ? "start" : c.at === "middle" ? "end" : "middle");
      await typeAt(editor, offset, "2nd");
      c.expected = c.expected.slice(0, offset) + "2nd" + c.expected.slice(offset);
    }
    const before = await tabTexts(editor);
    for (const c of cases) assert.ok(before.find((t) => t.name === c.name)?.text === c.expected, `${c.name} edited as expected`);
    await allStored();
    await killEditor(editor);

    ({ editor } = await restarted(home));
    const after = await waitFor(async () => {
      const tabs = await tabTexts(editor);
      return tabs.length === cases.length ? tabs : null;
    }, "every tab restored");
    for (const c of cases) {
      const tab = after.find((t) => t.name === c.name);
      assert.ok(tab, `${c.name} restored`);
      assert.equal(tab.text.length, c.expected.length, `${c.name}: length`);
      assert.ok(tab.text === c.expected, `${c.name}: the restored text equals the edited text`);
      assert.equal(tab.modified, true, `${c.name}: still unsaved`);
      assert.equal(tab.eol, c.content.includes("\r\n") ? "\r\n" : "\n", `${c.name}: line break`);
    }
    assert.equal((await shown(editor)).message, "");
    // Saved, each file holds the edited text with its own line breaks, byte for byte.
    for (const c of cases.filter((k) => !k.name.startsWith("Untitled"))) {
      await page.withFrame(editor, "async (frame, name) => { await frame.tabs.save(frame.tabs.tabQueries.tabs().find((t) => t.name === name)); }", c.name);
      const bytes = readFileSync(join(home, c.name));
      const want = Buffer.from(c.content.includes("\r\n") ? c.expected.replace(/\n/g, "\r\n") : c.expected, "utf8");
      assert.ok(bytes.equals(want), `${c.name}: saved bytes`);
    }
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("drafts the previous version stored, whole texts and a long one as a blob, are restored and, edited, come back from pieces", { timeout: 180000 }, async () => {
  const home = makeProfile();
  const long = longLines(25000, "\n");
  writeFileSync(join(home, "long.txt"), long);
  writeFileSync(join(home, "short.txt"), "short text\n");
  let editor = await startEditor({ home });
  try {
    await pageReady(editor);
    // Nothing of this page may write over the records put below.
    await page.withFrame(editor, "(frame) => { frame.recoverySchedule.enabled = false; }");
    await sleep(1500);
    await waitFor(() => page.withFrame(editor, "(frame) => !frame.recoverySchedule.busy"), "no checkpoint running");
    const record = (id, name, opened) => ({
      id, name, path: opened ? join(home, name) : null, stamp: opened?.stamp ?? null, contentHash: opened?.contentHash, size: opened?.size ?? 0,
      cursor: 0, hex: false, hexCursor: 0, encoding: "utf8", cleanEncoding: "utf8", eol: "\n", cleanEol: "\n", mixedEol: false, readOnly: false, draft: true,
    });
    const tabs = [
      record(1, "long.txt", await editor.invoke("open_file", { path: join(home, "long.txt") })),
      record(2, "short.txt", await editor.invoke("open_file", { path: join(home, "short.txt") })),
      record(3, "Untitled 1", null),
    ];
    await editor.executeAsync(
      `const [tabs, long, done] = arguments;
       const open = indexedDB.open("brightquill-recovery", 1);
       open.onsuccess = () => {
         const db = open.result;
         const tx = db.transaction(["workspace", "drafts"], "readwrite");
         const drafts = tx.objectStore("drafts");
         drafts.clear();
         drafts.put({ text: new Blob(["old draft " + long]), clean: long }, 1);
         drafts.put({ text: "short text, edited\\n", clean: "short text\\n" }, 2);
         drafts.put({ text: "untitled draft", clean: "" }, 3);
         tx.objectStore("workspace").put({ tabs, active: 1, mode: "single", theme: "system" }, "current");
         tx.oncomplete = () => { db.close(); done(true); };
       };`,
      tabs,
      long,
    );
    await killEditor(editor);

    const expected = { "long.txt": `old draft ${long}`, "short.txt": "short text, edited\n", "Untitled 1": "untitled draft" };
    const check = async (what) => {
      const back = await waitFor(async () => {
        const t = await tabTexts(editor);
        return t.length === 3 ? t : null;
      }, what);
      for (const [name, text] of Object.entries(expected)) assert.ok(back.find((t) => t.name === name)?.text === text, `${what}: ${name}`);
    };
    ({ editor } = await restarted(home));
    await check("the restore of the previous version's drafts");
    assert.equal((await shown(editor)).message, "");

    await page.withFrame(editor, "(frame) => frame.tabs.activate(frame.tabs.tabQueries.tabs().find((t) => t.name === 'long.txt'))");
    await typeAt(editor, expected["long.txt"].length, "new end");
    expected["long.txt"] += "new end";
    await waitFor(async () => (await stored(editor)).drafts.some((d) => d.id === 1 && d.form === "pieces" && d.text === expected["long.txt"] && d.clean === long), "the draft rewritten in pieces", 30000, 500);
    await killEditor(editor);
    ({ editor } = await restarted(home));
    await check("the restore from pieces");
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("closing an editor window moves its tabs, unsaved text included, into the main window", async () => {
  const home = makeProfile();
  const editor = await startEditor({ home, windowManager: true });
  try {
    const mainHandle = await editorWindowWithText(editor, "moved text");
    await editor.invoke("window.close").catch(() => {});
    await waitFor(async () => (await editor.webdriver("GET", "/window/handles")).length === 1, "the editor window to close");
    await editor.webdriver("POST", "/window", { handle: mainHandle });
    const state = await waitFor(async () => {
      const s = await shown(editor);
      return s.tabs.length > 0 ? s : null;
    }, "the moved tab");
    assert.deepEqual(state.tabs, ["Untitled 1, Untitled · Unsaved changes"]);
    assert.equal(state.text, "moved text");
    const names = await editor.executeAsync("const done = arguments[0]; indexedDB.databases().then((l) => done(l.map((d) => d.name)));");
    assert.deepEqual(names.filter((n) => n.startsWith("brightquill-recovery-")), []);
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("a hex tab comes back with its search boxes, preview and byte undo after kill -9", async () => {
  const home = makeProfile();
  const path = join(home, "bytes.bin");
  const bytes = Buffer.alloc(600, 0);
  bytes.write("MZ", 0x10, "latin1");
  writeFileSync(path, bytes);
  let editor = await startEditor({ home });
  const hexBox = (selector) => editor.execute(`return document.querySelector(arguments[0])?.value ?? null;`, selector);
  const setBox = (selector, text) =>
    editor.execute(`const box = document.querySelector(arguments[0]); box.focus(); box.value = arguments[1];
      box.dispatchEvent(new Event("input", { bubbles: true }));`, selector, text);
  const clickHex = (text) =>
    editor.execute(`[...document.querySelectorAll(".hex-controls button")].find((b) => b.textContent === arguments[0]).click();`, text);
  const answer = (label) =>
    waitFor(() => editor.execute(`const d = document.querySelector("dialog[open]"); if (!d) return false;
      [...d.querySelectorAll(".dialog-buttons button")].find((b) => b.textContent === arguments[0]).click(); return true;`, label), `the ${label} answer`);
  try {
    await pageReady(editor);
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", path);
    await waitFor(() => editor.execute(`return !!document.querySelector("#surface .hex-row");`), "the hex view");
    await setBox('.hex-controls input[aria-label="Hex offset"]', "10");
    await setBox("#hex-replacement-input", "4E");
    await clickHex("Overwrite bytes");
    await answer("Yes");
    await waitFor(() => editor.execute(`return document.getElementById("message").textContent === "Updated bytes.bin";`), "the byte edit");
    assert.equal(readFileSync(path)[0x10], 0x4e);
    await setBox("#hex-search-input", "4E 5A");
    await clickHex("Text preview");
    await waitFor(() => editor.execute(`return !!document.querySelector('.hex-controls select[aria-label="Hex preview text encoding"]');`), "the preview");
    await editor.execute(`const s = document.querySelector('.hex-controls select[aria-label="Hex preview text encoding"]'); s.value = "ibm437";
      s.dispatchEvent(new Event("change", { bubbles: true }));`);
    await waitFor(async () => {
      const tab = (await stored(editor))?.workspace?.tabs?.[0];
      return tab?.hexSearch === "4E 5A" && tab.preview === true && tab.previewEncoding === "ibm437" && tab.hexUndo?.length === 1;
    }, "the checkpoint with the hex fields");
    await killEditor(editor);

    editor = await startEditor({ home });
    await pageReady(editor);
    await waitFor(() => editor.execute(`return !!document.querySelector(".hex-controls");`), "the restored hex view");
    assert.equal(await hexBox('.hex-controls select[aria-label="Hex preview text encoding"]'), "ibm437");
    await clickHex("Show hex");
    await waitFor(async () => (await hexBox("#hex-search-input")) === "4E 5A", "the restored search box");
    await editor.execute(`document.querySelector("#surface .hex-data").focus();`);
    await page.withFrame(editor, `async (frame) => {
      const undo = frame.pageCommands().commands().find((c) => c.group === "Edit" && c.id === "Undo");
      await frame.runCommand(() => undo.action());
    }`);
    await waitFor(() => editor.execute(`return document.getElementById("message").textContent === "Undid the byte edit at 0x10 in bytes.bin.";`), "the undo");
    assert.equal(readFileSync(path)[0x10], 0x4d);
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("an edited file's bookmarks come back with its draft after kill -9", async () => {
  const home = makeProfile();
  const path = join(home, "marks.txt");
  writeFileSync(path, "one\ntwo\nthree\n");
  let editor = await startEditor({ home });
  const bookmarked = () => editor.execute(`return [...document.querySelectorAll("#surface .cm-line.bookmarked-line")].map((l) => l.textContent);`);
  try {
    await pageReady(editor);
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", path);
    await typeInEditor(editor, "four");
    await page.press(editor, [keys.ctrl, "\uE032"]);
    await waitFor(async () => (await bookmarked()).length === 1, "the bookmark");
    await page.press(editor, "!");
    await waitFor(async () => {
      const tab = (await stored(editor))?.workspace?.tabs?.[0];
      return tab?.bookmarks !== undefined && tab.cursor === 19;
    }, "the checkpoint with the bookmark");
    await killEditor(editor);

    const back = await restarted(home);
    editor = back.editor;
    await waitFor(async () => (await shown(editor)).text === "one\ntwo\nthree\nfour!", "the restored draft");
    assert.deepEqual(await bookmarked(), ["four!"]);
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("a recovered draft marks its unsaved lines against the file's saved text", async () => {
  const home = makeProfile();
  const path = join(home, "marked.txt");
  writeFileSync(path, "one\ntwo\nthree\n");
  let editor = await startEditor({ home });
  const marks = () =>
    editor.execute(`return [...document.querySelectorAll("#surface .cm-change-gutter .cm-gutterElement")]
      .filter((e) => e.firstElementChild).map((e) => e.firstElementChild.className);`);
  try {
    await pageReady(editor);
    await page.withFrame(editor, "(frame) => frame.settings().setFlag('line-changes', true)");
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", path);
    await typeInEditor(editor, "new ");
    await waitFor(async () => JSON.stringify(await marks()) === JSON.stringify(["cm-change-unsaved"]), "the unsaved mark");
    await waitFor(async () => (await stored(editor))?.drafts?.length === 1, "the draft stored");
    await killEditor(editor);

    editor = await startEditor({ home });
    await pageReady(editor);
    await waitFor(async () => JSON.stringify(await marks()) === JSON.stringify(["cm-change-unsaved"]), "the unsaved mark after the restore");
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test("a large-text tab comes back at the page it showed", async () => {
  const home = makeProfile();
  const path = join(home, "large.txt");
  writeFileSync(path, Array.from({ length: 700000 }, (_, i) => `line ${String(i + 1).padStart(7, "0")} of the large file`).join("\n") + "\n");
  let editor = await startEditor({ home });
  const offsetBox = () => editor.execute(`return document.querySelector("section.large-text .large-offset")?.value ?? null;`);
  try {
    await pageReady(editor);
    await page.withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", path);
    await waitFor(async () => (await offsetBox()) === "0", "the first page");
    await editor.execute(`const box = document.querySelector("section.large-text .large-line"); box.value = "500000";
      box.dispatchEvent(new Event("input", { bubbles: true }));
      [...document.querySelectorAll("section.large-text button")].find((b) => b.textContent === "Go to line").click();`);
    const shown = await waitFor(async () => {
      const value = await offsetBox();
      return value && value !== "0" ? value : null;
    }, "the page of line 500,000");
    await waitFor(async () => (await stored(editor))?.workspace?.tabs?.[0]?.hexCursor === parseInt(shown, 16), "the checkpoint at that page");
    await killEditor(editor);

    editor = await startEditor({ home });
    await pageReady(editor);
    await waitFor(async () => (await offsetBox()) === shown, "the restored page");
    const firstLine = page.withFrame(editor, `(frame) => frame.EditorView.findFromDOM(
      document.querySelector("section.large-text .large-text-area .cm-editor")).state.doc.line(1).text`);
    assert.match(await firstLine, /^line 0500000 /);
  } finally {
    await editor.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
