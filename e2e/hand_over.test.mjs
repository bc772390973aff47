// Tabs dragged out of a window: to a new editor window, onto another window,
// and the last tab out closing its editor window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sleep, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

let mainHandle;
let mainX11;

const x11 = (...args) => page.x11(editor, ...args);

const windowsNamed = () => x11("xdotool", "search", "--onlyvisible", "--pid", String(editor.editorPid()), "--name", ".").split("\n").filter(Boolean);

const inWindow = (handle, work) => page.inWindow(editor, handle, mainHandle, work);

const shown = () =>
  editor.execute(`return {
    labels: [...document.querySelectorAll("#tabs .tab .tab-label")].map((l) => l.getAttribute("aria-label")),
    text: [...document.querySelectorAll("#surface .cm-line")].map((l) => l.textContent).join("\\n"),
    cursor: document.getElementById("cursor").textContent,
    message: document.getElementById("message").textContent,
  };`);

/** Presses on the entry's label in the window at (left, top) and drags it to the screen point. */
async function dragTab(index, left, top, to) {
  const box = await editor.execute(`const r = document.querySelectorAll("#tabs .tab .tab-label")[arguments[0]].getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`, index);
  const start = [left + box[0], top + box[1]];
  x11("xdotool", "mousemove", String(start[0]), String(start[1]), "mousedown", "1");
  const steps = 8;
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(start[0] + ((to[0] - start[0]) * i) / steps);
    const y = Math.round(start[1] + ((to[1] - start[1]) * i) / steps);
    x11("xdotool", "mousemove", String(x), String(y));
    await sleep(60);
  }
  x11("xdotool", "mouseup", "1");
}

/** The screen position of the page's corner, measured with a pointer move (a title bar above it included). */
async function origin() {
  await editor.execute(`window.__bqMove = null; window.addEventListener("pointermove", (e) => (window.__bqMove = [e.screenX - e.clientX, e.screenY - e.clientY]), { once: true, capture: true });`);
  const [x, y] = await editor.execute(`return [window.screenX + Math.round(window.outerWidth / 2), window.screenY + Math.round(window.outerHeight / 2)];`);
  x11("xdotool", "mousemove", String(x), String(y));
  x11("xdotool", "mousemove", String(x + 3), String(y + 3));
  return waitFor(() => editor.execute(`return window.__bqMove;`), "a pointer move");
}

const { editor } = useEditor({
  windowManager: true,
  started: async () => {
    mainHandle = await editor.webdriver("GET", "/window");
    mainX11 = windowsNamed().pop();
    x11("xdotool", "windowsize", "--sync", mainX11, "800", "600");
    x11("xdotool", "windowmove", "--sync", mainX11, "0", "0");
    await sleep(300);
  },
});

test("a modified untitled tab dragged onto nothing opens editor-1 with its text, caret and mark; another joins it there", async () => {
  await page.withFrame(editor, `async (frame) => { frame.tabs.newDocument(); frame.tabs.newDocument(); frame.tabs.newDocument(); }`);
  await page.type(editor, "travelling text");
  await page.press(editor, page.keys.home, page.keys.right, page.keys.right);
  const [left, top] = await origin();
  await dragTab(2, left, top, [1100, 700]);
  const handle = await waitFor(async () => (await editor.webdriver("GET", "/window/handles")).find((h) => h !== mainHandle), "editor-1");
  // The tab stays, read-only, until the new window has taken it.
  await waitFor(async () => (await shown()).labels.length === 2, "the main window to give it away");
  assert.deepEqual((await shown()).labels, ["Untitled 1, Untitled", "Untitled 2, Untitled"]);
  const moved = await inWindow(handle, async () => {
    await waitFor(async () => (await shown()).labels.length === 1, "the moved tab");
    return { ...(await shown()), label: await editor.invoke("window.label") };
  });
  assert.equal(moved.label, "editor-1");
  assert.deepEqual(moved.labels, ["Untitled 3, Untitled · Unsaved changes"]);
  assert.equal(moved.text, "travelling text");
  assert.match(moved.cursor, /^Ln 1, Col 3\b/);

  // Dropped onto editor-1, the next tab is appended there.
  const [x, y] = await inWindow(handle, () => editor.execute(`return [window.screenX + 200, window.screenY + 200];`));
  await dragTab(0, left, top, [x, y]);
  await waitFor(async () => (await shown()).labels.length === 1, "the main window to give it away");
  const there = await inWindow(handle, async () => {
    await waitFor(async () => (await shown()).labels.length === 2, "the second tab");
    return shown();
  });
  assert.deepEqual(there.labels, ["Untitled 3, Untitled · Unsaved changes", "Untitled 1, Untitled"]);
});

test("the only tab stays in its editor window; the last tab dragged out closes editor-1 and deletes its recovery", async () => {
  const handle = (await editor.webdriver("GET", "/window/handles")).find((h) => h !== mainHandle);
  const [mx, my] = [400, 300];
  const editorWindow = windowsNamed().find((w) => w !== mainX11);
  x11("xdotool", "windowmove", "--sync", editorWindow, "850", "100");
  x11("xdotool", "windowactivate", "--sync", editorWindow);
  await sleep(300);
  await inWindow(handle, async () => {
    const [left, top] = await origin();
    await dragTab(1, left, top, [mx, my]);
    await waitFor(async () => (await shown()).labels.length === 1, "one tab left");
    await page.withFrame(editor, `async (frame) => {
      const row = frame.pageCommands().commands().find((c) => c.group === "Window" && c.id === "Move tab to new window");
      await frame.runCommand(() => row.action());
    }`);
    assert.equal((await shown()).message, "This is the only tab in this window.");
    await dragTab(0, left, top, [mx, my]);
  });
  await waitFor(async () => (await editor.webdriver("GET", "/window/handles")).length === 1, "editor-1 to close");
  const main = await shown();
  assert.equal(main.labels.length, 3);
  assert.ok(main.labels.includes("Untitled 3, Untitled · Unsaved changes"));
  const names = await editor.executeAsync("const done = arguments[0]; indexedDB.databases().then((l) => done(l.map((d) => d.name)));");
  assert.deepEqual(names.filter((n) => n.startsWith("brightquill-recovery-")), []);
});
