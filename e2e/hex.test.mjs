// The hex view in the real window: pages, cursor keys and clicks, byte edits
// on disk with undo, find with wrap and Replace All, and the Ctrl+H choice.
import { test } from "node:test";
import assert from "node:assert/strict";
import { closeSync, ftruncateSync, openSync, readFileSync, statSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const press = (...sequence) => page.press(editor, ...sequence);

const { editor, folder } = useEditor({ folder: "bytes" });

const view = () =>
  editor.execute(`const data = document.querySelector("#surface .hex-data");
    const button = (text) => [...document.querySelectorAll(".hex-controls button")].find((b) => b.textContent === text);
    return {
      rows: data ? [...data.querySelectorAll(".hex-row")].map((r) => r.textContent) : null,
      text: data?.textContent ?? null,
      current: data?.querySelector(".hex-current")?.textContent ?? null,
      cursorByte: [...(data?.querySelectorAll(".hex-cursor-byte") ?? [])].map((m) => m.textContent),
      matched: [...(data?.querySelectorAll(".hex-match") ?? [])].map((m) => m.textContent),
      offsetBox: document.querySelector('.hex-controls input[aria-label="Hex offset"]')?.value ?? null,
      nextDisabled: button("Next")?.disabled ?? null,
      previousDisabled: button("Previous")?.disabled ?? null,
      status: document.getElementById("cursor").textContent,
      message: document.getElementById("message").textContent,
      focus: document.activeElement?.id || document.activeElement?.className || null,
      dialog: document.querySelector("dialog[open] h2")?.textContent ?? null,
    };`);

/**
 * Every row of the page shown, read by scrolling the page from its top to its
 * bottom (only the rows in sight are drawn); the page ends scrolled to the bottom.
 */
const pageRows = () =>
  editor.executeAsync(`const done = arguments[arguments.length - 1];
    (async () => {
      const data = document.querySelector("#surface .hex-data");
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const rows = new Map();
      data.scrollTop = 0;
      for (;;) {
        await frame();
        for (const row of data.querySelectorAll(".hex-row")) rows.set(row.textContent.split(" ")[0], row.textContent);
        if (data.scrollTop + data.clientHeight >= data.scrollHeight - 1) break;
        data.scrollTop += Math.max(1, Math.floor(data.clientHeight / 2));
      }
      return [...rows.entries()].sort(([a], [b]) => parseInt(a, 16) - parseInt(b, 16)).map(([, text]) => text);
    })().then(done, (e) => done(String(e)));`);

/** The row text for `bytes` at `offset`, 16 bytes a row. */
function rowOf(bytes, offset) {
  const slice = [...bytes.subarray(offset, offset + 16)];
  const pairs = slice.map((b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ").padEnd(47, " ");
  const chars = slice.map((b) => (b >= 32 && b <= 126 ? String.fromCharCode(b) : ".")).join("");
  return `${offset.toString(16).toUpperCase().padStart(8, "0")}   ${pairs}   ${chars}`;
}

/** Waits until the page shows rows whose first offset is `first` (hex digits). */
const shownPage = (first) =>
  waitFor(async () => {
    const v = await view();
    return v.rows && v.rows.length > 0 && v.rows[0].startsWith(first) ? v : null;
  }, `the page at ${first}`);

async function openInHex(path) {
  await inPage("(frame, path) => frame.tabs.openPath(path).then(() => null)", path);
  return waitFor(async () => {
    const v = await view();
    return v.rows && v.rows.length > 0 ? v : null;
  }, "the hex view");
}

async function closeAll() {
  await inPage("(frame) => frame.tabs.closeAll()");
}

/** Types into a box of the control bar as a user would (focus, replace the text, input event). */
const setBox = (selector, text) =>
  editor.execute(
    `const box = document.querySelector(arguments[0]);
     box.focus(); box.value = arguments[1]; box.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    text,
  );
const clickButton = (text) =>
  editor.execute(
    `[...document.querySelectorAll(".hex-controls button")].find((b) => b.textContent === arguments[0]).click();`,
    text,
  );
const focusPage = () => editor.execute(`document.querySelector("#surface .hex-data").focus();`);

async function answerDialog(label) {
  const title = await waitFor(() => editor.execute(`return document.querySelector("dialog[open] h2")?.textContent ?? null;`), "a dialog");
  const text = await editor.execute(`return document.querySelector("dialog[open] .dialog-text")?.textContent ?? null;`);
  await editor.execute(
    `[...document.querySelector("dialog[open]").querySelectorAll(".dialog-buttons button")].find((b) => b.textContent === arguments[0]).click();`,
    label,
  );
  return { title, text };
}

async function messageIs(text) {
  let last;
  try {
    return await waitFor(async () => {
      last = await view();
      return last.message === text ? last : null;
    }, `the message ${JSON.stringify(text)}`);
  } catch (error) {
    throw new Error(`${error.message}; the message is ${JSON.stringify(last?.message)}`);
  }
}

/** Overwrites `bytes` at `offset` through the Bytes group and agrees to the confirmation; answers it. */
async function overwriteAt(offset, bytes) {
  await goTo(offset);
  await setBox("#hex-replacement-input", bytes);
  await clickButton("Overwrite bytes");
  return answerDialog("Yes");
}

/** Moves the cursor with the offset box and Go to offset. */
async function goTo(offset) {
  await setBox('.hex-controls input[aria-label="Hex offset"]', offset);
  await clickButton("Go to offset");
}

function binaryFile(name, length, fill = (i) => (i * 7) & 0xff) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; i++) bytes[i] = fill(i);
  bytes[0] = 0;
  const path = join(folder, name);
  writeFileSync(path, bytes);
  return { path, bytes };
}

test("a 5,000-byte file has two pages: the second shows 904 bytes and Next is disabled there", async () => {
  const { path } = binaryFile("five.bin", 5000);
  let v = await openInHex(path);
  assert.equal((await pageRows()).length, 256);
  assert.equal(v.previousDisabled, true);
  assert.equal(v.nextDisabled, false);
  assert.match(v.rows[0], /^00000000 {3}00 07 0E 15 1C 23 2A 31 38 3F 46 4D 54 5B 62 69 {3}\.\.\.\.\.#\*18\?FMT\[bi$/);
  assert.equal(v.status, "5,000 bytes  ·  Offset 0x0");
  assert.equal(v.focus, "hex-data");

  await clickButton("Next");
  v = await shownPage("00001000");
  const second = await pageRows();
  assert.equal(second.length, 57);
  assert.equal(second.at(-1).split("   ")[1].trim().split(" ").length, 8);
  assert.equal(v.nextDisabled, true);
  assert.equal(v.status, "5,000 bytes  ·  Offset 0x1000");
  await closeAll();
});

test("hex rows after scrolling far and back: only rows near the view are drawn, each with its own bytes", async () => {
  const { path, bytes } = binaryFile("scroll.bin", 3 * 4096, (i) => (i * 31 + (i >> 8)) & 0xff);
  await openInHex(path);
  const expected = (page) => Array.from({ length: 256 }, (_, r) => rowOf(bytes, page * 4096 + r * 16));
  assert.deepEqual(await pageRows(), expected(0));
  const drawn = await editor.execute(`return document.querySelectorAll("#surface .hex-data .hex-row").length;`);
  assert.ok(drawn > 0 && drawn < 256, `${drawn} rows drawn`);
  // Scrolled to the bottom, Down moves the cursor from the first row: the view comes back to it.
  await focusPage();
  await press(keys.down);
  let v = await waitFor(async () => ((await view()).offsetBox === "0x10" ? view() : null), "the cursor on the second row");
  assert.equal(v.current, rowOf(bytes, 16));
  assert.equal(v.rows[0], rowOf(bytes, 0));
  // Far pages and back: Next twice, Previous twice, each page's rows its own.
  for (const [button, page] of [["Next", 1], ["Next", 2], ["Previous", 1], ["Previous", 0]]) {
    await clickButton(button);
    v = await shownPage(rowOf(bytes, page * 4096).slice(0, 8));
    assert.deepEqual(await pageRows(), expected(page), `page ${page}`);
  }
  await closeAll();
});

test("Down on a page's last row goes to the next page in the same column; a click in the gap does nothing", async () => {
  const { path } = binaryFile("rows.bin", 9000);
  await openInHex(path);
  await goTo("0xFF5");
  let v = await waitFor(async () => ((await view()).offsetBox === "0xFF5" ? view() : null), "the cursor");
  assert.match(v.current, /^00000FF0/);
  const inView = await editor.execute(`const page = document.querySelector("#surface .hex-data").getBoundingClientRect();
    const row = document.querySelector("#surface .hex-current").getBoundingClientRect();
    return row.top >= page.top && row.bottom <= page.bottom + 1;`);
  assert.equal(inView, true, "the cursor's row is scrolled into view");
  await focusPage();
  await press(keys.down);
  v = await shownPage("00001000");
  assert.equal(v.offsetBox, "0x1005");
  assert.match(v.current, /^00001000/);
  assert.equal(v.status, "9,000 bytes  ·  Offset 0x1005");

  // Real pointer clicks: first on a byte of the character column, then in the gap between the columns.
  const pointAt = (column) =>
    editor.execute(
      `const row = document.querySelector("#surface .hex-current");
       const r = row.getBoundingClientRect();
       const w = r.width / row.textContent.length;
       return { x: Math.round(r.left + (arguments[0] + 0.5) * w), y: Math.round(r.top + r.height / 2) };`,
      column,
    );
  const clickAt = async ({ x, y }) => {
    await editor.webdriver("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", x, y, origin: "viewport" }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 },
      ] }],
    });
    await editor.webdriver("DELETE", "/actions");
  };
  // Row "00001000   <47 hex characters>   <16 characters>": the character column starts at 8 + 3 + 47 + 3.
  await clickAt(await pointAt(61 + 9));
  v = await waitFor(async () => ((await view()).offsetBox === "0x1009" ? view() : null), "the click to move the cursor");
  await clickAt(await pointAt(8 + 3 + 47 + 1));
  await clickAt(await pointAt(4));
  v = await view();
  assert.equal(v.offsetBox, "0x1009");
  await closeAll();
});

test("byte edits: 'FF' at the last byte works, '00 00' there and Delete '4D 5A' over '4D 00' are refused", async () => {
  const { path } = binaryFile("edit.bin", 64, (i) => (i === 10 ? 0x4d : i === 11 ? 0x00 : 0x11));
  await openInHex(path);
  let answered = await overwriteAt("3F", "ff");
  assert.equal(answered.title, "Overwrite bytes");
  assert.equal(answered.text, "Overwrite 1 byte at 0x3F? This changes edit.bin on disk right away. Ctrl+Z in the hex view puts the old bytes back.");
  await messageIs("Updated edit.bin");
  assert.equal(readFileSync(path)[63], 0xff);

  await overwriteAt("3F", "00 00");
  await messageIs("The edit must overwrite existing bytes (1–256 at a time).");
  assert.equal(readFileSync(path).length, 64);

  const before = readFileSync(path);
  await goTo("A");
  await setBox("#hex-replacement-input", "4D 5A");
  await clickButton("Delete bytes");
  answered = await answerDialog("Yes");
  assert.equal(answered.title, "Delete bytes");
  await messageIs("The bytes at this offset do not match. Review the edit again.");
  assert.deepEqual(readFileSync(path), before);

  // Insert changes the size; Undo takes it out again.
  await setBox("#hex-replacement-input", "AB CD");
  await clickButton("Insert bytes");
  await answerDialog("Yes");
  await messageIs("Updated edit.bin");
  assert.equal(readFileSync(path).length, 66);
  assert.deepEqual([...readFileSync(path).subarray(10, 13)], [0xab, 0xcd, 0x4d]);
  await focusPage();
  await press([keys.ctrl, "z"]);
  await messageIs("Undid the byte edit at 0xA in edit.bin.");
  assert.deepEqual(readFileSync(path), before);
  await press([keys.ctrl, "y"]);
  await messageIs("Redid the byte edit at 0xA in edit.bin.");
  assert.equal(readFileSync(path).length, 66);
  await closeAll();
});

test("101 overwrites keep 100 undo entries; Undo then a new edit leaves Redo empty; an outside change empties both", async () => {
  const { path } = binaryFile("many.bin", 512, () => 0x22);
  await openInHex(path);
  const result = await editor.executeAsync(`const done = arguments[arguments.length - 1];
    (async () => {
      const wait = async (test) => { for (let i = 0; i < 500; i++) { const v = test(); if (v) return v; await new Promise((r) => setTimeout(r, 10)); } throw new Error("timed out"); };
      const set = (selector, text) => { const box = document.querySelector(selector); box.value = text; box.dispatchEvent(new Event("input", { bubbles: true })); };
      for (let i = 0; i < 101; i++) {
        set('.hex-controls input[aria-label="Hex offset"]', (i * 2).toString(16));
        set("#hex-replacement-input", (i & 0xff).toString(16).padStart(2, "0"));
        document.getElementById("message").textContent = "";
        [...document.querySelectorAll(".hex-controls button")].find((b) => b.textContent === "Overwrite bytes").click();
        const yes = await wait(() => [...(document.querySelector("dialog[open]")?.querySelectorAll("button") ?? [])].find((b) => b.textContent === "Yes"));
        yes.click();
        await wait(() => document.getElementById("message").textContent === "Updated many.bin");
      }
      const frame = await import("/assets/frame.js");
      const hex = frame.hexState(frame.tabs.tabQueries.active());
      return { undo: hex.hexUndo.length, redo: hex.hexRedo.length, first: hex.hexUndo[0].position };
    })().then(done, (e) => done({ error: String(e) }));`);
  assert.deepEqual(result, { undo: 100, redo: 0, first: 2 });
  assert.equal(readFileSync(path)[200], 100);

  await focusPage();
  await press([keys.ctrl, "z"]);
  await messageIs("Undid the byte edit at 0xC8 in many.bin.");
  assert.equal(readFileSync(path)[200], 0x22);
  const stacks = () => inPage("(frame) => { const t = frame.hexState(frame.tabs.tabQueries.active()); return [t.hexUndo.length, t.hexRedo.length]; }");
  assert.deepEqual(await stacks(), [99, 1]);
  await overwriteAt("1FF", "EE");
  await messageIs("Updated many.bin");
  assert.deepEqual(await stacks(), [100, 0]);

  // Another program changes the file: the stamp differs, so the edit cannot be undone.
  // The automatic disk-change check would ask about it too, at a moment of its own.
  await inPage(`(frame) => frame.settings().setText("disk-change-check", "off")`);
  const fd = openSync(path, "r+");
  writeSync(fd, Buffer.from([0x99]), 0, 1, 5);
  closeSync(fd);
  const later = new Date(Date.now() + 5000);
  const { utimesSync } = await import("node:fs");
  utimesSync(path, later, later);
  const changed = readFileSync(path);
  await focusPage();
  await press([keys.ctrl, "z"]);
  await messageIs("many.bin changed since the last byte edit, so it can't be undone.");
  assert.deepEqual(await stacks(), [0, 0]);
  assert.deepEqual(readFileSync(path), changed);
  await closeAll();
  await inPage(`(frame) => frame.settings().remove("disk-change-check")`);
});

test("Ctrl+F in a hex tab goes to the search box: typed hex letters search, the Bytes box stays empty; F3 and Ctrl+R follow", async () => {
  const { path } = binaryFile("quick.bin", 300, (i) => (i === 100 ? 0xab : i === 101 ? 0xcd : 0x01));
  await openInHex(path);
  await focusPage();
  await press([keys.ctrl, "f"]);
  await waitFor(async () => (await view()).focus === "hex-search-input", "the search box focused");
  for (const key of "ab cd") await press(key);
  const boxes = () =>
    editor.execute(`return { search: document.getElementById("hex-search-input").value, bytes: document.getElementById("hex-replacement-input").value };`);
  assert.deepEqual(await boxes(), { search: "ab cd", bytes: "" });
  await press(keys.enter);
  await messageIs("Found at 0x64");
  // Find next (F3) from the page presses the view's own Find next.
  await waitFor(async () => ((await view()).matched.length > 0 ? true : null), "the marked match");
  await focusPage();
  await press("\uE033");
  await messageIs("Found at 0x64 · Search wrapped");
  // Find (Alt+F3) focuses the search box too; Replace (Ctrl+R) the replacement box once text mode shows it.
  await focusPage();
  await press([keys.alt, "\uE033"]);
  await waitFor(async () => (await view()).focus === "hex-search-input", "the search box focused by Find");
  await editor.execute(`const mode = document.querySelector('.hex-controls select[aria-label="Hex search mode"]');
    mode.value = "text"; mode.dispatchEvent(new Event("change", { bubbles: true }));`);
  await waitFor(() => editor.execute(`return !document.getElementById("hex-text-replacement-input").hidden;`), "the replacement box");
  await focusPage();
  await press([keys.ctrl, "r"]);
  await waitFor(async () => (await view()).focus === "hex-text-replacement-input", "the replacement box focused by Replace");
  assert.equal(await editor.execute(`return document.getElementById("quick-find").hidden;`), true);
  await closeAll();
});

test("Find next finds the one match, then wraps to it; Replace All of 'AA' by 'AA' writes nothing", async () => {
  const { path } = binaryFile("find.bin", 300, (i) => (i >= 200 && i < 203 ? [0xaa, 0xbb, 0xcc][i - 200] : 0x01));
  await openInHex(path);
  await goTo("10");
  await setBox("#hex-search-input", "aa bb");
  await clickButton("Find next bytes");
  await messageIs("Found at 0xC8");
  // The view is drawn again around the match once its page is read.
  let v = await waitFor(async () => ((await view()).matched.length > 0 ? view() : null), "the marked match");
  assert.equal(v.offsetBox, "0xC8");
  assert.equal(v.matched.join("|"), "AA| BB|.|.");
  // The theme's match and current-line colours mark the bytes and the row.
  const colors = await editor.execute(`document.documentElement.style.setProperty("--find-match", "#ff000080");
    document.documentElement.style.setProperty("--line-highlight", "#00ff0040");
    const match = getComputedStyle(document.querySelector("#surface .hex-match:not(.hex-cursor-byte)")).backgroundColor;
    const row = getComputedStyle(document.querySelector("#surface .hex-current")).backgroundColor;
    document.documentElement.style.removeProperty("--find-match");
    document.documentElement.style.removeProperty("--line-highlight");
    return [match, row];`);
  assert.deepEqual(colors, ["rgba(255, 0, 0, 0.5)", "rgba(0, 255, 0, 0.25)"]);
  await clickButton("Find next bytes");
  v = await messageIs("Found at 0xC8 · Search wrapped");
  assert.equal(v.focus, "hex-search-input");

  // The same search written without spaces is the same key: Replace match replaces the match at the cursor.
  await setBox("#hex-search-input", "AABB");
  assert.equal(await editor.execute(`return document.getElementById("hex-replace-match").title;`), "Replace the match at the cursor");
  await setBox("#hex-search-input", "AAB");
  assert.equal(
    await editor.execute(`return document.getElementById("hex-replace-match").title;`),
    "Find the next match from here; click again to replace it",
  );

  const stampBefore = statSync(path).mtimeMs;
  await setBox("#hex-search-input", "AA");
  await setBox("#hex-replacement-input", "AA");
  await goTo("0");
  await clickButton("Replace all matches");
  await messageIs("The matching bytes already contain the replacement.");
  assert.equal(statSync(path).mtimeMs, stampBefore);

  await goTo("100");
  await clickButton("Replace all matches");
  await messageIs("No matches from the current offset.");

  // A byte edit before Replace All cannot be undone after it: Replace All leaves the entries' stamps alone.
  await overwriteAt("1", "02");
  await messageIs("Updated find.bin");
  await goTo("0");
  await setBox("#hex-replacement-input", "");
  await clickButton("Replace all matches");
  const answered = await answerDialog("Yes");
  assert.equal(answered.title, "Hex Replace All");
  assert.equal(answered.text, "Delete 1 match from 0x0 to the end of find.bin on disk?");
  await messageIs("Deleted 1 match in find.bin.");
  assert.equal(readFileSync(path).length, 299);
  await focusPage();
  await press([keys.ctrl, "z"]);
  await messageIs("find.bin changed since the last byte edit, so it can't be undone.");
  assert.equal(readFileSync(path)[1], 0x02);
  await closeAll();
});

test("the first Ctrl+H explains itself once; Use Ctrl+H for Replace moves hex view to Ctrl+Shift+H", async () => {
  const path = join(folder, "notes.txt");
  writeFileSync(path, "plain text\n");
  await inPage("(frame, path) => frame.tabs.openPath(path).then(() => null)", path);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-content");`), "the text view");
  await editor.execute(`document.querySelector("#surface .cm-content").focus();`);
  await press([keys.ctrl, "h"]);
  await waitFor(async () => ((await view()).rows?.length ?? 0) > 0, "the hex view");
  const answered = await answerDialog("Use Ctrl+H for Replace");
  assert.equal(answered.title, "Ctrl+H opened the hex view");
  await messageIs("Ctrl+H now opens Replace. Hex view is Ctrl+Shift+H.");
  assert.equal(await editor.execute(`return !!document.querySelector("#surface .cm-content");`), true);
  assert.equal(await editor.execute(`return localStorage.getItem("brightquill-ctrl-h-explained");`), "true");

  await editor.execute(`document.querySelector("#surface .cm-content").focus();`);
  await press([keys.ctrl, keys.shift, "h"]);
  await waitFor(async () => ((await view()).rows?.length ?? 0) > 0, "the hex view again");
  assert.equal((await view()).dialog, null);
  await focusPage();
  await press([keys.ctrl, keys.shift, "h"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-content");`), "the text view again");
  await closeAll();
});

test("a text tab with unsaved edits refuses byte edits; the preview of a cut UTF-8 character shows a replacement character", async () => {
  const path = join(folder, "words.txt");
  writeFileSync(path, "a".repeat(4095) + "é and more\n");
  await inPage("(frame, path) => frame.tabs.openPath(path).then(() => null)", path);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-content");`), "the text view");
  await editor.execute(`document.querySelector("#surface .cm-content").focus();`);
  await page.type(editor, "x");
  // Hex view is on Ctrl+Shift+H since the Ctrl+H choice above.
  await press([keys.ctrl, keys.shift, "h"]);
  await waitFor(async () => ((await view()).rows?.length ?? 0) > 0, "the hex view");
  await goTo("0");
  await setBox("#hex-replacement-input", "41");
  await clickButton("Overwrite bytes");
  await messageIs("Save the text edits before changing bytes.");
  assert.equal((await view()).dialog, null);
  assert.equal(readFileSync(path, "utf8")[0], "a");

  await clickButton("Text preview");
  const preview = await waitFor(async () => {
    const v = await view();
    return v.text && v.text !== "Reading…" ? v : null;
  }, "the preview");
  assert.equal(preview.text, "a".repeat(4095) + "\ufffd");
  await clickButton("Show hex");
  await waitFor(async () => ((await view()).rows?.length ?? 0) > 0, "the rows again");
  // Closing asks about the unsaved text; the answer drops it.
  await editor.execute(`import("/assets/frame.js").then((frame) => frame.tabs.closeAll());`);
  await answerDialog("Yes");
  await waitFor(() => editor.execute(`return document.querySelectorAll("#tabs .tab").length === 0;`), "the tabs to close");
});

test("Go to byte offset… (Ctrl+Shift+G) in a file over 4 GiB shows 9-digit offsets", async () => {
  const path = join(folder, "huge.bin");
  const fd = openSync(path, "w");
  writeSync(fd, Buffer.from([0x00, 0x4d, 0x5a]), 0, 3, 0);
  ftruncateSync(fd, 4294967297);
  closeSync(fd);
  await inPage("(frame, path) => frame.tabs.openPath(path).then(() => null)", path);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .hex-data, #surface .large-text-placeholder");`), "the tab");
  // A large text file shows the large-text view; the previous test moved hex view to Ctrl+Shift+H.
  if (await editor.execute(`return !!document.querySelector("#surface .large-text-placeholder");`)) {
    await press([keys.ctrl, keys.shift, "h"]);
    await shownPage("000000000");
  }
  assert.match((await view()).rows[0], /^000000000 {3}00 4D 5A 00/);
  await press([keys.ctrl, keys.shift, "g"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] input");`), "the prompt");
  await editor.execute(`const box = document.querySelector("dialog[open] input"); box.value = "FFFFFFFFF";
    box.dispatchEvent(new Event("input", { bubbles: true }));`);
  await answerDialog("Go");
  const v = await shownPage("100000000");
  assert.equal(v.rows.length, 1);
  assert.match(v.current, /^100000000 {3}00 {4}/);
  assert.equal(v.offsetBox, "0x100000000");
  assert.equal(v.status, "4,294,967,297 bytes  ·  Offset 0x100000000");
  await closeAll();
});

/** Clicks the row of the open popup menu labelled `label`. */
const menuRow = (label) =>
  waitFor(
    () =>
      editor.execute(
        `const row = [...document.querySelectorAll('.menu-popup[role="menu"] button')].find((b) => b.textContent.includes(arguments[0]));
         if (!row) return false; row.click(); return true;`,
        label,
      ),
    `the menu row ${label}`,
  );

const controlShown = (selector) =>
  editor.execute(`const c = document.querySelector(arguments[0]); return c ? !c.hidden && !c.disabled : null;`, selector);

test("the Find group keeps favourites of the search box, and Regex help shows in regex mode only", async () => {
  const { path } = binaryFile("favorites.bin", 300);
  await openInHex(path);
  const findFavorites = '.hex-controls button[aria-label="Find favorites"]';
  const replaceFavorites = '.hex-controls button[aria-label="Replace favorites"]';
  const help = '.hex-controls button[name="regex-help"]';
  assert.deepEqual([await controlShown(findFavorites), await controlShown(replaceFavorites), await controlShown(help)], [true, false, false]);
  await setBox("#hex-search-input", "4D 5A");
  await editor.execute(`document.querySelector(arguments[0]).click();`, findFavorites);
  await menuRow("Add to favorites…");
  await waitFor(() => editor.execute(`return document.querySelector("dialog[open] h2")?.textContent === "Add search favorite";`), "the name prompt");
  await editor.execute(`const box = document.querySelector("dialog[open] input"); box.value = "MZ header";
    box.dispatchEvent(new Event("input", { bubbles: true }));`);
  await answerDialog("Add");
  assert.deepEqual(JSON.parse(await editor.execute(`return localStorage.getItem("brightquill-search-favorites");`)), [{ name: "MZ header", text: "4D 5A" }]);
  await setBox("#hex-search-input", "");
  await editor.execute(`document.querySelector(arguments[0]).click();`, findFavorites);
  await menuRow("Use favorite…");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.list-picker[open] .picker-list");`), "the favourites picker");
  await press(keys.enter);
  await waitFor(() => editor.execute(`return document.querySelector("#hex-search-input").value === "4D 5A";`), "the favourite in the box");
  // Regex mode: the help button and the replacement's favourites show.
  await editor.execute(`const s = document.querySelector('.hex-controls select[aria-label="Hex search mode"]'); s.value = "regex";
    s.dispatchEvent(new Event("change", { bubbles: true }));`);
  await waitFor(() => controlShown(help), "the Regex help button");
  assert.equal(await controlShown(replaceFavorites), true);
  await editor.execute(`document.querySelector(arguments[0]).click();`, help);
  const shown = await waitFor(
    () => editor.execute(`const d = document.querySelector("dialog[open]"); return d ? [d.querySelector("h2").textContent, d.querySelector(".dialog-text").textContent] : null;`),
    "the help",
  );
  assert.equal(shown[0], "Regular expression syntax");
  assert.match(shown[1], /^The hex view searches with the backend's regular expressions over ASCII bytes\. Use \\x41 to match byte 41/);
  await answerDialog("OK");
  await closeAll();
});

test("regex Find next in a file read in blocks finds a match across a block edge, then the next, then wraps", async () => {
  // High bytes cut the file into runs; the first match's run crosses the 256 KiB read edge.
  const first = 262_136;
  const second = 590_000;
  const { path } = binaryFile("blocks.bin", 600_000, (i) => (i % 97 === 0 ? 0xc3 : 0x61 + (i % 26)));
  const bytes = readFileSync(path);
  bytes.fill(0x2e, first - 40, first + 40);
  bytes[first - 41] = 0xff;
  bytes.write("needle_x_end", 100, "latin1");
  bytes.write("needle_42_end", first, "latin1");
  bytes[second - 1] = 0xfe;
  bytes.write("needle_7_end", second, "latin1");
  writeFileSync(path, bytes);
  await openInHex(path);
  await editor.execute(`const s = document.querySelector('.hex-controls select[aria-label="Hex search mode"]'); s.value = "regex";
    s.dispatchEvent(new Event("change", { bubbles: true }));`);
  await waitFor(() => controlShown("#hex-search-input"), "the regex search box");
  await goTo("0");
  await setBox("#hex-search-input", "needle_[0-9]+_end");
  await clickButton("Find next text");
  await messageIs("Found at 0x3FFF8");
  await clickButton("Find next text");
  await messageIs("Found at 0x900B0");
  await clickButton("Find next text");
  await messageIs("Found at 0x3FFF8 · Search wrapped");
  await clickButton("Find previous text");
  await messageIs("Found at 0x900B0 · Search wrapped");
  await closeAll();
});
