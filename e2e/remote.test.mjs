// File › Open remote file… against a real sshd and keyring, in the real window:
// trusting the key, signing in, browsing, opening, editing and saving.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { descendants, root, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { keys, press, type, withFrame } from "./page.mjs";
import { startKeyring, startScriptedFtps, startSshd, startVsftpd, testAccount, userFolder } from "./remote_servers.mjs";

let sshd;
let keyring;
let account;
let files;
let scratch;
let vsftpd;
let silent;

const { editor } = useEditor({
  prepare: async () => {
    scratch = mkdtempSync(join(tmpdir(), "bq-e2e-remote-"));
    account = testAccount();
    sshd = await startSshd(join(scratch, "sshd"));
    vsftpd = await startVsftpd(join(scratch, "vsftpd"));
    // A server that stops reading and answering once an upload begins.
    silent = await startSshd(join(scratch, "silent"), {
      subsystem: `/usr/bin/python3 ${join(root, "native/tests/remote/support/hostile_sftp.py")} stall`,
    });
    keyring = await startKeyring(join(scratch, "keyring"));
    files = userFolder(account, `e2e-${Date.now()}-${process.pid}`);
  },
  env: () => ({ DBUS_SESSION_BUS_ADDRESS: keyring.address }),
});

after(async () => {
  sshd?.stop();
  silent?.stop();
  vsftpd?.stop();
  keyring?.stop();
  if (files) rmSync(files.path, { recursive: true, force: true });
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const dialogTitle = () => editor.execute(`const d = [...document.querySelectorAll("dialog[open]")].pop(); return d ? d.querySelector("h2")?.textContent ?? d.getAttribute("aria-label") ?? "" : null;`);
const dialogText = () => editor.execute(`const d = [...document.querySelectorAll("dialog[open]")].pop(); return d?.querySelector(".dialog-text")?.textContent ?? null;`);
const clickButton = (text) =>
  editor.execute(
    `const d = [...document.querySelectorAll("dialog[open]")].pop();
     const b = d && [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[0] && !b.hidden);
     if (!b) return false; b.click(); return true;`,
    text,
  );
const message = () => editor.execute(`return document.getElementById("message").textContent;`);

async function waitForDialog(title) {
  await waitFor(async () => (await dialogTitle()) === title, `the dialog "${title}"`, 20000);
}

/** File › Open remote file… through the menu bar. */
async function openRemoteFromMenu() {
  await editor.execute(`document.querySelector('#menu-bar [data-menu="File"]').click();`);
  await waitFor(() => editor.execute(`return !!document.querySelector(".menu-bar-popup");`), "the File menu");
  const clicked = await editor.execute(
    `const item = [...document.querySelectorAll(".menu-bar-popup .menu-item")].find((i) => i.querySelector(".menu-label")?.textContent === "Open remote file…");
     if (!item) return false; item.click(); return true;`,
  );
  assert.equal(clicked, true);
  await waitForDialog("Open remote file");
}

/** Fills the connection fields as typed text would. */
async function fillServer(fields) {
  await editor.execute(
    `const d = document.querySelector("dialog.remote-open");
     for (const [cls, value] of Object.entries(arguments[0])) {
       const input = d.querySelector("." + cls);
       input.value = value;
       input.dispatchEvent(new Event("input", { bubbles: true }));
     }`,
    fields,
  );
}

/** A new FTPS server in the open dialog, rather than the saved one. */
async function chooseNewFtpsServer() {
  const protocol = `const p = document.querySelector("dialog.remote-open .remote-protocol"); p.value = "ftps"; p.dispatchEvent(new Event("change", { bubbles: true }));`;
  await editor.execute(protocol);
  await editor.execute(`const c = document.querySelector("dialog.remote-open .remote-server-choice"); c.value = ""; c.dispatchEvent(new Event("change", { bubbles: true }));`);
  await editor.execute(protocol);
}

const newServer = () => ({ "remote-host": "127.0.0.1", "remote-port": String(sshd.port), "remote-user": account.user });

/** Types into the list picker's filter and takes the first match. */
async function pick(text) {
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.list-picker[open] .picker-option");`), "the picker", 20000);
  await type(editor, text);
  await waitFor(
    () => editor.execute(`return document.querySelector("dialog.list-picker[open] .picker-option .picker-label")?.textContent === arguments[0];`, text),
    `the picker row ${text}`,
  );
  await press(editor, keys.enter);
}

const activeTab = () =>
  withFrame(editor, async (frame) => {
    const tab = frame.tabs.tabQueries.active();
    return tab && { name: tab.name, text: tab.state.doc.toString(), remote: tab.remote ?? null, modified: frame.tabs.tabQueries.isModified(tab) };
  });

test("SFTP: trust the key, browse, open, edit and save, and an outside change asks", async () => {
  const doc = files.put("notes.txt", "first line\n");
  await openRemoteFromMenu();
  await fillServer({ ...newServer(), "remote-password-field": account.password });
  await editor.execute(`document.querySelector("dialog.remote-open .dialog-check input").click();`); // remember off
  await clickButton("Connect");
  await waitForDialog("New server");
  assert.match(await dialogText(), /^This is the first connection to 127\.0\.0\.1\. .*\n\nSHA256:[A-Za-z0-9+/]{43}\n\nTrust this server\?$/s);
  await clickButton("Yes");
  await pick(files.path.split("/").pop() + "/");
  await pick("notes.txt");
  await waitFor(async () => (await activeTab())?.name === "notes.txt", "the remote tab");
  const opened = await activeTab();
  assert.equal(opened.text, "first line\n");
  assert.equal(opened.remote.path, doc);
  assert.match(await message(), /^Opened sftp:\/\/bqtest@127\.0\.0\.1:\d+\/home\/bqtest\/.*notes\.txt$/);

  await withFrame(editor, async (frame) => {
    const view = document.querySelector(".editor-pane .cm-content");
    view.focus();
  });
  await press(editor, [keys.ctrl, keys.end]);
  await type(editor, "added");
  await press(editor, [keys.ctrl, "s"]);
  await waitFor(async () => (await message()) === "Saved notes.txt to 127.0.0.1", "the save");
  assert.equal(readFileSync(doc, "utf8"), "first line\nadded");
  assert.equal((await activeTab()).modified, false);

  // Someone else changes the file: Save asks, and yes replaces their copy.
  writeFileSync(doc, "their text\n");
  await type(editor, "!");
  await press(editor, [keys.ctrl, "s"]);
  await waitForDialog("Changed on the server");
  assert.equal(await dialogText(), "notes.txt changed on the server since you opened it. Replace the server's copy with yours?");
  await clickButton("Yes");
  await waitFor(async () => readFileSync(doc, "utf8") === "first line\nadded!", "the forced save");
  // The password typed without remembering served the later saves of this window too.
  assert.equal(await dialogTitle(), null);
});

test("SFTP: a wrong password asks again, Remember is shown, and Forget asks about the key again", async () => {
  files.put("other.txt", "x");
  await openRemoteFromMenu();
  // The saved server comes first, with the password field to fill.
  assert.equal(await editor.execute(`return document.querySelector("dialog.remote-open .remote-host").value;`), "127.0.0.1");
  await fillServer({ "remote-password-field": "wrong" });
  await clickButton("Connect");
  await waitForDialog("Sign-in failed");
  assert.equal(await dialogText(), `The server did not accept that. Enter the password for bqtest on 127.0.0.1.`);
  await editor.execute(`const d = document.querySelector("dialog.remote-password"); d.querySelector("input[type=password]").value = arguments[0];`, account.password);
  await clickButton("Sign in");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.list-picker[open]");`), "the listing");
  await press(editor, keys.escape);
  await waitFor(async () => (await dialogTitle()) === null, "the picker closed");

  // Remembered in the keyring: the field says so.
  await openRemoteFromMenu();
  await waitFor(() => editor.execute(`return document.querySelector("dialog.remote-open .remote-password-field").placeholder === "Remembered";`), "Remembered");
  await clickButton("Forget server");
  await waitFor(
    () => editor.execute(`return document.querySelector("dialog.remote-open .remote-alert").textContent;`).then((t) => t.startsWith("Forgot the server")),
    "the forget note",
  );
  await fillServer({ ...newServer(), "remote-password-field": account.password });
  await clickButton("Connect");
  await waitForDialog("New server");
  await clickButton("No");
  await waitFor(async () => (await dialogTitle()) === null, "the question closed");
});

test("SFTP: a saved folder that is gone falls back to the start folder", async () => {
  const gone = userFolder(account, `e2e-gone-${process.pid}`);
  // The server was saved with that folder as its last one.
  await withFrame(editor, async (frame, saved) => {
    frame.settings().setJson("remote-servers", [saved]);
  }, { protocol: "sftp", host: "127.0.0.1", port: sshd.port, user: account.user, folder: gone.path });
  rmSync(gone.path, { recursive: true, force: true });
  await openRemoteFromMenu();
  await fillServer({ "remote-password-field": account.password });
  await clickButton("Connect");
  await waitForDialog("New server");
  await clickButton("Yes");
  await waitFor(() => editor.execute(`return document.querySelector("dialog.list-picker[open] h2")?.textContent ?? null;`), "the listing", 20000);
  const title = await editor.execute(`return document.querySelector("dialog.list-picker[open] h2").textContent;`);
  assert.match(title, /^sftp:\/\/bqtest@127\.0\.0\.1:\d+\/home\/bqtest$/);
  await press(editor, keys.escape);
});

test("SFTP: the sixth rejected sign-in ends the action without a sixth prompt", async () => {
  // The server's key is trusted, as after an earlier connection; every password given is wrong.
  const server = { protocol: "sftp", host: "127.0.0.1", port: sshd.port, user: account.user };
  try {
    await editor.invoke("remote_list", { login: { server, password: account.password }, path: "" });
  } catch (error) {
    const unknown = /^brightquill-remote:host-key-unknown:(.*)$/.exec(error.text);
    if (unknown) await editor.invoke("remote_list", { login: { server, password: account.password, trustKey: unknown[1] }, path: "" });
  }
  const failures = () => sshd.log().split("Failed password for bqtest").length - 1;
  const before = failures();
  const shown = await message();
  await withFrame(editor, async (frame) => {
    window.__bqRemoteEnded = false;
    const ended = () => {
      window.__bqRemoteEnded = true;
    };
    frame.openRemoteFile().then(ended, ended);
  });
  await waitForDialog("Open remote file");
  await editor.execute(`const c = document.querySelector("dialog.remote-open .remote-server-choice"); c.value = ""; c.dispatchEvent(new Event("change", { bubbles: true }));`);
  await fillServer({ ...newServer(), "remote-password-field": "wrong-1" });
  await clickButton("Connect");
  for (let asked = 1; asked <= 5; asked++) {
    await waitForDialog("Sign-in failed");
    await editor.execute(`document.querySelector("dialog.remote-password input[type=password]").value = arguments[0];`, `wrong-${asked + 1}`);
    await clickButton("Sign in");
  }
  await waitFor(
    () => editor.execute(`return window.__bqRemoteEnded || !!document.querySelector("dialog.remote-password[open]");`),
    "the end of the sixth attempt",
    60000,
  );
  assert.equal(await dialogTitle(), null, "no prompt after the sixth attempt");
  assert.equal(await editor.execute(`return window.__bqRemoteEnded;`), true);
  assert.equal(failures() - before, 6);
  assert.equal(await message(), shown, "and no message");
});

test("FTPS: an untrusted certificate is shown once, then the file opens and saves", async () => {
  const doc = files.put("ftps.txt", "over tls\n");
  await openRemoteFromMenu();
  await chooseNewFtpsServer();
  assert.equal(await editor.execute(`return document.querySelector("dialog.remote-open .remote-port").value;`), "21");
  await fillServer({ ...newServer(), "remote-port": String(vsftpd.port), "remote-password-field": account.password });
  await clickButton("Connect");
  await waitForDialog("Untrusted certificate");
  assert.match(await dialogText(), /^The system doesn't trust the certificate of 127\.0\.0\.1 .*\n\nSHA-256 ([0-9A-F]{2}:){31}[0-9A-F]{2}\n\nTrust this certificate\?$/s);
  await clickButton("Yes");
  await pick(files.path.split("/").pop() + "/");
  await pick("ftps.txt");
  await waitFor(async () => (await activeTab())?.name === "ftps.txt", "the FTPS tab");
  assert.equal((await activeTab()).text, "over tls\n");
  await editor.execute(`document.querySelector(".editor-pane .cm-content").focus();`);
  await press(editor, [keys.ctrl, keys.end]);
  await type(editor, "saved");
  await press(editor, [keys.ctrl, "s"]);
  await waitFor(async () => (await message()) === "Saved ftps.txt to 127.0.0.1", "the FTPS save");
  assert.equal(readFileSync(doc, "utf8"), "over tls\nsaved");
});

test("SFTP: a save to a server gone silent ends after 60 seconds with the reason", async () => {
  // More than the server's window holds, so the upload itself has to wait.
  const text = "a line of the document\n".repeat(150_000);
  const doc = files.put("silent.txt", text);
  await openRemoteFromMenu();
  await editor.execute(`const c = document.querySelector("dialog.remote-open .remote-server-choice"); c.value = ""; c.dispatchEvent(new Event("change", { bubbles: true }));`);
  await fillServer({ ...newServer(), "remote-port": String(silent.port), "remote-password-field": account.password });
  await editor.execute(`document.querySelector("dialog.remote-open .dialog-check input").click();`); // remember off
  await clickButton("Connect");
  await waitForDialog("New server");
  await clickButton("Yes");
  await pick(files.path.split("/").pop() + "/");
  await pick("silent.txt");
  await waitFor(async () => (await activeTab())?.name === "silent.txt", "the remote tab", 30000);
  await editor.execute(`document.querySelector(".editor-pane .cm-content").focus();`);
  await press(editor, [keys.ctrl, keys.end]);
  await type(editor, "!");
  await press(editor, [keys.ctrl, "s"]);
  await waitFor(
    async () => (await message()) === "Could not upload the file: The server did not answer for 60 seconds.",
    "the reason of the failed save",
    150000,
  );
  assert.equal(readFileSync(doc, "utf8"), text);
});

// A dropped FTPS link once ended the editor with SIGPIPE. Here sshd's side of
// the connection is frozen while the editor uploads, then killed, so the
// editor's next writes go into a reset connection.
test("SFTP: a connection killed in the middle of a save fails the save and the editor goes on", async () => {
  const doc = files.put("dropped.txt", "keep me\n");
  await withFrame(editor, async (frame, saved) => {
    frame.settings().setJson("remote-servers", [saved]);
  }, { protocol: "sftp", host: "127.0.0.1", port: sshd.port, user: account.user, folder: files.path });
  await openRemoteFromMenu();
  await fillServer({ "remote-password-field": account.password });
  await clickButton("Connect");
  const listed = () => editor.execute(`return !!document.querySelector("dialog.list-picker[open] .picker-option");`);
  const next = await waitFor(async () => ((await dialogTitle()) === "New server" ? "trust" : (await listed()) ? "listed" : null), "the listing", 20000);
  if (next === "trust") await clickButton("Yes");
  await pick("dropped.txt");
  await waitFor(async () => (await activeTab())?.name === "dropped.txt", "the remote tab");

  await withFrame(editor, async (frame) => {
    const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane"));
    view.dispatch({ changes: { from: 0, insert: "0123456789abcdef".repeat(1 << 20) } });
    view.focus();
  });
  const before = new Set(readdirSync(files.path));
  await press(editor, [keys.ctrl, "s"]);
  // The upload has begun once its temporary file is there.
  await waitFor(() => readdirSync(files.path).some((name) => !before.has(name)), "the upload to start", 30000, 2);
  const frozen = descendants(sshd.pid);
  for (const pid of frozen) process.kill(pid, "SIGSTOP");
  await new Promise((r) => setTimeout(r, 1500));
  for (const pid of frozen) process.kill(pid, "SIGKILL");

  await waitFor(async () => (await message()).startsWith("Could not"), "the save's failure", 60000);
  assert.equal(await editor.invoke("build_target"), "Linux x86_64");
  assert.equal(readFileSync(doc, "utf8"), "keep me\n");
  assert.equal((await activeTab()).modified, true);
});

test("FTPS: a saved folder that is gone falls back to the start folder", async () => {
  const gone = userFolder(account, `e2e-ftps-gone-${process.pid}`);
  await withFrame(editor, async (frame, saved) => {
    frame.settings().setJson("remote-servers", [saved]);
  }, { protocol: "ftps", host: "127.0.0.1", port: vsftpd.port, user: account.user, folder: gone.path });
  rmSync(gone.path, { recursive: true, force: true });
  await openRemoteFromMenu();
  await fillServer({ "remote-password-field": account.password });
  await clickButton("Connect");
  const listed = () => editor.execute(`return document.querySelector("dialog.list-picker[open] h2")?.textContent ?? null;`);
  // The FTPS test before trusted the certificate; asked again, it is trusted here.
  await waitFor(async () => (await dialogTitle()) === "Untrusted certificate" || (await listed()) !== null, "the certificate or the listing", 20000);
  if ((await dialogTitle()) === "Untrusted certificate") await clickButton("Yes");
  await waitFor(listed, "the listing", 20000);
  assert.match(await listed(), /^ftps:\/\/bqtest@127\.0\.0\.1:\d+\/home\/bqtest$/);
  await press(editor, keys.escape);
  await waitFor(async () => (await dialogTitle()) === null, "the picker closed");
});

test("FTPS: a listing line of 60,000 characters is skipped and the window lives on", async () => {
  const long = `-rw-r--r-- 1 0 0 5 Jan 01 2020 ${"A".repeat(60000)}\r\n`;
  const scripted = await startScriptedFtps(join(scratch, "scripted"), `${long}-rw-r--r-- 1 0 0 4 Jan 02 2024 kept.txt\r\n`);
  try {
    await openRemoteFromMenu();
    await chooseNewFtpsServer();
    await fillServer({ ...newServer(), "remote-port": String(scripted.port), "remote-password-field": "secret" });
    await clickButton("Connect");
    await waitForDialog("Untrusted certificate");
    await clickButton("Yes");
    const labels = () => editor.execute(`return [...document.querySelectorAll("dialog.list-picker[open] .picker-option .picker-label")].map((l) => l.textContent);`);
    await waitFor(async () => (await labels()).includes("kept.txt"), "the listing", 20000);
    assert.deepEqual(await labels(), ["..", "kept.txt"]);
    await press(editor, keys.escape);
    await waitFor(async () => (await dialogTitle()) === null, "the picker closed");
  } finally {
    scripted.stop();
  }
});
