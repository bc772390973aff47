// Every service the shell answers, called in the real window as the page's
// clients call it: each answer must be what the bridge contract (built from
// commands.schema.json) declares, record fields included.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { contract, resultMismatch } from "./contract.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const session = useEditor({
  answers: true,
  env: (s) => ({ BRIGHTQUILL_PRINT_TO: join(s.scratch, "out.pdf") }),
});
const { editor } = session;

/** Calls `service` and checks its answer against the contract; answers it. */
async function checked(service, args = {}) {
  const value = await editor.invoke(service, args);
  assert.equal(resultMismatch(service, value), undefined, `${service} ${JSON.stringify(args)} answered ${JSON.stringify(value)}`);
  return value;
}

// The services in the order they are called, with their arguments; a function is a step between them.
const calls = [
  ["window.set_title", { title: "Contract" }],
  ["window.title"],
  ["window.is_maximized"],
  ["window.is_minimized"],
  ["window.is_fullscreen"],
  ["window.is_focused"],
  ["window.is_decorated"],
  ["window.is_visible"],
  ["window.toggle_maximize"],
  ["window.toggle_maximize"],
  ["window.internal_toggle_maximize"],
  ["window.internal_toggle_maximize"],
  ["window.set_fullscreen", { fullscreen: true }],
  ["window.set_fullscreen", { fullscreen: false }],
  ["window.set_always_on_top", { alwaysOnTop: true }],
  ["window.set_always_on_top", { alwaysOnTop: false }],
  ["window.inner_size"],
  ["window.outer_size"],
  ["window.inner_position"],
  ["window.outer_position"],
  ["window.scale_factor"],
  ["window.label"],
  ["app.version"],
  ["app.name"],
  ["app.identifier"],
  ["app.shell_version"],
  ["event.emit", { event: "bq-contract", payload: { a: 1 } }],
  ["event.emit_to", { target: "main", event: "bq-contract", payload: 2 }],
  ["clipboard.write_text", { text: "contract \u{1F600}" }],
  ["clipboard.read_text"],
  ["dialog.open", {}],
  ["dialog.open", { multiple: true }],
  ["dialog.open", { directory: true }],
  ["dialog.save", { title: "Save" }],
  ["print.page_setup"],
  // What the page prints: a section of its own (the page builds one for File › Print).
  [() => editor.execute(`const s = document.createElement("div"); s.id = "print-section"; s.textContent = "contract"; document.body.append(s);`)],
  ["print.page"],
  [() => editor.execute(`document.getElementById("print-section").remove();`)],
  ["window.minimize"],
  ["window.start_dragging"],
];

test("the window, application, event, clipboard, dialog and print services answer their declared results", async () => {
  // One scripted answer a dialog: a file, two files, a cancel, a save path.
  const [a, b, c] = ["a.txt", "b.txt", "c.txt"].map((name) => join(session.scratch, name));
  writeFileSync(session.answers, `${a}\n${a}\t${b}\ncancel\n${c}\n`);
  const answers = new Map();
  for (const [service, args] of calls) {
    if (typeof service === "function") await service();
    else answers.set(`${service} ${JSON.stringify(args ?? {})}`, await checked(service, args));
  }
  // The records carry values, not only the right names.
  const size = answers.get("window.inner_size {}");
  assert.ok(size.width > 0 && size.height > 0, JSON.stringify(size));
  assert.ok(answers.get("print.page_setup {}").width > 0);
  assert.equal(answers.get("window.title {}"), "Contract");
  assert.equal(answers.get("clipboard.read_text {}"), "contract \u{1F600}");
  assert.equal(answers.get("dialog.open {}"), a);
  assert.deepEqual(answers.get('dialog.open {"multiple":true}'), [a, b]);
  assert.equal(answers.get('dialog.save {"title":"Save"}'), c);
  assert.equal(answers.get('dialog.open {"directory":true}'), null);
  assert.equal(answers.get("print.page {}"), true);
});

test("window.close answers while the page asks about unsaved edits", async () => {
  // With nothing to ask the page closes the window before the answer is read.
  await page.openFiles(editor, session.scratch, { "unsaved.txt": "keep\n" });
  await page.type(editor, "unsaved ");
  await page.withFrame(editor, "(frame) => frame.settings().setFlag('ask-on-quit', true)");
  await checked("window.close");
});

// Left out: its answer goes out just before the window is destroyed, so it cannot be read back.
const leftOut = ["window.destroy"];

test("no service the shell answers is left out above", () => {
  const services = Object.entries(contract.calls).filter(([, call]) => call.service).map(([name]) => name);
  assert.ok(services.length >= 34, `${services.length} services`);
  const covered = new Set([...calls.map(([service]) => service), "window.close", ...leftOut]);
  assert.deepEqual(services.filter((name) => !covered.has(name)), []);
});
