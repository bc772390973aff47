// A second launch ends with status 0 in bounded time even when the running copy does not answer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, rmSync } from "node:fs";
import net from "node:net";
import { join } from "node:path";
import { binary, makeProfile, profileEnv, sleep } from "./harness.mjs";

function holdLock(home) {
  const folder = join(home, "runtime", "com.brightquill.editor");
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const lock = join(folder, "com.brightquill.editor-sim");
  const holder = spawn("flock", ["-x", lock, "sleep", "60"], { stdio: "ignore" });
  return { folder, holder };
}

function secondLaunch(home) {
  const started = Date.now();
  const result = spawnSync(binary, ["a.txt"], { env: profileEnv(home), cwd: home, timeout: 30000 });
  return { status: result.status, ms: Date.now() - started };
}

test("no channel to find: the second launch gives up after about a second", async () => {
  const home = makeProfile();
  const { holder } = holdLock(home);
  try {
    await sleep(200);
    const { status, ms } = secondLaunch(home);
    assert.equal(status, 0);
    assert.ok(ms >= 900 && ms < 4000, `took ${ms} ms`);
  } finally {
    holder.kill("SIGKILL");
    rmSync(home, { recursive: true, force: true });
  }
});

test("a channel that takes the connection but never answers: the second launch ends within the delivery bound", async () => {
  const home = makeProfile();
  const { folder, holder } = holdLock(home);
  const server = net.createServer(() => {}); // accepts, never reads or answers
  await new Promise((r) => server.listen(join(folder, "com.brightquill.editor-siw"), r));
  try {
    await sleep(200);
    const { status, ms } = secondLaunch(home);
    assert.equal(status, 0);
    assert.ok(ms >= 9000 && ms < 14000, `took ${ms} ms`);
  } finally {
    server.close();
    holder.kill("SIGKILL");
    rmSync(home, { recursive: true, force: true });
  }
});

test("a start without a display fails with the start-up sentence and status 101", () => {
  const home = makeProfile();
  try {
    const result = spawnSync(binary, [], { env: profileEnv(home), cwd: home, timeout: 20000, encoding: "utf8" });
    assert.equal(result.status, 101);
    assert.equal(result.stderr.trim(), "Brightquill failed to start: cannot open the display");
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
