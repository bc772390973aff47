// The system theme follows the desktop's Settings portal: a private session
// bus with a stand-in portal flips the colour scheme while the editor runs.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { root, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { withFrame } from "./page.mjs";

let bus;
let portal;
let address;

const { editor } = useEditor({
  prepare: async ({ home }) => {
    const socket = join(home, "bus");
    writeFileSync(join(home, "bus.conf"),
      `<busconfig><type>session</type><listen>unix:path=${socket}</listen><auth>EXTERNAL</auth>` +
      `<policy context='default'><allow send_destination='*' eavesdrop='true'/><allow eavesdrop='true'/><allow own='*'/></policy></busconfig>`);
    bus = spawn("dbus-daemon", [`--config-file=${join(home, "bus.conf")}`, "--nofork", "--nopidfile"], { stdio: "ignore" });
    address = `unix:path=${socket}`;
    await waitFor(async () => {
      try {
        execFileSync("gdbus", ["call", "--address", address, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetId"], { stdio: "ignore" });
        return true;
      } catch {
        return false;
      }
    }, "the private bus");
    portal = spawn("/usr/bin/python3", [join(root, "e2e", "portal_standin.py"), "2"], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
      stdio: ["ignore", "pipe", "inherit"],
    });
    await new Promise((resolve, reject) => {
      portal.stdout.once("data", resolve);
      portal.once("exit", () => reject(new Error("the portal stand-in ended")));
    });
  },
  env: () => ({ DBUS_SESSION_BUS_ADDRESS: address }),
});

after(async () => {
  if (portal && portal.exitCode === null) portal.kill();
  if (bus && bus.exitCode === null) bus.kill();
});

const state = () =>
  editor.execute(`return { dark: matchMedia("(prefers-color-scheme: dark)").matches,
    theme: document.documentElement.dataset.theme,
    button: document.getElementById("theme").getAttribute("aria-label"),
    base: document.documentElement.style.getPropertyValue("--base") };`);

function setScheme(value) {
  execFileSync("gdbus", ["call", "--address", address, "--dest", "org.freedesktop.portal.Desktop", "--object-path",
    "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.portal.Settings.SetColorScheme", String(value)], { stdio: "ignore" });
}

test("the system theme follows the portal from light to dark and applies the changes kept for dark", async () => {
  await waitFor(async () => (await state()).theme === "light", "the light preference");
  assert.deepEqual(await state(), { dark: false, theme: "light", button: "Theme: System default (Light). Click for the Theme menu.", base: "" });
  await withFrame(editor, `async (frame) => frame.settings().setText("theme-colors", JSON.stringify({ dark: { base: "#123456" } }))`);
  setScheme(1);
  await waitFor(async () => (await state()).theme === "dark", "the dark preference");
  const dark = await state();
  assert.equal(dark.dark, true);
  assert.equal(dark.base, "#123456");
  assert.equal(await withFrame(editor, `async (frame) => frame.themes.themeLabel("system")`), "System default (Dark)");
  setScheme(2);
  await waitFor(async () => (await state()).theme === "light", "back to light");
});
