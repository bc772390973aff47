// What the bridge refuses: wrong-typed service arguments, deep messages, calls
// from subframes and from a page the editor did not serve.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";

const { editor } = useEditor({ ready: false });

/** Posts `text` on the page's message channel (a new subframe's with `frame`) as a page script could. */
async function postRaw(text, { frame = false } = {}) {
  return editor.executeAsync(
    `const [text, inFrame, done] = arguments;
     let target = window;
     if (inFrame) {
       const frame = document.createElement("iframe");
       document.body.append(frame);
       target = frame.contentWindow;
     }
     target.webkit.messageHandlers.brightquill.postMessage(text).then(
       (reply) => done({ ok: true, reply }),
       (error) => done({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }));`,
    text,
    frame,
  );
}

test("wrong-typed arguments of every shell service answer an error and the next call works", async () => {
  const invalid = (key, service, why) => `invalid args \`${key}\` for command \`${service}\`: ${why}`;
  const cases = [
    ["window.set_title", { title: 5 }, "title", "invalid type: integer `5`, expected a string"],
    ["window.set_title", {}, "title", "command window.set_title missing required key title"],
    ["window.set_fullscreen", { fullscreen: "yes" }, "fullscreen", 'invalid type: string "yes", expected a boolean'],
    ["window.set_always_on_top", { alwaysOnTop: 1 }, "alwaysOnTop", "invalid type: integer `1`, expected a boolean"],
    ["event.emit", { event: 5 }, "event", "invalid type: integer `5`, expected a string"],
    ["event.emit_to", { target: 5, event: "x" }, "target", "invalid type: integer `5`, expected a string"],
    ["event.emit_to", { target: "main", event: [] }, "event", "invalid type: sequence, expected a string"],
    ["clipboard.write_text", { text: { a: 1 } }, "text", "invalid type: map, expected a string"],
    ["dialog.open", { title: 5 }, "title", "invalid type: integer `5`, expected a string"],
    ["dialog.open", { defaultPath: 5 }, "defaultPath", "invalid type: integer `5`, expected a string"],
    ["dialog.open", { defaultPath: "/tmp/a\u0000b" }, "defaultPath",
      "invalid value: string with a NUL character, expected a path"],
    ["dialog.open", { multiple: "yes" }, "multiple", 'invalid type: string "yes", expected a boolean'],
    ["dialog.open", { directory: 1 }, "directory", "invalid type: integer `1`, expected a boolean"],
    ["dialog.open", { filters: 5 }, "filters", "invalid type: integer `5`, expected a sequence"],
    ["dialog.open", { filters: [5] }, "filters", "invalid type: integer `5`, expected struct DialogFilter"],
    ["dialog.open", { filters: [{ name: 5, extensions: ["txt"] }] }, "filters",
      "invalid type: integer `5`, expected a string"],
    ["dialog.open", { filters: [{ name: "Text" }] }, "filters", "missing field `extensions`"],
    ["dialog.open", { filters: [{ name: "Text", extensions: "txt" }] }, "filters",
      'invalid type: string "txt", expected a sequence'],
    ["dialog.open", { filters: [{ name: "Text", extensions: [5] }] }, "filters",
      "invalid type: integer `5`, expected a string"],
    ["dialog.open", { filters: [{ name: "Programs", extensions: [], programs: "yes" }] }, "filters",
      'invalid type: string "yes", expected a boolean'],
    ["dialog.save", { title: false }, "title", "invalid type: boolean `false`, expected a string"],
    ["dialog.save", { defaultPath: [] }, "defaultPath", "invalid type: sequence, expected a string"],
    ["dialog.save", { filters: [{ name: 5, extensions: ["txt"] }] }, "filters",
      "invalid type: integer `5`, expected a string"],
  ];
  for (const [service, args, key, why] of cases) {
    await assert.rejects(editor.invoke(service, args), { message: invalid(key, service, why) }, service);
    assert.equal(await editor.invoke("app.name"), "Brightquill", `after ${service} ${JSON.stringify(args)}`);
  }
  await editor.invoke("window.set_title", { title: "Still here" });
  assert.equal(await editor.invoke("window.title"), "Still here");
});

/** Calls `service` with `{ [key]: piece repeated count times }`, the text built in the page. */
function invokeWithRepeat(service, key, piece, count) {
  return editor.executeAsync(
    `const [service, key, piece, count, done] = arguments;
     window.__BRIGHTQUILL__.invoke(service, { [key]: piece.repeat(count) }).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    service,
    key,
    piece,
    count,
  );
}

// X refused a title property that long and ended the program.
test("a 30 MB window title and a 20 MB dialog title are cut to 4 KiB at a character boundary", async () => {
  assert.deepEqual(await invokeWithRepeat("window.set_title", "title", "€", 10_000_000), { ok: true, value: null });
  assert.equal(await editor.invoke("window.title"), "€".repeat(1365), "4,095 bytes: the next character would pass 4,096");
  assert.deepEqual(await invokeWithRepeat("window.set_title", "title", "a", 30_000_000), { ok: true, value: null });
  assert.equal(await editor.invoke("window.title"), "a".repeat(4096));

  // The open dialog (no answer queued: a real one) with a 20 MB title.
  void invokeWithRepeat("dialog.open", "title", "t", 20_000_000).catch(() => {});
  const x = (...args) => spawnSync("xdotool", args, { env: { ...process.env, DISPLAY: editor.display }, encoding: "utf8" });
  const names = await waitFor(() => {
    const run = x("search", "--name", "^t+$", "getwindowname", "%@");
    return run.status === 0 && run.stdout.trim() !== "" ? run.stdout.trim().split("\n") : null;
  }, "the dialog's window");
  assert.deepEqual(names.map((n) => n.length), [4096]);
  assert.equal(await editor.invoke("app.name"), "Brightquill");
  // Escape on the dialog, focused.
  x("search", "--name", "^t+$", "windowfocus", "%1", "key", "--window", "%1", "Escape");
  await waitFor(() => x("search", "--name", "^t+$").stdout.trim() === "", "the dialog to close");
  await editor.invoke("window.set_title", { title: "Brightquill" });
});

test("an argument object of 200,000 members answers an error at once instead of holding the window", async () => {
  const members = Array.from({ length: 200000 }, (_, i) => `"k${i}":0`).join(",");
  assert.deepEqual(await postRaw(`{"command":"file_stamp","args":{${members}}}`), {
    ok: false,
    error: "malformed message: an object with more than 1024 members",
  });
  assert.equal(await editor.invoke("app.name"), "Brightquill");
});

test("a message nested 100,000 levels deep answers an error through the real handler", async () => {
  const depth = 100000;
  const deep = `{"command":"file_stamp","args":{"path":${"[".repeat(depth)}${"]".repeat(depth)}}}`;
  assert.deepEqual(await postRaw(deep), { ok: false, error: "malformed message: nesting deeper than 128 levels" });
  assert.equal(await editor.invoke("app.name"), "Brightquill");
});

test("a call from a subframe the page creates is refused", async () => {
  const path = join(editor.home, "a.txt");
  writeFileSync(path, "a");
  const call = (key) => JSON.stringify({ key, command: "file_stamp", args: { path } });
  for (const key of [undefined, "0".repeat(32)]) {
    assert.deepEqual(await postRaw(call(key), { frame: true }), {
      ok: false,
      error: "Command file_stamp not allowed by ACL",
    });
  }
  assert.equal(await editor.execute("return document.querySelector('iframe').contentWindow.__BRIGHTQUILL__;"), null);
  // Only the script the editor injected may speak for the page.
  assert.deepEqual(await postRaw(call(undefined)), { ok: false, error: "Command file_stamp not allowed by ACL" });
  assert.equal(typeof (await editor.invoke("file_stamp", { path })), "string");
});

test("a failed load shows the editor's plain page, which cannot call the bridge", async () => {
  await editor.execute(`location.href = "brightquill://localhost/<img src=x id=injected>.html";`);
  const shown = await waitFor(
    () =>
      editor.execute(
        `return document.contentType === "text/plain" && document.readyState === "complete"
           ? [location.href, document.body.innerText, document.querySelectorAll("img, script").length] : null;`,
      ),
    "the plain page",
  );
  assert.deepEqual(shown, ["about:blank", "Brightquill could not show this page.", 0]);
  await assert.rejects(editor.invoke("app.name"), { message: "Calls are accepted from the editor's own pages only." });
  await editor.webdriver("POST", "/url", { url: "brightquill://localhost/index.html" });
  assert.equal(await editor.invoke("app.name"), "Brightquill");
});
