// The shared e2e fixture: a set-up that fails once the editor runs leaves nothing
// running, and a restart brings the same profile back under the same handle.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { root } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";

const session = useEditor({ folder: "docs" });
const { editor, folder } = session;

test("a set-up that fails after the editor started stops the editor, its driver and its X server", () => {
  // A test run of its own, not a part of this one.
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT;
  const run = spawnSync(process.execPath, ["--test", join(root, "e2e", "fixtures", "start_fails.mjs")], { env, encoding: "utf8", timeout: 120000 });
  assert.notEqual(run.status, 0, run.stdout);
  assert.match(run.stdout, /EEXIST/);
  const left = JSON.parse(run.stdout.match(/LEFT (\{.*\})/)[1]);
  for (const pid of left.processes) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
  assert.ok(left.editor > 0, "the editor had started");
  assert.deepEqual(left, { editor: left.editor, alive: false, processes: [] });
});

test("restart starts the editor again in the same profile, and the session's editor follows it", async () => {
  const first = editor.editorPid();
  writeFileSync(join(folder, "kept.txt"), "kept\n");
  await session.restart();
  const second = editor.editorPid();
  assert.notEqual(second, first);
  assert.equal(existsSync(`/proc/${first}`) && !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${first}/stat`, "utf8")), false);
  assert.equal(editor.home, session.home);
  assert.equal(readFileSync(join(folder, "kept.txt"), "utf8"), "kept\n");
  assert.equal(await editor.execute("return document.getElementById('app')?.dataset.ready === 'true';"), true);
});
