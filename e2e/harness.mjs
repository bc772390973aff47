// Runs the real editor under Xvfb and drives it through WebKitWebDriver.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const binary = join(root, "build", "brightquill");
const launcher = join(root, "e2e", "launch.sh");

/** A fresh profile: HOME and the XDG folders in one temporary folder. */
export function makeProfile() {
  const home = mkdtempSync(join(tmpdir(), "bq-e2e-"));
  for (const sub of ["config", "data", "cache", "runtime"]) mkdirSync(join(home, sub), { recursive: true });
  chmodSync(join(home, "runtime"), 0o700);
  return home;
}

/** The environment of a program that runs in `home`'s profile. */
export function profileEnv(home, extra = {}) {
  return {
    PATH: process.env.PATH,
    LANG: "C.UTF-8",
    HOME: home,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
    NO_AT_BRIDGE: "1",
    MESA_SHADER_CACHE_DISABLE: "true",
    // The automatic update check reaches nothing unless a test gives its own server.
    BRIGHTQUILL_UPDATE_SITE: "https://127.0.0.1:1/",
    // The tests run in the drawing mode the machine gets unless this names one.
    ...(process.env.BRIGHTQUILL_DRAWING ? { BRIGHTQUILL_DRAWING: process.env.BRIGHTQUILL_DRAWING } : {}),
    ...extra,
  };
}

async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

async function waitFor(check, what, timeoutMs = 15000, intervalMs = 50) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message ?? last}` : ""}`);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Every process below `pid`, read from /proc. */
export function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const walk = (p) => {
    for (const child of children.get(p) ?? []) {
      found.push(child);
      walk(child);
    }
  };
  walk(pid);
  return found;
}

/** An X server of its own (and a window manager when asked); `serverArgs` go to Xvfb as well. */
export async function startDisplay({ windowManager = false, serverArgs = [] } = {}) {
  // Xvfb picks a free display itself (stale lock files of dead servers are
  // taken over) and writes its number to the descriptor given.
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1400x900x24", "-nolisten", "tcp", ...serverArgs], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  let written = "";
  xvfb.stdio[3].on("data", (chunk) => (written += chunk));
  const ok = await waitFor(() => written.includes("\n") || xvfb.exitCode !== null, "Xvfb", 10000)
    .then(() => xvfb.exitCode === null)
    .catch(() => false);
  const number = Number.parseInt(written, 10);
  if (!ok || !Number.isInteger(number)) {
    xvfb.kill("SIGKILL");
    throw new Error("no free X display");
  }
  const display = `:${number}`;
  let wm = null;
  if (windowManager) {
    wm = spawn("openbox", ["--sm-disable"], { stdio: "ignore", env: { ...process.env, DISPLAY: display } });
    await sleep(300);
  }
  return {
    display,
    stop() {
      wm?.kill("SIGKILL");
      // A terminated server removes its socket and lock file; a killed one would leave them.
      xvfb.kill("SIGTERM");
      setTimeout(() => xvfb.exitCode === null && xvfb.kill("SIGKILL"), 2000).unref();
    },
  };
}

/**
 * Starts the editor (`program`, the build's unless given) with a profile (fresh
 * unless `home` is given) under its own X server, controlled by WebKitWebDriver.
 */
export async function startEditor({ args = [], home, env = {}, windowManager = false, serverArgs = [], cwd, program = binary } = {}) {
  if (!existsSync(program)) throw new Error(`${program} is missing: build it first (make build)`);
  const profile = home ?? makeProfile();
  const display = await startDisplay({ windowManager, serverArgs });
  const pidFile = join(profile, "editor.pid");
  rmSync(pidFile, { force: true });
  const environment = profileEnv(profile, { DISPLAY: display.display, BQ_BINARY: program, BQ_PID_FILE: pidFile, ...env });
  const port = await freePort();
  const driverLog = [];
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: environment,
    cwd: cwd ?? profile,
    stdio: ["ignore", "pipe", "pipe"],
  });
  driver.stdout.on("data", (d) => driverLog.push(String(d)));
  driver.stderr.on("data", (d) => driverLog.push(String(d)));
  const base = `http://127.0.0.1:${port}`;

  async function request(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const data = await response.json();
    if (!response.ok) {
      const error = new Error(`WebDriver ${method} ${path}: ${data.value?.error}: ${data.value?.message}`);
      error.webdriver = data.value;
      throw error;
    }
    return data.value;
  }

  let sessionId;
  const cleanup = () => {
    driver.kill("SIGKILL");
    if (existsSync(pidFile)) {
      const pid = Number(readFileSync(pidFile, "utf8"));
      if (pid && alive(pid)) process.kill(pid, "SIGKILL");
    }
    display.stop();
  };
  try {
    await waitFor(() => request("GET", "/status").then((s) => s.ready), "WebKitWebDriver");
    const session = await request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: launcher, args: ["--automation", ...args] },
        },
      },
    });
    sessionId = session.sessionId;
    await request("POST", `/session/${sessionId}/timeouts`, { script: 120000 });
  } catch (error) {
    cleanup();
    throw new Error(`${error.message}\n${driverLog.join("")}`);
  }

  const s = (path) => `/session/${sessionId}${path}`;
  const editor = {
    home: profile,
    env: environment,
    display: display.display,
    driverLog,
    webdriver: (method, path, body) => request(method, s(path), body),
    execute: (script, ...scriptArgs) => request("POST", s("/execute/sync"), { script, args: scriptArgs }),
    executeAsync: (script, ...scriptArgs) => request("POST", s("/execute/async"), { script, args: scriptArgs }),
    async invoke(command, commandArgs = {}) {
      const result = await editor.executeAsync(
        `const [command, args, done] = arguments;
         window.__BRIGHTQUILL__.invoke(command, args).then(
           (value) => done({ ok: true, value }),
           (error) => done({ ok: false, error: typeof error === "string" ? error : String(error && error.message) }));`,
        command,
        commandArgs,
      );
      if (!result.ok) {
        const error = new Error(result.error);
        error.text = result.error;
        throw error;
      }
      return result.value;
    },
    /** Starts recording `event`; `events(event)` answers the payloads seen so far. */
    async record(event) {
      await editor.execute(
        `const name = arguments[0];
         window.__bqEvents = window.__bqEvents || {};
         window.__bqEvents[name] = window.__bqEvents[name] || [];
         window.__BRIGHTQUILL__.listen(name, (p) => window.__bqEvents[name].push(p));`,
        event,
      );
    },
    events: (event) => editor.execute("return (window.__bqEvents || {})[arguments[0]] || [];", event),
    async waitForEvent(event, count = 1, timeoutMs = 10000) {
      return waitFor(async () => {
        const seen = await editor.events(event);
        return seen.length >= count ? seen : null;
      }, `event ${event}`, timeoutMs);
    },
    async screenshot(path) {
      // WebKit takes the picture at the page's next paint, which a still page painting on the CPU never
      // asks for: an unseen outline repaints the page each frame until the picture is taken.
      await editor.execute(`window.__bqPicture = true;
        const flip = () => {
          const style = document.body.style;
          style.outline = window.__bqPicture && !style.outline ? "1px solid transparent" : "";
          if (window.__bqPicture) requestAnimationFrame(flip);
        };
        requestAnimationFrame(flip);`);
      try {
        const png = await request("GET", s("/screenshot"));
        writeFileSync(path, Buffer.from(png, "base64"));
      } finally {
        await editor.execute("window.__bqPicture = false;");
      }
      return path;
    },
    /** Runs the editor's executable once more in this profile (a second launch). */
    launchAgain(launchArgs, { timeoutMs = 20000, cwd: launchCwd } = {}) {
      const started = Date.now();
      const result = spawnSync(program, launchArgs, {
        env: environment,
        cwd: launchCwd ?? profile,
        timeout: timeoutMs,
        encoding: "utf8",
      });
      return { status: result.status, signal: result.signal, stderr: result.stderr, ms: Date.now() - started };
    },
    editorPid() {
      return existsSync(pidFile) ? Number(readFileSync(pidFile, "utf8")) : null;
    },
    async stop({ keepProfile = false } = {}) {
      const pid = editor.editorPid();
      try {
        await request("DELETE", s(""));
      } catch {
        // the session may be gone with its window
      }
      if (pid) await waitFor(() => !alive(pid), "the editor to end", 5000).catch(() => {});
      cleanup();
      if (!keepProfile && !home) rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
  try {
    await waitFor(
      () => editor.execute("return document.readyState === 'complete' && !!window.__BRIGHTQUILL__;"),
      "the page to load",
    );
  } catch (error) {
    // Leave no X server, driver or editor behind.
    await editor.stop();
    throw error;
  }
  return editor;
}

export { freePort, sleep, waitFor };
