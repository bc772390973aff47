// A second launch that cannot hand its files over ends in bounded time with status 1 and says why;
// idle or stalled senders never freeze the running editor.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, chownSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { join } from "node:path";
import { binary, makeProfile, profileEnv, sleep, startEditor, waitFor } from "./harness.mjs";

function holdLock(home) {
  const folder = join(home, "runtime", "com.brightquill.editor");
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const lock = join(folder, "com.brightquill.editor-sim");
  const holder = spawn("flock", ["-x", lock, "sleep", "60"], { stdio: "ignore" });
  return { folder, holder };
}

function secondLaunch(home) {
  const started = Date.now();
  const result = spawnSync(binary, ["a.txt"], { env: profileEnv(home), cwd: home, timeout: 30000, encoding: "utf8" });
  return { status: result.status, stderr: result.stderr, ms: Date.now() - started };
}

const unreachable = "Brightquill could not reach the running editor: ";
// A second launch looks for the running copy for one second and delivers within 10;
// the rest is room for a loaded machine (a launch that gave up finding still ends
// before the delivery bound).
const findEnds = 9_000;
const deliveryEnds = 20_000;

test("no channel to find: the second launch gives up after about a second", async () => {
  const home = makeProfile();
  const { holder } = holdLock(home);
  try {
    await sleep(200);
    const { status, stderr, ms } = secondLaunch(home);
    assert.equal(status, 1);
    assert.equal(stderr, `${unreachable}No such file or directory (os error 2)\n`);
    assert.ok(ms >= 900 && ms < findEnds, `took ${ms} ms`);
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
    const { status, stderr, ms } = secondLaunch(home);
    assert.equal(status, 1);
    assert.equal(stderr, `${unreachable}Connection timed out (os error 110)\n`);
    assert.ok(ms >= 9000 && ms < deliveryEnds, `took ${ms} ms`);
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

test("a shared runtime folder where another user made the channel's folder first does not keep the editor from starting", () => {
  const home = makeProfile();
  const shared = join(home, "shared-run");
  mkdirSync(join(shared, "com.brightquill.editor"), { recursive: true });
  chmodSync(shared, 0o1777);
  chownSync(join(shared, "com.brightquill.editor"), 65534, 65534);
  try {
    const result = spawnSync(binary, [], { env: profileEnv(home, { XDG_RUNTIME_DIR: shared }), cwd: home, timeout: 20000, encoding: "utf8" });
    // It got past the single-instance check, warning about the folder (there is no display here).
    assert.equal(
      result.stderr,
      `Brightquill: XDG_RUNTIME_DIR ${shared} is not a folder private to this user; using the cache folder instead.\n` +
        "Brightquill failed to start: cannot open the display\n",
    );
    assert.equal(result.status, 101);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test("a copy that ends while a later launch forwards to it: the later launch starts in its place", async () => {
  const home = makeProfile();
  const folder = join(home, "runtime", "com.brightquill.editor");
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  // The lock is held by the flock process alone (-o), in a process group of its own.
  const holder = spawn("flock", ["-o", "-x", join(folder, "com.brightquill.editor-sim"), "sleep", "60"], {
    stdio: "ignore",
    detached: true,
  });
  const ended = new Promise((r) => holder.once("exit", r));
  // Takes the message, then the holder ends before answering.
  const server = net.createServer((socket) => {
    socket.once("data", async () => {
      process.kill(-holder.pid, "SIGKILL");
      await ended;
      socket.destroy();
    });
  });
  await new Promise((r) => server.listen(join(folder, "com.brightquill.editor-siw"), r));
  try {
    await sleep(200);
    // Started without waiting, so this process can play the ending copy meanwhile.
    const launch = spawn(binary, ["a.txt"], { env: profileEnv(home), cwd: home, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    launch.stderr.on("data", (d) => (stderr += d));
    const status = await new Promise((r) => launch.once("exit", r));
    // It claimed the instance and went on to start (there is no display here).
    assert.equal(stderr.trim(), "Brightquill failed to start: cannot open the display");
    assert.equal(status, 101);
  } finally {
    server.close();
    try {
      process.kill(-holder.pid, "SIGKILL");
    } catch {
      // already ended
    }
    rmSync(home, { recursive: true, force: true });
  }
});

// One running editor for the rest; the last test removes its socket.
let editor;
after(async () => {
  await editor?.stop();
});

function channelSocket() {
  return join(editor.home, "runtime", "com.brightquill.editor", "com.brightquill.editor-siw");
}

// Each call timed end to end: WebDriver, the page, the bridge and back.
async function bridgeCallTimes(count) {
  const times = [];
  for (let i = 0; i < count; i++) {
    const started = performance.now();
    assert.equal(await editor.invoke("build_target"), "Linux x86_64");
    times.push(performance.now() - started);
    await sleep(50);
  }
  return times;
}

test("ten idle connections to the channel do not freeze the window", async () => {
  editor = await startEditor();
  // Let the page finish starting (restoring tabs, start-up files) first, so
  // the calls below time the channel and not the page's own start.
  await waitFor(async () => Math.max(...(await bridgeCallTimes(3))) < 50, "the page to settle", 20000).catch(() => {});
  const sockets = [];
  try {
    for (let i = 0; i < 10; i++) {
      const socket = net.connect(channelSocket());
      await new Promise((resolve, reject) => socket.once("connect", resolve).once("error", reject));
      // Half of them announce a 64 MiB message and stop after a few bytes.
      if (i % 2 === 1) socket.write(Buffer.from([7, 6, 0, 0, 0, 0, 0, 4, 1, 2, 3]));
      sockets.push(socket);
    }
    // About 10 ms each here; a main thread that read the connections itself
    // held the first call for 20 s.
    const times = await bridgeCallTimes(5);
    // No call waits out a connection's 2 s deadline.
    const shown = times.map((t) => t.toFixed(1)).join(", ");
    assert.ok(Math.max(...times) < 2_000, `bridge calls took ${shown} ms`);
  } finally {
    for (const socket of sockets) socket.destroy();
  }
  // The channel still takes a later launch's files.
  const file = join(editor.home, "later.txt");
  writeFileSync(file, "x");
  const second = editor.launchAgain([file]);
  assert.equal(second.status, 0, second.stderr);
  // The main window's page takes the forwarded record and opens the file.
  const names = await waitFor(async () => {
    const open = await editor.execute(`return [...document.querySelectorAll("#tabs .tab .tab-label")].map((l) => l.firstChild.textContent);`);
    return open.length ? open : null;
  }, "the forwarded file");
  assert.deepEqual(names, ["later.txt"]);
});

test("a running editor stopped with SIGSTOP: the second launch says so and exits 1", async () => {
  const pid = editor.editorPid();
  const file = join(editor.home, "stopped.txt");
  writeFileSync(file, "x");
  process.kill(pid, "SIGSTOP");
  let second;
  try {
    second = editor.launchAgain([file], { timeoutMs: 30000 });
  } finally {
    process.kill(pid, "SIGCONT");
  }
  assert.equal(second.status, 1);
  assert.equal(second.stderr, `${unreachable}Connection timed out (os error 110)\n`);
  assert.ok(second.ms >= 9000 && second.ms < deliveryEnds, `took ${second.ms} ms`);
  // Once it runs again, the message of the launch that gave up is not opened.
  assert.equal(await editor.invoke("build_target"), "Linux x86_64");
  await sleep(500);
  assert.deepEqual(await editor.invoke("startup_files"), []);
});

test("a running editor whose socket was removed: the second launch says so and exits 1", async () => {
  rmSync(channelSocket());
  const second = editor.launchAgain([join(editor.home, "gone.txt")]);
  assert.equal(second.status, 1);
  assert.equal(second.stderr, `${unreachable}No such file or directory (os error 2)\n`);
  assert.ok(second.ms >= 900 && second.ms < findEnds, `took ${second.ms} ms`);
  assert.equal(await editor.invoke("build_target"), "Linux x86_64");
});
