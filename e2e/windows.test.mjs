// Editor windows, tab hand-over and files forwarded by a second launch.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

let mainHandle;
const { editor } = useEditor({
  windowManager: true,
  ready: false,
  started: async () => {
    mainHandle = await editor.webdriver("GET", "/window");
  },
});

const inWindow = (handle, work) => page.inWindow(editor, handle, mainHandle, work);

test("open_editor_window makes editor-1, whose page takes its tabs once, and it keeps its minimum size", async () => {
  const position = await editor.invoke("window.outer_position");
  const mainSize = await editor.invoke("window.outer_size");
  assert.equal(await editor.invoke("open_editor_window", { tabs: "payload-1" }), "editor-1");
  const handle = await waitFor(async () => {
    const handles = await editor.webdriver("GET", "/window/handles");
    return handles.find((h) => h !== mainHandle);
  }, "the editor window");
  await inWindow(handle, async () => {
    await waitFor(() => editor.execute("return document.readyState === 'complete' && !!window.__BRIGHTQUILL__;"), "its page");
    assert.equal(await editor.invoke("window.label"), "editor-1");
    // The editor window's page took its payload at start (an unreadable one restores nothing).
    await waitFor(() => editor.execute("return document.getElementById('app')?.dataset.ready === 'true';"), "its frame");
    assert.deepEqual(await editor.invoke("take_window_tabs"), []);
    assert.equal(await editor.invoke("window.is_decorated"), true);
    await editor.webdriver("POST", "/window/rect", { width: 200, height: 100 });
    await sleep(300);
    const size = await editor.execute("return [window.innerWidth, window.innerHeight];");
    assert.ok(size[0] >= 480 && size[1] >= 320, `editor window shrank to ${size}`);

    // The main window is found under a point inside it, from the editor window.
    const at = await editor.invoke("editor_window_at", {
      x: position.x + mainSize.width / 2,
      y: position.y + mainSize.height / 2,
    });
    assert.equal(at, "main");
    assert.equal(await editor.invoke("editor_window_at", { x: -5000, y: -5000 }), null);
  });
  // The second editor window is numbered on.
  assert.equal(await editor.invoke("open_editor_window", { tabs: "payload-2", x: 10.5, y: 20 }), "editor-2");
});

test("send_tabs_to_window queues for an existing editor window and refuses others", async () => {
  await editor.record("brightquill-receive-tabs");
  assert.equal(await editor.invoke("send_tabs_to_window", { target: "editor-9", tabs: "x" }), false);
  assert.equal(await editor.invoke("send_tabs_to_window", { target: "whats-new", tabs: "x" }), false);
  assert.equal(await editor.invoke("send_tabs_to_window", { target: "editor-1", tabs: "a" }), true);
  assert.equal(await editor.invoke("send_tabs_to_window", { target: "editor-1", tabs: "b" }), true);
  await editor.waitForEvent("brightquill-receive-tabs", 2);
  assert.deepEqual(await editor.invoke("take_window_tabs"), []);
  assert.equal(await editor.invoke("set_window_backdrop", {}), false);
  await assert.rejects(editor.invoke("set_window_backdrop", { dark: "yes" }), {
    message: 'invalid args `dark` for command `set_window_backdrop`: invalid type: string "yes", expected a boolean',
  });
});

test("a second launch with two files tells the windows once, and the main window opens both", async () => {
  await editor.record("brightquill-open-files");
  const a = join(editor.home, "a.txt");
  const b = join(editor.home, "b.txt");
  writeFileSync(a, "a");
  writeFileSync(b, "b");
  const second = editor.launchAgain([a, b]);
  assert.equal(second.status, 0, second.stderr);
  await editor.waitForEvent("brightquill-open-files");
  await sleep(300);
  assert.equal((await editor.events("brightquill-open-files")).length, 1);
  const names = () => editor.execute(`return [...document.querySelectorAll("#tabs .tab .tab-label")].map((l) => l.firstChild.textContent);`);
  await waitFor(async () => (await names()).length === 2, "two tabs");
  assert.deepEqual(await names(), ["a.txt", "b.txt"]);
  assert.deepEqual(await editor.invoke("startup_files"), []);
});
