// External tools in the real window: a command line from F9 whose output
// names a file and line, a tool that replaces the selection, and stopping a
// running tool with everything it started.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const press = (...sequence) => page.press(editor, ...sequence);

const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const cursor = () => editor.execute(`return document.getElementById("cursor").textContent;`);
const activeName = () => inPage(`(frame) => frame.tabs.tabQueries.active()?.name ?? ""`);
const documentText = () => inPage(`(frame) => frame.tabs.tabQueries.active()?.state?.doc.toString() ?? null`);
/** The Output panel's text view: its text, its selected text and whether it has the focus. */
const outputView = () =>
  inPage(`(frame) => {
    const view = frame.EditorView.findFromDOM(document.querySelector("#command-output .cm-editor"));
    const main = view.state.selection.main;
    return { text: view.state.doc.toString(), selected: view.state.sliceDoc(main.from, main.to), focused: view.hasFocus };
  }`);
const waitMessage = (text) => waitFor(async () => (await message()) === text, `the message ${text}`);

async function storeTools(tools) {
  await inPage(`(frame, tools) => { frame.settings().setJson("external-tools-v1", tools); }`, tools);
}

const { editor, folder } = useEditor({ folder: "work" });

test("F9 runs a command line into the Output panel, and Next output message opens the file it names", async () => {
  await page.openFiles(editor, folder, { "a.txt": "first line\nsecond line\n", "b.txt": "from here\n" });
  await press("\uE039"); // F9
  await waitFor(() => editor.execute(`return document.querySelector("dialog.run-command-dialog")?.open === true;`), "the Run command dialog");
  assert.equal(await editor.execute(`return document.querySelector("dialog.run-command-dialog h2").textContent;`), "Run command");
  assert.equal(await editor.execute(`return document.querySelector("dialog.run-command-dialog select").selectedOptions[0].textContent;`), "UTF-8");
  await page.type(editor, "printf 'a.txt:2:3: x\\n'");
  await press(keys.enter);
  await waitMessage("The command exited with code 0.");
  assert.equal(await editor.execute(`return document.getElementById("command-output").hidden;`), false);
  assert.equal((await outputView()).text, "The command exited with code 0.\n\nStandard output\na.txt:2:3: x\n");

  await press([keys.ctrl, keys.shift, keys.down]);
  await waitFor(async () => (await activeName()) === "a.txt", "a.txt opened");
  await waitFor(async () => (await cursor()).startsWith("Ln 2, Col 3"), "the caret at 2:3");
  // The message's line is selected in the panel and the focus came back to it.
  const after = await outputView();
  assert.deepEqual([after.selected, after.focused], ["a.txt:2:3: x", true]);
  // Escape in the panel hides it.
  await press(keys.escape);
  assert.equal(await editor.execute(`return document.getElementById("command-output").hidden;`), true);
});

test("a long report lands whole in the Output panel, keeps across a channel switch, and the next report replaces all of it", async () => {
  const lines = 20000;
  const tool = (id, command) => ({ id, name: id, executable: "/bin/sh", arguments: ["-c", command], directory: folder, save: "none", output: "panel", encoding: "utf8" });
  await storeTools([tool("Long", `seq 1 ${lines} | sed 's|.*|sub/f&.c:&:1: warning &|'`), tool("Short", "printf 'one.c:1:1: x\\n'")]);
  const body = Array.from({ length: lines }, (_, i) => `sub/f${i + 1}.c:${i + 1}:1: warning ${i + 1}\n`).join("");
  await page.runFromPalette(editor, "Run · Long");
  await waitMessage("Long exited with code 0.");
  // From the caret at the start, the previous message is the last one, while the text may still be arriving.
  await press([keys.ctrl, keys.shift, keys.up]);
  await waitMessage(`Could not find sub/f${lines}.c.`);
  const landed = await outputView();
  assert.equal(landed.text, `Long exited with code 0.\n\nStandard output\n${body}`);
  assert.equal(landed.selected, `sub/f${lines}.c:${lines}:1: warning ${lines}`);

  const switchTo = (value) =>
    editor.execute(`const s = document.querySelector("#command-output select"); s.value = arguments[0]; s.dispatchEvent(new Event("change"));`, value);
  await switchTo("1");
  assert.equal((await outputView()).text, "");
  await switchTo("0");
  assert.deepEqual(await outputView(), landed);

  await page.runFromPalette(editor, "Run · Short");
  await waitMessage("Short exited with code 0.");
  const replaced = await outputView();
  assert.deepEqual([replaced.text, replaced.selected], ["Short exited with code 0.\n\nStandard output\none.c:1:1: x\n", ""]);
  assert.equal(await inPage(`(frame) => frame.EditorView.findFromDOM(document.querySelector("#command-output .cm-editor")).state.selection.main.head`), 0);
  await press(keys.escape);
  await storeTools([]);
});

test("a tool configured in its dialog replaces the selection with its output in one undo step", async () => {
  await page.runFromPalette(editor, "Configure external tools…");
  await waitFor(() => editor.execute(`return document.querySelector("dialog.external-tool-settings")?.open === true;`), "the tool dialog");
  await editor.execute(
    `const d = document.querySelector("dialog.external-tool-settings");
     const rows = [...d.querySelectorAll(".dialog-row")];
     const field = (label) => rows.find((r) => r.querySelector("label").textContent === label).querySelector("input, textarea, select");
     field("Tool name").value = "Upper";
     field("Executable").value = "/bin/sh";
     field("Arguments, one per line").value = ["-c", 'printf %s "$1" | tr a-z A-Z', "sh", "%sel%"].join("\\n");
     field("Output").value = "selection";
     [...d.querySelectorAll("button")].find((b) => b.textContent === "Save tool").click();`,
  );
  await waitMessage("Saved external tool Upper.");

  await page.openFiles(editor, folder, { "words.txt": "hello world\nnext\n" });
  await inPage(`async (frame) => { await frame.tabs.goTo(0, undefined, 11); }`);
  await page.runFromPalette(editor, "Run · Upper");
  await waitMessage("Upper exited with code 0. Updated the selection.");
  assert.equal(await documentText(), "HELLO WORLD\nnext\n");
  await press([keys.ctrl, "z"]);
  await waitFor(async () => (await documentText()) === "hello world\nnext\n", "one undo step back");

  // A failing run leaves the selection alone and opens its report in a new tab.
  await storeTools([
    { id: "fail-1", name: "Fail", executable: "/bin/sh", arguments: ["-c", "echo partial; echo bad >&2; exit 1"], directory: "", save: "none", output: "selection", encoding: "utf8" },
  ]);
  await inPage(`async (frame) => { await frame.tabs.goTo(0, undefined, 5); }`);
  await page.runFromPalette(editor, "Run · Fail");
  await waitMessage("Fail exited with code 1.");
  assert.match(await activeName(), /^Untitled \d+$/);
  assert.equal(await documentText(), "Fail exited with code 1.\n\nStandard output\npartial\n\n\nStandard error\nbad\n");
  assert.equal(await editor.execute(`return document.getElementById("cursor").textContent.startsWith("Ln 1, Col 1");`), true);
});

test("Stop running tool ends the tool and every process it started", async () => {
  const pidFile = join(folder, "sleeper.pid");
  await storeTools([
    {
      id: "sleeper-1",
      name: "Sleeper",
      executable: "/bin/sh",
      arguments: ["-c", `echo $$ > ${pidFile}; sleep 100 & sleep 100`],
      directory: "",
      save: "none",
      output: "tab",
      encoding: "utf8",
    },
  ]);
  await page.runFromPalette(editor, "Run · Sleeper");
  await waitFor(() => existsSync(pidFile) && readFileSync(pidFile, "utf8").trim() !== "", "the tool started");
  const group = Number(readFileSync(pidFile, "utf8"));
  assert.equal(await message(), "Running Sleeper…");
  // A second run while one runs does nothing.
  await page.runFromPalette(editor, "Run · Sleeper");
  await page.runFromPalette(editor, "Stop running tool");
  await waitMessage("Sleeper canceled.");
  await waitFor(() => {
    try {
      process.kill(-group, 0);
      return false;
    } catch (error) {
      return error.code === "ESRCH";
    }
  }, "the process group gone");
});

test("F10 starts a program without waiting, and a shell is not given a file name it would run as commands", async () => {
  const started = join(folder, "started.txt");
  await page.openFiles(editor, folder, { "odd;name.txt": "text\n" });
  const fillProgram = (executable, args) =>
    editor.execute(
      `const d = document.querySelector("dialog.program-form");
       const rows = [...d.querySelectorAll(".dialog-row")];
       const field = (label) => rows.find((r) => r.querySelector("label").textContent === label).querySelector("input, textarea");
       field("Executable").value = arguments[0];
       field("Arguments, one per line").value = arguments[1].join("\\n");
       [...d.querySelectorAll("button")].find((b) => b.textContent === "Run").click();`,
      executable,
      args,
    );
  const openProgramForm = async () => {
    await press("\uE03A"); // F10
    await waitFor(() => editor.execute(`return document.querySelector("dialog.program-form")?.open === true;`), "the Run program dialog");
    assert.equal(await editor.execute(`return document.querySelector("dialog.program-form h2").textContent;`), "Run program");
  };

  await openProgramForm();
  // A program that is not a shell gets the name unchanged.
  await fillProgram("/bin/cp", ["%f", started]);
  await waitMessage("Started cp.");
  await waitFor(() => existsSync(started) && readFileSync(started, "utf8") === "text\n", "the copy the program made");

  await openProgramForm();
  await fillProgram("/bin/sh", ["-c", "cat %f"]);
  await waitMessage("%f holds characters that sh would run as commands. Pass it to a script or program instead of sh.");
});

// The guard looked at the executable's file name only: a restricted shell or
// a shell started through env ran the file's name as commands.
test("a shell behind a link or env is not given a file name it would run as commands", async () => {
  const name = "notes $(touch PWNED).txt";
  await page.openFiles(editor, folder, { [name]: "text\n" });
  const tool = (id, executable, args) => ({ id, name: id, executable, arguments: args, directory: folder, save: "none", output: "tab", encoding: "utf8" });
  await storeTools([
    tool("Restricted", "/bin/rbash", ["-c", "wc -c %f"]),
    tool("Through env", "/usr/bin/env", ["-i", "PATH=/usr/bin:/bin", "bash", "-c", "wc -c %f"]),
    tool("Through nice", "/usr/bin/nice", ["-n", "5", "timeout", "30", "/bin/sh", "-c", "wc -c %f"]),
  ]);
  for (const [id, program] of [["Restricted", "rbash"], ["Through env", "bash"], ["Through nice", "sh"]]) {
    await page.runFromPalette(editor, `Run · ${id}`);
    await waitMessage(`%f holds characters that ${program} would run as commands. Pass it to a script or program instead of ${program}.`);
  }
  assert.equal(existsSync(join(folder, "PWNED")), false);
  assert.equal(existsSync(join(folder, "PWNED).txt")), false);
});

// The editor sets GDK_BACKEND=x11 for itself; its tools got it too.
test("a tool gets the environment the editor was given, with write signals at their defaults", async () => {
  await storeTools([
    {
      id: "env-1",
      name: "Environment",
      executable: "/bin/sh",
      arguments: ["-c", `printf '%s\\n' "\${GDK_BACKEND-unset}"; grep -E '^Sig(Blk|Ign)' /proc/self/status`],
      directory: "",
      save: "none",
      output: "tab",
      encoding: "utf8",
    },
  ]);
  await page.runFromPalette(editor, "Run · Environment");
  await waitMessage("Environment exited with code 0.");
  const report = await documentText();
  const [, output] = report.split("Standard output\n");
  const lines = output.trim().split("\n");
  assert.equal(lines[0], "unset");
  // SIGPIPE is signal 13 and SIGXFSZ 25: neither blocked nor ignored.
  for (const line of lines.slice(1)) {
    const mask = BigInt(`0x${line.split("\t")[1]}`);
    assert.equal(mask & ((1n << 12n) | (1n << 24n)), 0n, line);
  }
  assert.equal(lines.length, 3, report);
});

