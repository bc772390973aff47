// Find in Files through the real page: search_workspace on a small tree, its
// skipped files and its cancel, and the workspace file lists.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, realpathSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useEditor } from "./fixture.mjs";

let tree;
const { editor } = useEditor({
  ready: false,
  prepare: () => {
    tree = realpathSync(mkdtempSync(join(tmpdir(), "bq-search-")));
    mkdirSync(join(tree, "src", "deep"), { recursive: true });
    mkdirSync(join(tree, ".git"));
    writeFileSync(join(tree, "src", "main.c"), "int main() {\r\n  return needle();\r\n}\r\n");
    writeFileSync(join(tree, "src", "deep", "notes.txt"), "a needle\nand 😀needle\n");
    writeFileSync(join(tree, "src", "latin.txt"), Buffer.from("caf\xe9 needle\n", "latin1"));
    writeFileSync(join(tree, ".git", "config"), "needle\n");
    writeFileSync(join(tree, "data.bin"), Buffer.from([0, 1, 2, 110, 101, 101, 100, 108, 101]));
  },
});
after(async () => {
  if (tree) rmSync(tree, { recursive: true, force: true });
});

const search = (args) =>
  editor.invoke("search_workspace", { root: tree, regex: false, caseSensitive: false, ...args });

test("matches come with line, UTF-16 column, preview and encoding; binary files are skipped", async () => {
  const result = await search({ query: "needle", scope: { requestId: crypto.randomUUID() } });
  const found = result.matches
    .map((m) => [m.relative, m.line, m.column, m.preview, m.encoding])
    .sort((a, b) => (a[0] + a[1] + a[2] < b[0] + b[1] + b[2] ? -1 : 1));
  assert.deepEqual(found, [
    ["src/deep/notes.txt", 1, 2, "a needle", "utf8"],
    ["src/deep/notes.txt", 2, 6, "and 😀needle", "utf8"],
    ["src/latin.txt", 1, 5, "café needle", found.find((m) => m[0] === "src/latin.txt")[4]],
    ["src/main.c", 2, 9, "return needle();", "utf8"],
  ]);
  assert.notEqual(found[2][4], "utf8");
  for (const m of result.matches) assert.equal(m.path, join(tree, m.relative));
  assert.equal("files" in result, false);
  assert.equal(result.skipped, 1);
  assert.deepEqual(result.skippedFiles, [{ relative: "data.bin", reason: "binary or unknown encoding" }]);
  assert.equal(result.truncated, false);
});

test("file modes, hidden files, include rules and an empty query", async () => {
  const withMatch = await search({ query: "NEEDLE", scope: { resultMode: "filesWithMatch", includeHidden: true } });
  assert.deepEqual(
    withMatch.files.map((f) => f.relative),
    [".git/config", "src/deep/notes.txt", "src/latin.txt", "src/main.c"],
  );
  const listed = await search({ query: "", scope: ["*.c;*.txt"] });
  assert.deepEqual(listed.files, [
    { path: join(tree, "src/deep/notes.txt"), relative: "src/deep/notes.txt" },
    { path: join(tree, "src/latin.txt"), relative: "src/latin.txt" },
    { path: join(tree, "src/main.c"), relative: "src/main.c" },
  ]);
  const across = await search({ query: "\\(\\);\\n\\}", regex: true, scope: { acrossLines: true } });
  assert.deepEqual(across.matches.map((m) => [m.relative, m.line, m.column]), [["src/main.c", 2, 15]]);
});

test("a cancelled request and the argument errors reject with their sentences", async () => {
  const requestId = crypto.randomUUID();
  assert.equal(await editor.invoke("cancel_workspace_search", { requestId }), null);
  await assert.rejects(search({ query: "needle", scope: { requestId } }), { text: "Search canceled." });
  const again = await search({ query: "needle", scope: { requestId } });
  assert.equal(again.matches.length, 4);
  await assert.rejects(search({ query: "(", regex: true }), (e) => e.text.startsWith("regex parse error:"));
  await assert.rejects(search({ query: "x", scope: { resultMode: "all" } }), (e) =>
    e.text.startsWith("invalid args `scope` for command `search_workspace`: unknown variant `all`"),
  );
});

test("workspace_files and project_symbol_candidates list the walk", async () => {
  assert.deepEqual(await editor.invoke("workspace_files", { root: tree }), [
    join(tree, "data.bin"),
    join(tree, "src/deep/notes.txt"),
    join(tree, "src/latin.txt"),
    join(tree, "src/main.c"),
  ]);
  const candidates = await editor.invoke("project_symbol_candidates", {
    root: tree,
    targets: [
      { kind: "folder", path: join(tree, "src", "deep") },
      { kind: "file", path: join(tree, "missing.c") },
    ],
  });
  assert.deepEqual(candidates, { paths: [join(tree, "src/deep/notes.txt")], unavailable: 1, limitReached: false });
  await assert.rejects(editor.invoke("workspace_files", { root: join(tree, "data.bin") }), {
    text: "Open a workspace folder first.",
  });
});
