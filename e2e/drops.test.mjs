// Files and a folder dragged from a file-manager-like window into the editor.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { root, sleep, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

let source;
let build;

const x11 = (...args) => page.x11(editor, ...args);

/** Builds the small GTK drag source once per run. */
function buildDragSource() {
  build = mkdtempSync(join(tmpdir(), "bq-drag-"));
  const flags = spawnSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0"], { encoding: "utf8" });
  if (flags.status !== 0) throw new Error(`pkg-config gtk+-3.0: ${flags.stderr}`);
  const out = join(build, "drag_source");
  const cc = spawnSync("cc", [join(root, "e2e", "fixtures", "drag_source.c"), "-o", out, ...flags.stdout.trim().split(/\s+/)], { encoding: "utf8" });
  if (cc.status !== 0) throw new Error(`cc: ${cc.stderr}`);
  return out;
}

after(async () => {
  source?.kill("SIGKILL");
  if (build) rmSync(build, { recursive: true, force: true });
});

let program;
const { editor } = useEditor({
  windowManager: true,
  prepare: () => {
    program = buildDragSource();
  },
  started: async () => {
    const folder = join(editor.home, "project");
    mkdirSync(join(folder, "src"), { recursive: true });
    writeFileSync(join(folder, "src", "main.c"), "int main(void) { return 0; }\n");
    writeFileSync(join(editor.home, "one.txt"), "one\n");
    writeFileSync(join(editor.home, "two.txt"), "two\n");
    source = spawn(program, [folder, join(editor.home, "one.txt"), join(editor.home, "two.txt")], {
      env: { ...process.env, DISPLAY: editor.display, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" },
      stdio: "ignore",
    });
    await waitFor(() => {
      try {
        return x11("xdotool", "search", "--name", "bq-drag-source");
      } catch {
        return null;
      }
    }, "the drag source window");
  },
});

test("dragging a folder and two files in: the folder becomes the workspace, the files open; the page marks the hover", async () => {
  const from = x11("xdotool", "search", "--name", "bq-drag-source").split("\n")[0];
  x11("xdotool", "windowmove", "--sync", from, "0", "0");
  const to = x11("xdotool", "search", "--onlyvisible", "--pid", String(editor.editorPid()), "--name", "Brightquill").split("\n").pop();
  x11("xdotool", "windowmove", "--sync", to, "300", "100");
  await sleep(300);
  x11("xdotool", "mousemove", "100", "100", "mousedown", "1");
  for (const [x, y] of [[120, 110], [160, 130], [250, 200], [500, 350], [700, 420]]) {
    x11("xdotool", "mousemove", String(x), String(y));
    await sleep(120);
  }
  await waitFor(() => editor.execute(`return document.documentElement.classList.contains("dropping-files");`), "the hover mark");
  x11("xdotool", "mouseup", "1");
  await waitFor(async () => {
    const names = await editor.execute(`return [...document.querySelectorAll("#tabs .tab .tab-label")].map((l) => l.firstChild.textContent);`);
    return names.length === 2 ? names : null;
  }, "the dropped files");
  const shown = await editor.execute(`return {
    names: [...document.querySelectorAll("#tabs .tab .tab-label")].map((l) => l.firstChild.textContent),
    root: document.getElementById("root").textContent,
    hover: document.documentElement.classList.contains("dropping-files"),
  };`);
  assert.deepEqual(shown.names, ["one.txt", "two.txt"]);
  assert.match(shown.root, /project/);
  assert.equal(shown.hover, false);
});
