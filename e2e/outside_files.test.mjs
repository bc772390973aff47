// Files from outside in the real window: the first launch's command line, a
// second launch forwarding its files, and their failure report.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const shownDialog = () =>
  waitFor(
    () =>
      editor.execute(`const d = document.querySelector("dialog[open]");
        return d && { title: d.querySelector("h2")?.textContent, text: d.querySelector(".dialog-text")?.textContent };`),
    "a dialog",
  );

async function dismissDialog() {
  await editor.execute(`document.querySelector("dialog[open] .dialog-buttons button").click();`);
  await waitFor(() => editor.execute(`return !document.querySelector("dialog[open]");`), "the dialog to close");
}

const tabs = () =>
  editor.execute(`return {
    names: [...document.querySelectorAll("#tabs .tab .tab-label")].map((l) => l.firstChild.textContent),
    active: document.querySelector("#tabs .tab.active .tab-label")?.firstChild.textContent ?? null,
    cursor: document.getElementById("cursor").textContent,
  };`);

const { editor, folder } = useEditor({
  folder: "docs",
  windowManager: true,
  prepare: ({ folder }) => {
    mkdirSync(folder);
    writeFileSync(join(folder, "one.txt"), "one\n");
  },
  args: ({ folder }) => [join(folder, "lines.txt/12"), join(folder, "one.txt")],
});

test("the first launch reports a missing file named with a line and still opens the other file", async () => {
  const dialog = await shownDialog();
  assert.deepEqual(dialog, {
    title: "Couldn't open the file",
    text: `Brightquill couldn't open this file:\n\n${join(folder, "lines.txt/12")}\nCan't find it.`,
  });
  await dismissDialog();
  assert.deepEqual((await tabs()).names, ["one.txt"]);
});

test("a second launch: one report for a missing file and an unmatched wildcard, the caret at 5:3, an open file only activates", async () => {
  writeFileSync(join(folder, "x.txt"), Array.from({ length: 9 }, (_, i) => `line ${i + 1} text`).join("\n"));
  const second = editor.launchAgain([join(folder, "missing.txt"), join(folder, "*.nothing"), join(folder, "x.txt/5/3")]);
  assert.equal(second.status, 0, second.stderr);
  const dialog = await shownDialog();
  assert.equal(dialog.title, "Couldn't open the files");
  assert.equal(
    dialog.text,
    `Brightquill couldn't open these 2 files:\n\n${join(folder, "missing.txt")}\nCan't find it.\n\n${join(folder, "*.nothing")}\nNo file matches it.`,
  );
  await dismissDialog();
  let state = await tabs();
  assert.deepEqual(state.names, ["one.txt", "x.txt"]);
  assert.equal(state.active, "x.txt");
  assert.match(state.cursor, /^Ln 5, Col 3\b/);
  // Forwarding the already open one.txt activates its tab and opens nothing.
  assert.equal(editor.launchAgain([join(folder, "one.txt")]).status, 0);
  await waitFor(async () => (await tabs()).active === "one.txt", "one.txt active");
  state = await tabs();
  assert.deepEqual(state.names, ["one.txt", "x.txt"]);
  assert.equal(await editor.execute(`return !document.querySelector("dialog[open]");`), true);
});

test("two quick launches open their files in launch order", async () => {
  for (const name of ["p.txt", "q.txt", "r.txt"]) writeFileSync(join(folder, name), `${name}\n`);
  const a = editor.launchAgain([join(folder, "p.txt"), join(folder, "q.txt")]);
  const b = editor.launchAgain([join(folder, "r.txt")]);
  assert.equal(a.status, 0);
  assert.equal(b.status, 0);
  await waitFor(async () => (await tabs()).names.length === 5, "all three tabs");
  const state = await tabs();
  assert.deepEqual(state.names, ["one.txt", "x.txt", "p.txt", "q.txt", "r.txt"]);
  assert.equal(state.active, "r.txt");
});

test("a forwarded find text selects its first match; a checksum switch opens the Compute hash dialog instead of the file", async () => {
  const path = join(folder, "find.txt");
  writeFileSync(path, "alpha\nbeta needle gamma\nneedle again\n");
  assert.equal(editor.launchAgain([path, "-fneedle"]).status, 0);
  await waitFor(async () => (await tabs()).active === "find.txt", "find.txt");
  const selected = await waitFor(
    () => page.withFrame(editor, `async (frame) => {
      const tab = frame.tabs.tabQueries.active();
      const range = tab?.state?.selection.main;
      return range && !range.empty ? [range.from, range.to] : null;
    }`),
    "the selected match",
  );
  assert.deepEqual(selected, [11, 17]);

  assert.equal(editor.launchAgain(["/sha256", join(folder, "one.txt")]).status, 0);
  const dialog = await waitFor(
    () => editor.execute(`const d = document.querySelector("dialog.checksum-dialog[open]");
      const rows = d ? [...d.querySelectorAll(".checksum-row")] : [];
      return rows.length ? { source: d.querySelector(".checksum-source").textContent, rows: rows.map((r) => r.dataset.algorithm) } : null;`),
    "the checksum dialog",
  );
  assert.deepEqual(dialog, { source: join(folder, "one.txt"), rows: ["sha256"] });
  assert.equal((await tabs()).active, "find.txt");
});
