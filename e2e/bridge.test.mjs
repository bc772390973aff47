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

test("a message nested 100,000 levels deep answers an error through the real handler", async () => {
  const depth = 100000;
  const deep = `{"command":"file_stamp","args":{"path":${"[".repeat(depth)}${"]".repeat(depth)}}}`;
  assert.deepEqual(await postRaw(deep), { ok: false, error: "malformed message: nesting deeper than 128 levels" });
  assert.equal(await editor.invoke("app.name"), "Brightquill");
});
