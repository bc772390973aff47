// Start-up: exec to the main page's load event, median of 10 runs, side by side
// with WebKitGTK's MiniBrowser loading a trivial page from disk.
// Bridge: sequential round trips of a small synchronous command from the page.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { binary, makeProfile, profileEnv, startDisplay, startEditor, sleep, waitFor } from "../e2e/harness.mjs";

const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const runs = 10;

async function loadTime(target, url, display) {
  const dir = mkdtempSync(join(tmpdir(), "bq-bench-"));
  const stampFile = join(dir, "exec");
  const wrapper = join(dir, "launch.sh");
  writeFileSync(wrapper, `#!/bin/sh\ndate +%s%N > ${stampFile}\nexec ${target} "$@"\n`);
  chmodSync(wrapper, 0o755);
  const home = makeProfile();
  const env = profileEnv(home, { DISPLAY: display });
  const port = 20000 + Math.floor(Math.random() * 20000);
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const r = await fetch(base + path, { method, headers: { "content-type": "application/json" }, body: body && JSON.stringify(body) });
    return (await r.json()).value;
  };
  try {
    await waitFor(() => call("GET", "/status").then((s) => s.ready), "driver");
    const args = ["--automation"];
    if (url) args.push(url);
    const session = await call("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: wrapper, args } } },
    });
    const s = `/session/${session.sessionId}`;
    if (url) await call("POST", `${s}/url`, { url });
    const loadEnd = await waitFor(
      () => call("POST", `${s}/execute/sync`, {
        script: "const t = performance.getEntriesByType('navigation')[0]; return t && t.loadEventEnd > 0 ? performance.timeOrigin + t.loadEventEnd : 0;",
        args: [],
      }),
      "load event",
    );
    const exec = Number(readFileSync(stampFile, "utf8")) / 1e6;
    await call("DELETE", s);
    return loadEnd - exec;
  } finally {
    driver.kill("SIGKILL");
    await sleep(200);
    rmSync(dir, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function startup() {
  const display = await startDisplay();
  const page = join(mkdtempSync(join(tmpdir(), "bq-page-")), "trivial.html");
  writeFileSync(page, "<!doctype html><title>t</title><p>trivial</p>");
  const ours = [], theirs = [];
  try {
    for (let i = 0; i < runs; i++) {
      ours.push(await loadTime(binary, null, display.display));
      theirs.push(await loadTime(miniBrowser, `file://${page}`, display.display));
    }
  } finally {
    display.stop();
  }
  const a = median(ours), b = median(theirs);
  console.log(`start-up to load event: Brightquill median ${a.toFixed(0)} ms, MiniBrowser median ${b.toFixed(0)} ms, ratio ${(a / b).toFixed(2)}`);
}

async function bridge() {
  const editor = await startEditor();
  try {
    const result = await editor.executeAsync(`
      const done = arguments[0];
      (async () => {
        const shell = window.__BRIGHTQUILL__;
        for (let i = 0; i < 2000; i++) await shell.invoke("cancel_workspace_search", { requestId: "bench" });
        const n = 20000, times = new Float64Array(n);
        const start = performance.now();
        for (let i = 0; i < n; i++) {
          const t = performance.now();
          await shell.invoke("cancel_workspace_search", { requestId: "bench" });
          times[i] = performance.now() - t;
        }
        const total = performance.now() - start;
        times.sort();
        done({ perSecond: n / (total / 1000), p50: times[Math.floor(n * 0.5)], p99: times[Math.floor(n * 0.99)] });
      })();`);
    console.log(`bridge round trips: ${result.perSecond.toFixed(0)} calls/s, p50 ${result.p50.toFixed(3)} ms, p99 ${result.p99.toFixed(3)} ms`);
  } finally {
    await editor.stop();
  }
}

await startup();
await bridge();
