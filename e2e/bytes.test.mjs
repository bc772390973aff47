// The byte route: raw-body commands answer their bytes as an ArrayBuffer through a
// fetch of the page origin, with the bridge's permission check and texts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { useEditor } from "./fixture.mjs";

const { editor, folder } = useEditor({ folder: "bytes", ready: false });

/** Calls `command` through the page's interface; answers the bytes' length and SHA-256, or the error. */
async function readInPage(command, args) {
  return editor.executeAsync(
    `const [command, args, done] = arguments;
     window.__BRIGHTQUILL__.invoke(command, args).then(
       async (value) => {
         const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", value));
         done({ buffer: value instanceof ArrayBuffer, length: value.byteLength,
                sha256: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") });
       },
       (error) => done({ error, plain: typeof error === "string" }));`,
    command,
    args,
  );
}

/** Posts `body` to the route from the page itself, or from a subframe it creates, as page code could. */
async function postToRoute(command, body, { frame = false, key } = {}) {
  return editor.executeAsync(
    `const [command, body, inFrame, key, done] = arguments;
     let target = window;
     if (inFrame) {
       const frame = document.createElement("iframe");
       document.body.append(frame);
       target = frame.contentWindow;
     }
     const headers = key === null ? {} : { "X-Brightquill-Key": key };
     target.fetch("brightquill://localhost/.bytes/" + command, { method: "POST", headers, body })
       .then(async (response) => done({ status: response.status, text: await response.text() }),
             (error) => done({ failed: String(error) }));`,
    command,
    body,
    frame,
    key ?? null,
  );
}

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

test("read_page answers the exact bytes of the file as an ArrayBuffer", async () => {
  const path = join(folder, "all-values.bin");
  const content = Buffer.from(Array.from({ length: 70000 }, (_, i) => (i * 31 + (i >> 8)) % 256));
  writeFileSync(path, content);
  const cases = [
    [{ path, offset: 0, length: 100000 }, content.subarray(0, 65536)],
    [{ path, offset: 69990, length: 4096 }, content.subarray(69990)],
    [{ path, offset: 12345, length: 1 }, content.subarray(12345, 12346)],
    [{ path, offset: 70000, length: 10 }, Buffer.alloc(0)],
    [{ path, offset: Number.MAX_SAFE_INTEGER, length: 10 }, Buffer.alloc(0)],
  ];
  for (const [args, expected] of cases) {
    assert.deepEqual(
      await readInPage("read_page", args),
      { buffer: true, length: expected.length, sha256: sha256(expected) },
      JSON.stringify(args),
    );
  }
});

test("a failing read answers its error text as a plain string, and the next read works", async () => {
  const path = join(folder, "small.bin");
  writeFileSync(path, Buffer.from([1, 2, 3]));
  const cases = [
    [{ path: folder, offset: 0, length: 1 }, "Select a regular file."],
    [{ path: join(folder, "missing"), offset: 0, length: 1 }, "No such file or directory (os error 2)"],
    [{ offset: 0, length: 1 }, "invalid args `path` for command `read_page`: command read_page missing required key path"],
    [{ path, offset: -1, length: 1 }, "invalid args `offset` for command `read_page`: invalid value: integer `-1`, expected u64"],
    [{ path, offset: 0, length: "1" }, 'invalid args `length` for command `read_page`: invalid type: string "1", expected u64'],
  ];
  for (const [args, text] of cases) {
    assert.deepEqual(await readInPage("read_page", args), { error: text, plain: true }, JSON.stringify(args));
    assert.equal((await readInPage("read_page", { path, offset: 0, length: 3 })).length, 3);
  }
  // The theme package reader takes the same route: bytes, or its refusal as plain text.
  assert.equal((await readInPage("read_theme_package", { path })).length, 3);
  assert.deepEqual(await readInPage("read_theme_package", { path: folder }), { error: "Select a theme file.", plain: true });
});

test("the route refuses calls without the page's key: the page's own code and its subframes", async () => {
  const path = join(folder, "secret.bin");
  writeFileSync(path, "secret");
  const body = JSON.stringify({ path, offset: 0, length: 6 });
  const refused = { status: 403, text: "Command read_page not allowed by ACL" };
  assert.deepEqual(await postToRoute("read_page", body), refused);
  assert.deepEqual(await postToRoute("read_page", body, { key: "0".repeat(32) }), refused);
  assert.deepEqual(await postToRoute("read_page", body, { frame: true }), refused);
  assert.deepEqual(await postToRoute("read_page", body, { frame: true, key: "0".repeat(32) }), refused);
  assert.deepEqual(await postToRoute("no_such_command", "{}"), {
    status: 403,
    text: "Command no_such_command not allowed by ACL",
  });
  // The injected script's own call still works.
  assert.equal((await readInPage("read_page", { path, offset: 0, length: 6 })).sha256, sha256(Buffer.from("secret")));
});
