// The install step end to end: cmake --install into a prefix, the installed
// copy updating itself through a signed install-folder release and coming
// back with its tabs, and make uninstall.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { binary, descendants, makeProfile, profileEnv, root, startEditor, waitFor } from "./harness.mjs";
import { click, pageReady, type, withFrame } from "./page.mjs";
import { makePki, processesOf, releaseNotes, sign, startUpdateServer, stopAll, updateEnv, versionOf, withVersion } from "./releases.mjs";

const version = "2027.1.5";
let work, pki, server;

before(async () => {
  work = mkdtempSync(join(tmpdir(), "bq-e2e-install-"));
  pki = join(work, "pki");
  makePki(pki);
  const site = join(work, "site", "installed");
  const downloads = join(site, "downloads", version);
  mkdirSync(downloads, { recursive: true });
  writeFileSync(join(site, "whats-new.html"), releaseNotes(version));
  // The install folder of the release: the editor of that version and a file of its own.
  const tree = join(work, "tree");
  mkdirSync(join(tree, "share"), { recursive: true });
  writeFileSync(join(tree, "brightquill"), withVersion(readFileSync(binary), version), { mode: 0o755 });
  writeFileSync(join(tree, "share", "release.txt"), version);
  const release = join(downloads, "Brightquill-linux-x86_64.tar.gz");
  const packed = spawnSync("tar", ["czf", release, "-C", tree, "."], { encoding: "utf8" });
  assert.equal(packed.status, 0, packed.stderr);
  sign(release, pki);
  server = await startUpdateServer(join(work, "site"), pki);
});

after(() => {
  server?.stop();
  rmSync(work, { recursive: true, force: true });
});

/** Runs `command` in the profile's environment; answers its output. */
function run(home, command, args) {
  const done = spawnSync(command, args, { cwd: root, env: profileEnv(home), encoding: "utf8" });
  assert.equal(done.status, 0, `${command} ${args.join(" ")}: ${done.stdout}${done.stderr}`);
  return done.stdout;
}

/** The files and links under `folder`, relative, sorted. */
function filesUnder(folder) {
  const found = [];
  const walk = (dir, prefix) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const name = prefix + entry.name;
      if (entry.isDirectory()) walk(join(dir, entry.name), `${name}/`);
      else found.push(name);
    }
  };
  walk(folder, "");
  return found.sort();
}

/** What GIO makes of the desktop entries of `prefix` for this profile: id, command line, icon. */
function desktopListing(home, prefix) {
  const script = `
import json, gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
apps = [a for a in Gio.AppInfo.get_all() if a.get_id() == "com.brightquill.editor.desktop"]
print(json.dumps([{"name": a.get_name(), "commandline": a.get_commandline(), "icon": a.get_icon().to_string(), "shown": a.should_show()} for a in apps]))`;
  const listed = spawnSync("/usr/bin/python3", ["-c", script], {
    env: { ...profileEnv(home), XDG_DATA_DIRS: join(prefix, "share") },
    encoding: "utf8",
  });
  assert.equal(listed.status, 0, listed.stderr);
  return JSON.parse(listed.stdout);
}

test("an installed copy reports itself installed, updates its install folder through a signed release, restarts with its tabs, and uninstalls", async () => {
  const home = makeProfile();
  const prefix = join(work, "prefix");
  mkdirSync(join(prefix, "bin"), { recursive: true });
  writeFileSync(join(prefix, "bin", "other-tool"), "#!/bin/sh\n", { mode: 0o755 });
  let editor;
  try {
    run(home, "cmake", ["--install", join(root, "build"), "--prefix", prefix]);
    const folder = realpathSync(join(prefix, "lib", "brightquill"));
    const program = join(folder, "brightquill");
    assert.deepEqual(filesUnder(prefix), [
      "bin/brightquill",
      "bin/other-tool",
      "lib/brightquill/brightquill",
      "share/applications/com.brightquill.editor.desktop",
      "share/icons/hicolor/scalable/apps/com.brightquill.editor.svg",
    ]);
    assert.equal(readlinkSync(join(prefix, "bin", "brightquill")), "../lib/brightquill/brightquill");
    assert.ok(readFileSync(program).equals(readFileSync(binary)));
    assert.equal(lstatSync(program).mode & 0o111, 0o111);
    const location = join(home, "data", "com.brightquill.editor", "install-location");
    assert.equal(readFileSync(location, "utf8"), `${folder}\n`);
    assert.deepEqual(desktopListing(home, prefix), [
      { name: "Brightquill", commandline: `"${prefix}/bin/brightquill" -- %F`, icon: "com.brightquill.editor", shown: true },
    ]);

    // Folders of the user's own beside the install folder, with names an update once took.
    for (const name of ["brightquill.old", "brightquill.tmp"]) {
      mkdirSync(join(prefix, "lib", name));
      writeFileSync(join(prefix, "lib", name, "mine.txt"), "mine");
    }
    const notes = join(home, "notes.txt");
    writeFileSync(notes, "saved notes\n");

    editor = await startEditor({ program: join(prefix, "bin", "brightquill"), home, env: updateEnv(server.port, pki, "installed"), windowManager: true });
    await pageReady(editor);
    await withFrame(editor, "(frame) => frame.settings().setText('update-mode', 'off')");
    await withFrame(editor, "(frame) => frame.settings().setFlag('quit-note-shown', true)");
    await withFrame(editor, "(frame) => frame.tabs.newDocument()");
    await click(editor, "#surface .cm-content");
    await type(editor, "unsaved words");
    await withFrame(editor, "async (frame, path) => { await frame.tabs.openPath(path); }", notes);
    const tabs = await editor.execute(`return [...document.querySelectorAll("#tabs .tab .tab-label")].map((t) => t.getAttribute("aria-label"));`);
    assert.equal(tabs.length, 2);

    // The installed copy asks for the install-folder release; the window closes into it.
    const oldPid = editor.editorPid();
    assert.equal((await editor.invoke("check_for_update", { theme: "dark" })).latest, version);
    void editor.invoke("download_update", {}).catch(() => {});
    const restarted = await waitFor(() => processesOf(program).find((p) => p.args.includes("--after-update")), "the restarted copy", 60000);
    assert.deepEqual(restarted.args.slice(1), ["--after-update", String(oldPid)]);
    const requests = readFileSync(join(work, "site", "requests.log"), "utf8");
    assert.ok(requests.includes(`/installed/downloads/${version}/Brightquill-linux-x86_64.tar.gz\t`), requests);
    assert.equal(versionOf(readFileSync(program)), version);
    assert.equal(readFileSync(join(folder, "share", "release.txt"), "utf8"), version);
    assert.deepEqual(readdirSync(join(prefix, "lib")).sort(), ["brightquill", "brightquill.old", "brightquill.tmp"]);
    for (const name of ["brightquill.old", "brightquill.tmp"]) assert.equal(readFileSync(join(prefix, "lib", name, "mine.txt"), "utf8"), "mine");

    // The restarted copy shows the tabs again, the named one active.
    const title = await waitFor(() => {
      const found = spawnSync("xdotool", ["search", "--pid", String(restarted.pid), "--name", "^notes\\.txt — Brightquill$"], { env: { ...process.env, DISPLAY: editor.display }, encoding: "utf8" });
      return found.status === 0 && found.stdout.trim() !== "";
    }, "the restored tab in the restarted copy's title", 30000);
    assert.ok(title);
    const below = descendants(restarted.pid);
    stopAll(program);
    for (const pid of below) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // ended with its parent
      }
    }
    await editor.stop();

    // Started again, the new version has the same tabs and finds nothing newer.
    editor = await startEditor({ program: join(prefix, "bin", "brightquill"), home, env: updateEnv(server.port, pki, "installed"), windowManager: true });
    await pageReady(editor);
    const back = await waitFor(async () => {
      const shown = await editor.execute(`return [...document.querySelectorAll("#tabs .tab .tab-label")].map((t) => t.getAttribute("aria-label"));`);
      return shown.length === 2 ? shown : null;
    }, "the tabs");
    assert.deepEqual(back, tabs);
    // The untitled tab kept its unsaved words.
    await withFrame(editor, "(frame) => frame.tabs.activate(frame.tabs.tabQueries.tabs().find((t) => t.name !== 'notes.txt'))");
    await waitFor(() => editor.execute(`return [...document.querySelectorAll("#surface .cm-line")].map((l) => l.textContent).join("\\n") === "unsaved words";`), "the unsaved words");
    assert.equal(await editor.invoke("app.version"), version);
    assert.deepEqual(await editor.invoke("check_for_update", { theme: "dark" }), { current: version, latest: null, notes: [] });
    await editor.stop();
    editor = undefined;

    run(home, "make", ["--no-print-directory", "uninstall", `PREFIX=${prefix}`]);
    assert.deepEqual(filesUnder(prefix), ["bin/other-tool", "lib/brightquill.old/mine.txt", "lib/brightquill.tmp/mine.txt"]);
    assert.ok(!existsSync(location), "the install folder is no longer recorded");
  } finally {
    stopAll(join(prefix, "lib", "brightquill", "brightquill"));
    await editor?.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
