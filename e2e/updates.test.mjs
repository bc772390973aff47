// Updates end to end on a portable copy of the editor: the check, the notes,
// the signed download with progress, the install at close with and without a
// restart; and the About dialog.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { binary, startEditor, sleep, waitFor } from "./harness.mjs";
import { click, pageReady, type, withFrame } from "./page.mjs";
import { makePki, processesOf, releaseNotes, sign, startUpdateServer, stopAll, updateEnv, versionOf, withVersion } from "./releases.mjs";

const version = "2027.1.5";
const marker = `\n#release ${version}\n`;
let work, pki, server, port;

before(async () => {
  work = mkdtempSync(join(tmpdir(), "bq-e2e-updates-"));
  pki = join(work, "pki");
  makePki(pki);
  const site = join(work, "site", "e2e");
  mkdirSync(join(site, "downloads", version), { recursive: true });
  writeFileSync(join(site, "whats-new.html"), releaseNotes(version));
  const release = join(site, "downloads", version, "Brightquill-linux-x86_64");
  writeFileSync(release, Buffer.concat([withVersion(readFileSync(binary), version), Buffer.from(marker)]));
  sign(release, pki);
  // A site that offers the same release but serves a signed older one.
  const older = join(work, "site", "older");
  mkdirSync(join(older, "downloads", version), { recursive: true });
  writeFileSync(join(older, "whats-new.html"), releaseNotes(version));
  const olderRelease = join(older, "downloads", version, "Brightquill-linux-x86_64");
  writeFileSync(olderRelease, withVersion(readFileSync(binary), "2026.1.2"));
  sign(olderRelease, pki);
  // A site with a newer release for a build that has no publisher certificate.
  mkdirSync(join(work, "site", "uncertified"), { recursive: true });
  writeFileSync(join(work, "site", "uncertified", "whats-new.html"), releaseNotes(version));
  server = await startUpdateServer(join(work, "site"), pki);
  port = server.port;
});

after(() => {
  server?.stop();
  rmSync(work, { recursive: true, force: true });
});

/** A portable copy of the editor in a folder of its own. */
function portableCopy(name) {
  const folder = join(work, name);
  mkdirSync(folder, { recursive: true });
  const program = join(folder, "brightquill");
  copyFileSync(binary, program);
  chmodSync(program, 0o755);
  return program;
}

function ended(pid) {
  return waitFor(() => {
    try {
      process.kill(pid, 0);
      return false;
    } catch {
      return true;
    }
  }, "the editor to end", 20000);
}

async function whatsNewHandle(editor, mainHandle) {
  return waitFor(async () => {
    const handles = await editor.webdriver("GET", "/window/handles");
    return handles.find((h) => h !== mainHandle);
  }, "the What's New window");
}

async function inWindow(editor, handle, work) {
  const main = await editor.webdriver("GET", "/window");
  await editor.webdriver("POST", "/window", { handle });
  try {
    return await work();
  } finally {
    await editor.webdriver("POST", "/window", { handle: main }).catch(() => {});
  }
}

async function chooseMenuRow(editor, menu, row) {
  await editor.execute(
    `document.querySelector('#menu-bar [data-menu="' + arguments[0] + '"]').click();
     [...document.querySelectorAll(".menu-bar-popup .menu-item")].find((i) => i.textContent.includes(arguments[1])).click();`,
    menu,
    row,
  );
}

test("Check for updates… shows the notes, Update now downloads and the window closes into the signed copy", async () => {
  const program = portableCopy("now");
  const editor = await startEditor({ program, env: updateEnv(port, pki, "e2e"), windowManager: true });
  let restarted = [];
  try {
    await pageReady(editor);
    const mainHandle = await editor.webdriver("GET", "/window");
    const oldPid = editor.editorPid();
    await editor.record("brightquill-update-progress");
    await chooseMenuRow(editor, "Help", "Check for updates…");
    const handle = await whatsNewHandle(editor, mainHandle);
    await inWindow(editor, handle, async () => {
      await waitFor(() => editor.execute("return !!document.querySelector('.wn-notes');"), "the release notes", 20000);
      const shown = await editor.execute(`return {
        title: document.querySelector(".wn-header h1").textContent,
        items: [...document.querySelectorAll(".wn-release li")].map((li) => li.textContent),
        date: document.querySelector(".wn-release time").textContent,
        button: document.querySelector(".wn-button.primary").textContent,
      };`);
      assert.equal(shown.title, "Brightquill 2027.01.05 is available");
      assert.deepEqual(shown.items, ["Faster search", "Fewer bugs"]);
      assert.equal(shown.date, "January 5, 2027");
      assert.equal(shown.button, "Update now");
      // The notes layout: 560 by 560 and resizable, whatever mode the window was opened in.
      await waitFor(async () => {
        const size = await editor.invoke("window.inner_size");
        return size.width === 560 && size.height === 560;
      }, "the notes size", 5000).catch(async (error) => {
        throw new Error(`${error.message}: ${JSON.stringify(await editor.invoke("window.inner_size"))}`);
      });
      await editor.execute(`document.querySelector(".wn-button.primary").click();`);
    });
    // The progress reaches the main window, the signed copy replaces this one and starts.
    await waitFor(() => !existsSync(program + ".old") && processesOf(program).some((p) => p.args.includes("--after-update")), "the restarted copy", 60000)
      .catch(async (error) => {
        throw new Error(`${error.message}; processes: ${JSON.stringify(processesOf(program))}; old: ${existsSync(program + ".old")}`);
      });
    restarted = processesOf(program);
    const started = restarted.find((p) => p.args.includes("--after-update"));
    assert.deepEqual(started.args.slice(1), ["--after-update", String(oldPid)]);
    assert.ok(readFileSync(program).subarray(-marker.length).toString() === marker, "the executable is the signed release");
    assert.equal(versionOf(readFileSync(program)), version);
    assert.ok(!existsSync(program + ".old"), "the old copy is gone");
    const requests = readFileSync(join(work, "site", "requests.log"), "utf8");
    assert.ok(requests.includes(`/e2e/downloads/${version}/Brightquill-linux-x86_64\tBrightquill/2026.12.16+1\n`), requests);
    assert.ok(requests.includes(`/e2e/downloads/${version}/Brightquill-linux-x86_64.p7s\t`), requests);
  } finally {
    stopAll(program);
    await editor.stop();
  }
});

/** Update now in the What's New window of Help › Check for updates…; answers the status it ends with. */
async function updateNowFails(editor) {
  const mainHandle = await editor.webdriver("GET", "/window");
  await chooseMenuRow(editor, "Help", "Check for updates…");
  const handle = await whatsNewHandle(editor, mainHandle);
  return inWindow(editor, handle, async () => {
    await waitFor(() => editor.execute("return !!document.querySelector('.wn-notes');"), "the release notes", 20000);
    await editor.execute(`document.querySelector(".wn-button.primary").click();`);
    await waitFor(() => editor.execute(`return document.querySelector(".wn-button.primary").textContent === "Retry";`), "Retry", 30000);
    return editor.execute(`return document.querySelector(".wn-status").textContent;`);
  });
}

test("Update now refuses a signed release older than the running copy and deletes it", async () => {
  const program = portableCopy("older");
  const editor = await startEditor({ program, env: updateEnv(port, pki, "older"), windowManager: true });
  try {
    await pageReady(editor);
    assert.equal(await updateNowFails(editor), "The update failed: This update is older than the version you have.");
    const requests = readFileSync(join(work, "site", "requests.log"), "utf8");
    assert.ok(requests.includes(`/older/downloads/${version}/Brightquill-linux-x86_64\t`), requests);
    assert.deepEqual(readdirSync(join(editor.home, "data", "com.brightquill.editor", "updates")), []);
    assert.ok(readFileSync(program).equals(readFileSync(binary)), "the copy is unchanged");
  } finally {
    await editor.stop();
  }
});

test("a build without a publisher certificate finds the newer release but says it can't install it", async () => {
  const program = portableCopy("uncertified");
  const env = updateEnv(port, pki, "uncertified");
  delete env.BRIGHTQUILL_UPDATE_CERTIFICATE;
  const editor = await startEditor({ program, env, windowManager: true });
  try {
    await pageReady(editor);
    assert.equal(await updateNowFails(editor), "The update failed: This build can't install updates: it has no publisher certificate.");
    const requests = readFileSync(join(work, "site", "requests.log"), "utf8");
    assert.ok(requests.includes("/uncertified/whats-new.html\t"), requests);
    assert.ok(!requests.includes("/uncertified/downloads/"), requests);
  } finally {
    await editor.stop();
  }
});

test("Later keeps the downloaded update, and closing the editor installs it without a restart", async () => {
  const program = portableCopy("later");
  const editor = await startEditor({ program, env: updateEnv(port, pki, "e2e"), windowManager: true });
  try {
    await pageReady(editor);
    const mainHandle = await editor.webdriver("GET", "/window");
    // What the automatic download does: check, then fetch for later.
    const info = await editor.invoke("check_for_update", { theme: "dark" });
    assert.equal(info.latest, version);
    assert.equal(await editor.invoke("download_update", { later: true }), version);
    await waitFor(() => editor.execute(`return document.getElementById("update-status-text")?.textContent === "Update ready";`), "the indicator");
    assert.equal(await editor.execute(`return document.getElementById("update-status").hidden;`), false);
    await editor.execute(`document.getElementById("update-status").click();`);
    const handle = await whatsNewHandle(editor, mainHandle);
    await inWindow(editor, handle, async () => {
      await waitFor(() => editor.execute(`return document.querySelector(".wn-button.primary")?.textContent === "Restart now";`), "Restart now", 20000);
      const status = await editor.execute(`return document.querySelector(".wn-status").textContent;`);
      assert.equal(status, "Brightquill 2027.01.05 is ready. It installs when you close Brightquill.");
      await editor.execute(`[...document.querySelectorAll(".wn-button")].find((b) => b.textContent === "Later").click();`);
    });
    await waitFor(async () => (await editor.webdriver("GET", "/window/handles")).length === 1, "What's New to close");
    const oldPid = editor.editorPid();
    await editor.invoke("window.close").catch(() => {});
    await ended(oldPid);
    assert.ok(readFileSync(program).subarray(-marker.length).toString() === marker, "the executable is the signed release");
    assert.ok(existsSync(program + ".old"), "the old copy waits for the next start");
    await sleep(500);
    assert.deepEqual(processesOf(program), [], "nothing was started again");
  } finally {
    stopAll(program);
    await editor.stop();
  }
});

test("a refused close after Update now keeps the update waiting, and the next close installs it without a restart", async () => {
  const program = portableCopy("refused");
  const editor = await startEditor({ program, env: updateEnv(port, pki, "e2e"), windowManager: true });
  try {
    await pageReady(editor);
    await withFrame(editor, "(frame) => frame.settings().setFlag('ask-on-quit', true)");
    await withFrame(editor, "(frame) => frame.tabs.newDocument()");
    await click(editor, "#surface .cm-content");
    await type(editor, "unsaved");
    assert.equal((await editor.invoke("check_for_update", { theme: "dark" })).latest, version);
    // Update now: the download ends "installing" and asks the window to close.
    void editor.invoke("download_update", {}).catch(() => {});
    const question = await waitFor(() => editor.execute(`return document.querySelector("dialog[open] .dialog-text")?.textContent ?? null;`), "the question", 30000);
    assert.equal(question, "Exit and discard unsaved changes?");
    await editor.execute(`[...document.querySelectorAll("dialog[open] .dialog-buttons button")].find((b) => b.textContent === "No").click();`);
    await waitFor(() => editor.execute(`return document.getElementById("message").textContent.endsWith("The update installs when Brightquill closes.");`), "the note");
    await waitFor(() => editor.execute(`return document.getElementById("update-status-text").textContent === "Update ready";`), "the ready indicator");
    assert.ok(!readFileSync(program).subarray(-marker.length).equals(Buffer.from(marker)), "nothing is installed yet");

    const oldPid = editor.editorPid();
    void editor.invoke("window.close").catch(() => {});
    await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open] .dialog-text");`), "the question again");
    await editor.execute(`[...document.querySelectorAll("dialog[open] .dialog-buttons button")].find((b) => b.textContent === "Yes").click();`);
    await ended(oldPid);
    assert.ok(readFileSync(program).subarray(-marker.length).equals(Buffer.from(marker)), "the executable is the signed release");
    await sleep(500);
    assert.deepEqual(processesOf(program), [], "nothing was started again");
  } finally {
    stopAll(program);
    await editor.stop();
  }
});

test("the automatic check opens What's New in mode notify and downloads for later in mode auto", async () => {
  for (const mode of ["notify", "auto"]) {
    const program = portableCopy(`automatic-${mode}`);
    const editor = await startEditor({ program, env: updateEnv(port, pki, "e2e"), windowManager: true });
    try {
      await pageReady(editor);
      const mainHandle = await editor.webdriver("GET", "/window");
      // Chosen before the first check, 3 seconds after the start.
      await withFrame(editor, `(frame, mode) => frame.settings().setText("update-mode", mode)`, mode);
      if (mode === "notify") {
        const handle = await whatsNewHandle(editor, mainHandle);
        await inWindow(editor, handle, async () => {
          await waitFor(() => editor.execute("return !!document.querySelector('.wn-notes');"), "the release notes", 20000);
          assert.equal(await editor.execute(`return location.search;`), "", "notes mode");
        });
      } else {
        await waitFor(
          () => editor.execute(`return document.getElementById("message").textContent;`).then((text) =>
            text === "Brightquill 2027.01.05 is downloaded and installs when you close Brightquill."),
          "the downloaded note",
          20000,
        );
        assert.equal(await editor.execute(`return document.getElementById("update-status-text").textContent;`), "Update ready");
        assert.deepEqual(await editor.webdriver("GET", "/window/handles"), [mainHandle]);
      }
    } finally {
      await editor.stop();
    }
  }
});

test("About opens once when chosen twice, and Copy build info gives five lines", async () => {
  const editor = await startEditor({ windowManager: true });
  try {
    await pageReady(editor);
    await editor.execute(`
      for (let i = 0; i < 2; i++) {
        document.querySelector('#menu-bar [data-menu="Help"]').click();
        [...document.querySelectorAll(".menu-bar-popup .menu-item")].find((item) => item.textContent.includes("About Brightquill")).click();
      }`);
    await waitFor(() => editor.execute("return document.querySelectorAll('.about-dialog').length === 1;"), "the About dialog");
    await sleep(300);
    assert.equal(await editor.execute("return document.querySelectorAll('.about-dialog').length;"), 1);
    const details = await editor.execute(`return [...document.querySelectorAll(".about-details dt, .about-details dd")].map((e) => e.textContent);`);
    assert.equal(details[0], "Platform");
    assert.equal(details[1], "Linux x86_64");
    assert.match(details[3], /^WebKitGTK \d+\.\d+\.\d+$/);
    // Each built-in theme's credit once, the Solarized line although two themes carry it.
    const credits = await editor.execute(`return [...document.querySelectorAll(".about-credits li")].map((e) => e.textContent);`);
    assert.ok(credits.length > 0);
    assert.equal(new Set(credits).size, credits.length);
    assert.equal(credits.filter((c) => c.includes("Solarized")).length, 1);
    await editor.execute(`[...document.querySelectorAll(".about-dialog button")].find((b) => b.textContent === "Copy build info").click();`);
    await waitFor(() => editor.execute(`return [...document.querySelectorAll(".about-dialog button")].some((b) => b.textContent === "Copied");`), "Copied");
    const copied = spawnSync("xclip", ["-o", "-selection", "clipboard"], { env: { ...process.env, DISPLAY: editor.display }, encoding: "utf8" });
    const lines = copied.stdout.split("\n");
    assert.equal(lines.length, 5, copied.stdout);
    assert.equal(lines[0], "Brightquill");
    assert.match(lines[1], /^Version 2026\.12\.16 \(build 1\)$/);
    assert.equal(lines[2], "Platform: Linux x86_64");
    assert.match(lines[3], /^Desktop runtime: WebKitGTK /);
    assert.equal(lines[4], "Editor engine: CodeMirror 6");

    // Dragged far to the right it stops 8 pixels from the edge; a smaller window pulls it back inside.
    const [x, y, right] = await editor.execute(`const r = document.querySelector(".about-caption h2").getBoundingClientRect();
      return [Math.round(r.left + 5), Math.round(r.top + r.height / 2), window.innerWidth - 3];`);
    await editor.webdriver("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", origin: "viewport", x, y },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", origin: "viewport", x: right, y, duration: 100 },
        { type: "pointerUp", button: 0 },
      ] }],
    });
    await editor.webdriver("DELETE", "/actions");
    const placed = await editor.execute(`const r = document.querySelector(".about-dialog").getBoundingClientRect(); return [window.innerWidth - r.right, r.width];`);
    assert.ok(Math.abs(placed[0] - 8) <= 1, `right gap ${placed[0]}`);
    const rect = await editor.webdriver("GET", "/window/rect");
    await editor.webdriver("POST", "/window/rect", { width: rect.width - 200, height: rect.height });
    await waitFor(async () => {
      const gap = await editor.execute(`const r = document.querySelector(".about-dialog").getBoundingClientRect(); return window.innerWidth - r.right;`);
      return Math.abs(gap - 8) <= 1;
    }, "the dialog back inside", 5000);

    await editor.execute(`document.querySelector(".about-close").click();`);
    assert.equal(await editor.execute("return document.querySelectorAll('.about-dialog').length;"), 0);
  } finally {
    await editor.stop();
  }
});

test("a check that cannot reach the site says so with Retry, the whole error shown beside the buttons", async () => {
  const editor = await startEditor({ windowManager: true });
  try {
    await pageReady(editor);
    const mainHandle = await editor.webdriver("GET", "/window");
    await chooseMenuRow(editor, "Help", "Check for updates…");
    const handle = await whatsNewHandle(editor, mainHandle);
    await inWindow(editor, handle, async () => {
      await waitFor(() => editor.execute(`return document.querySelector(".wn-header h1")?.textContent === "Brightquill couldn't check for updates";`), "the failure", 40000);
      const shown = await editor.execute(`return {
        status: document.querySelector(".wn-status").textContent,
        buttons: [...document.querySelectorAll(".wn-button")].map((b) => b.textContent),
        focused: document.activeElement.textContent,
        subtitle: document.querySelector(".wn-subtitle").textContent,
      };`);
      assert.match(shown.status, /^Could not reach 127\.0\.0\.1: /);
      assert.deepEqual(shown.buttons, ["Close", "Retry"]);
      assert.equal(shown.focused, "Retry");
      assert.equal(shown.subtitle, "You have version 2026.12.16 (build 1).");
      // The error wraps beside Close and Retry, and the window grew to hold it
      // (the window manager applies the new size a moment later).
      const measure = () => editor.execute(`const text = document.createRange();
        text.selectNodeContents(document.querySelector(".wn-status"));
        const lines = [...text.getClientRects()];
        const buttons = document.querySelector(".wn-buttons").getBoundingClientRect();
        return {
          besideButtons: lines.every((r) => r.right <= buttons.left),
          insideWindow: lines.every((r) => r.bottom <= innerHeight) && buttons.bottom <= innerHeight,
          wrapped: new Set(lines.map((r) => Math.round(r.top))).size > 1,
          contentFits: document.getElementById("whats-new").scrollHeight <= innerHeight,
        };`);
      const held = { besideButtons: true, insideWindow: true, wrapped: true, contentFits: true };
      const settled = (layout) => Object.keys(held).every((key) => layout[key]);
      await waitFor(async () => settled(await measure()), "the window grown to hold the error", 10000).catch(() => {});
      assert.deepEqual(await measure(), held);
    });
  } finally {
    await editor.stop();
  }
});
