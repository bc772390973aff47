// The shell core: the main window, the page policy, the bridge and a second launch.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { root } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";

const basePolicy =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data:; connect-src 'self' ipc:; base-uri 'none'; form-action 'none'";

function distScripts() {
  const out = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (/\.m?js$/.test(entry.name)) out.push(path);
    }
  };
  walk(join(root, "web", "dist"));
  return out;
}

const hashOf = (path) => `'sha256-${createHash("sha256").update(readFileSync(path)).digest("base64")}'`;

const { editor } = useEditor({ ready: false });

test("the main window is 1280 by 800, at least 760 by 480, without native decorations", async () => {
  const size = await editor.execute("return [window.innerWidth, window.innerHeight];");
  assert.deepEqual(size, [1280, 800]);
  assert.equal(await editor.invoke("window.is_decorated"), false);
  await editor.webdriver("POST", "/window/rect", { width: 300, height: 200 });
  const shrunk = await editor.execute("return [window.innerWidth, window.innerHeight];");
  assert.ok(shrunk[0] >= 760 && shrunk[1] >= 480, `shrunk to ${shrunk}`);
  await editor.webdriver("POST", "/window/rect", { width: 1280, height: 800 });
});

test("index.html is served with the policy and one hash per script file", async () => {
  const policy = await editor.executeAsync(`
    const done = arguments[0];
    document.addEventListener("securitypolicyviolation", (e) => done(e.originalPolicy), { once: true });
    fetch("https://example.invalid/").catch(() => {});`);
  const scripts = distScripts();
  assert.ok(scripts.length > 0);
  const hashes = policy.match(/'sha256-[A-Za-z0-9+/=]{44}'/g) ?? [];
  assert.equal(hashes.length, scripts.length);
  assert.deepEqual(new Set(hashes), new Set(scripts.map(hashOf)));
  assert.equal(policy.replace(/ 'sha256-[A-Za-z0-9+/=]{44}'/g, ""), basePolicy);
});

test("every script the page loaded matches a listed hash", async () => {
  const loaded = await editor.execute(`
    return [...document.scripts].map((s) => s.src)
      .concat(performance.getEntriesByType("resource").map((e) => e.name))
      .filter((u) => /\\.m?js$/.test(new URL(u).pathname));`);
  assert.ok(loaded.length > 0);
  const policy = await editor.executeAsync(`
    const done = arguments[0];
    document.addEventListener("securitypolicyviolation", (e) => done(e.originalPolicy), { once: true });
    fetch("https://example.invalid/again").catch(() => {});`);
  for (const url of loaded) {
    const file = join(root, "web", "dist", new URL(url).pathname);
    assert.ok(policy.includes(hashOf(file)), `${url} is not listed`);
  }
});

test("bridge answers: not found, refused, argument errors and shell services", async () => {
  await assert.rejects(editor.invoke("tray.new"), { message: "Command tray.new not found" });
  await assert.rejects(editor.invoke("no_such_command"), { message: "Command no_such_command not allowed by ACL" });
  await assert.rejects(editor.invoke("cancel_workspace_search", {}), {
    message:
      "invalid args `requestId` for command `cancel_workspace_search`: command cancel_workspace_search missing required key requestId",
  });
  assert.equal(await editor.invoke("cancel_workspace_search", { requestId: "abc" }), null);
  assert.equal(await editor.invoke("app.version"), "2026.12.16+1");
  assert.equal(await editor.invoke("app.name"), "Brightquill");
  assert.equal(await editor.invoke("window.label"), "main");
});

test("a second launch asking for the taskbar selection reaches the running copy", async () => {
  await editor.record("brightquill-copy-taskbar-selection");
  const second = editor.launchAgain(["--copy-taskbar-selection"]);
  assert.equal(second.status, 0, second.stderr);
  // A launch that gave up also ends with 0; the event shows it was delivered.
  const seen = await editor.waitForEvent("brightquill-copy-taskbar-selection");
  assert.deepEqual(seen, [null]);
  const handles = await editor.webdriver("GET", "/window/handles");
  assert.equal(handles.length, 1);
});

test("the page cannot navigate to another origin", async () => {
  await editor.execute(`location.href = "https://example.invalid/";`);
  await new Promise((r) => setTimeout(r, 500));
  const url = await editor.execute("return location.href;");
  assert.equal(url, "brightquill://localhost/index.html");
  assert.equal(await editor.invoke("app.name"), "Brightquill");
});
