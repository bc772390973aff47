// What the bridge refuses.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startEditor } from "./harness.mjs";

let editor;
before(async () => {
  editor = await startEditor();
});
after(async () => {
  await editor?.stop();
});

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

test("a message nested 100,000 levels deep answers an error through the real handler", async () => {
  const depth = 100000;
  const deep = `{"command":"file_stamp","args":{"path":${"[".repeat(depth)}${"]".repeat(depth)}}}`;
  assert.deepEqual(await postRaw(deep), { ok: false, error: "malformed message: nesting deeper than 128 levels" });
  assert.equal(await editor.invoke("app.name"), "Brightquill");
});
