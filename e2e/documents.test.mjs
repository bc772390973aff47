// Documents through the real page: opening, saving and reading raw bytes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { useEditor } from "./fixture.mjs";

const { editor, folder } = useEditor({ folder: "docs", ready: false });

// The keys of a command's record in the order the page received them
// (WebDriver does not keep the order of the objects it hands back).
async function keysInPage(command, args) {
  const keys = await editor.executeAsync(
    `const [command, args, done] = arguments;
     window.__BRIGHTQUILL__.invoke(command, args).then((value) => done(Object.keys(value)), (error) => done(String(error)));`,
    command,
    args,
  );
  assert.ok(Array.isArray(keys), String(keys));
  return keys;
}

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

test("open_file answers the opened-file record and save_file writes with its stamp", async () => {
  const path = join(folder, "notes.txt");
  writeFileSync(path, "caf\u00e9\nline two\n");
  assert.deepEqual(await keysInPage("open_file", { path }), [
    "path", "size", "text", "encoding", "largeTextEncoding", "contentHash", "stamp", "readOnly",
  ]);
  const opened = await editor.invoke("open_file", { path });
  assert.equal(opened.path, path);
  assert.equal(opened.size, 15);
  assert.equal(opened.text, "caf\u00e9\nline two\n");
  assert.equal(opened.encoding, "utf8");
  assert.equal(opened.largeTextEncoding, null);
  assert.equal(opened.contentHash, sha256(readFileSync(path)));
  assert.equal(opened.readOnly, false);

  const saved = await editor.invoke("save_file", { path, text: "edited \u20ac", expected: opened.stamp });
  assert.equal(readFileSync(path, "utf8"), "edited \u20ac");
  assert.equal(saved.size, 10);
  assert.equal(saved.contentHash, sha256(Buffer.from("edited \u20ac")));
  assert.equal(saved.stamp, await editor.invoke("file_stamp", { path }));
  assert.deepEqual(await keysInPage("save_file", { path, text: "edited \u20ac" }), ["stamp", "size", "contentHash"]);

  // The old stamp is now a conflict, and the file stays as it was.
  await assert.rejects(editor.invoke("save_file", { path, text: "late", expected: opened.stamp }), {
    message: "File changed on disk. Use Save As to keep your edits.",
  });
  assert.equal(readFileSync(path, "utf8"), "edited \u20ac");
});

test("read_page arrives in the page as bytes", async () => {
  const path = join(folder, "binary.bin");
  const content = Buffer.from(Array.from({ length: 300 }, (_, i) => (i * 7) % 256));
  writeFileSync(path, content);
  const seen = await editor.executeAsync(
    `const [path, done] = arguments;
     window.__BRIGHTQUILL__.invoke("read_page", { path, offset: 10, length: 4096 }).then(
       (value) => done({ buffer: value instanceof ArrayBuffer, bytes: Array.from(new Uint8Array(value)) }),
       (error) => done({ error: String(error) }));`,
    path,
  );
  assert.equal(seen.error, undefined);
  assert.equal(seen.buffer, true);
  assert.deepEqual(seen.bytes, [...content.subarray(10)]);
  await assert.rejects(editor.invoke("read_page", { path: folder, offset: 0, length: 1 }), {
    message: "Select a regular file.",
  });
});
