// The keyring behind File › Open remote file…, watched on its private bus: a
// keyring that does not answer freezes no window, and the password field's
// "Remembered" hint asks the keyring once the typing rests, not on every key.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { chooseMenu, type } from "./page.mjs";
import { startKeyring } from "./remote_servers.mjs";

let keyring;
let monitor;
let scratch;
let seen = "";

const { editor } = useEditor({
  prepare: async () => {
    scratch = mkdtempSync(join(tmpdir(), "bq-e2e-keyring-"));
    keyring = await startKeyring(join(scratch, "keyring"));
    monitor = spawn("dbus-monitor", ["--address", keyring.address], { stdio: ["ignore", "pipe", "ignore"] });
    monitor.stdout.on("data", (data) => {
      seen += data;
    });
    await waitFor(() => seen.includes("NameAcquired"), "the bus monitor");
  },
  env: () => ({ DBUS_SESSION_BUS_ADDRESS: keyring.address }),
});

after(async () => {
  monitor?.kill("SIGTERM");
  keyring?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

/** The methods called on the Secret Service since `from` (an offset into the monitor's output). */
function keyringCalls(from = 0) {
  return seen
    .slice(from)
    .split("\n")
    .filter((line) => line.startsWith("method call") && line.includes("path=/org/freedesktop/secrets"))
    .map((line) => /member=(\w+)/.exec(line)?.[1]);
}

/** The credential targets of `user` that the keyring was searched for, in order. */
function searchedTargets(user) {
  // dbus-monitor writes each message as a header line and its indented arguments.
  return seen
    .split(/\n(?=\S)/)
    .filter((message) => message.startsWith("method call") && message.includes("member=SearchItems"))
    .flatMap((message) => [...message.matchAll(/string "(Brightquill:[^"]*)"/g)].map((m) => m[1]))
    .filter((target) => target.includes(`://${user}@`));
}

async function openDialog() {
  await chooseMenu(editor, "File", "Open remote file…");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.remote-open[open]");`), "Open remote file");
}

async function cancelDialog() {
  await editor.execute(`[...document.querySelectorAll("dialog.remote-open[open] button")].find((b) => b.textContent === "Cancel").click();`);
  await waitFor(() => editor.execute(`return !document.querySelector("dialog.remote-open[open]");`), "the dialog closed");
}

test("a keyring that does not answer freezes no window", async () => {
  await keyring.pause();
  try {
    await openDialog();
    await editor.execute(
      `const d = document.querySelector("dialog.remote-open");
       for (const [cls, value] of [["remote-user", "stalled"], ["remote-host", "127.0.0.1"]]) {
         const input = d.querySelector("." + cls);
         input.value = value;
         input.dispatchEvent(new Event("input", { bubbles: true }));
       }`,
    );
    await waitFor(() => keyringCalls().length > 0, "the question to the keyring");
    // The window answers a command while the keyring still owes its first answer:
    // the client asks its next question only once the first has timed out.
    assert.equal(await editor.invoke("build_target"), "Linux x86_64");
    assert.deepEqual(keyringCalls(), ["GetAll"]);
  } finally {
    keyring.resume();
  }
  await cancelDialog();
});

test("the Remembered hint asks the keyring once the typing rests", async () => {
  const target = "Brightquill:sftp://bqtest@127.0.0.1:22";
  const stored = spawnSync("secret-tool", ["store", "--label=e2e", "xdg:schema", "com.brightquill.editor.Password", "target", target], {
    input: "remembered",
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: keyring.address },
  });
  assert.equal(stored.status, 0, String(stored.stderr));
  await openDialog();
  await editor.execute(
    `const user = document.querySelector("dialog.remote-open .remote-user");
     user.value = "bqtest";
     user.dispatchEvent(new Event("input", { bubbles: true }));
     document.querySelector("dialog.remote-open .remote-host").focus();`,
  );
  await type(editor, "127.0.0.1");
  await waitFor(
    () => editor.execute(`return document.querySelector("dialog.remote-open .remote-password-field").placeholder === "Remembered";`),
    "the Remembered hint",
  );
  assert.deepEqual(searchedTargets("bqtest"), [target]);
  await cancelDialog();
});
