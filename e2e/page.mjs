// Driving the editor page through WebDriver: elements, keys and the frame module.
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";

export const elementKey = "element-6066-11e4-a52e-4f735466cecf";
export const keys = {
  enter: "\uE007", tab: "\uE004", escape: "\uE00C", ctrl: "\uE009", alt: "\uE00A", shift: "\uE008",
  down: "\uE015", up: "\uE013", right: "\uE014", left: "\uE012", end: "\uE010", home: "\uE011",
};

/** Waits until the frame has started. */
export async function pageReady(e) {
  await waitFor(() => e.execute("return document.getElementById('app')?.dataset.ready === 'true';"), "the frame");
}

/** Runs `body` (an async function of the frame module) in the page and answers its result. */
export async function withFrame(e, body, ...args) {
  const result = await e.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     import("/assets/frame.js")
       .then(async (frame) => { await frame.loadDeferred?.(); return (${body})(frame, ...args); })
       .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.message || error) }));`,
    ...args,
  );
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

export async function find(e, selector) {
  const found = await e.webdriver("POST", "/element", { using: "css selector", value: selector });
  return found[elementKey];
}

export async function click(e, selector) {
  await e.webdriver("POST", `/element/${await find(e, selector)}/click`, {});
}

/** Presses each step in turn; an array step is a chord held together. */
export async function press(e, ...sequence) {
  const actions = [];
  for (const step of sequence) {
    const chord = Array.isArray(step) ? step : [step];
    for (const key of chord) actions.push({ type: "keyDown", value: key });
    for (const key of [...chord].reverse()) actions.push({ type: "keyUp", value: key });
  }
  await e.webdriver("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await e.webdriver("DELETE", "/actions");
}

/** Types `text` through real key events. */
export async function type(e, text) {
  await press(e, ...[...text]);
}

/** Writes files with the given texts into `folder` and opens them in order; the last one ends active. */
export async function openFiles(e, folder, files) {
  for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
  for (const name of Object.keys(files)) {
    await withFrame(e, `async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, name));
  }
}

/** Clicks the entry of the open list picker whose label is `label`, once it is listed. */
export async function chooseOption(e, label, what = `the entry ${label}`) {
  await waitFor(
    () =>
      e.execute(
        `const option = [...document.querySelectorAll(".picker-option")].find((o) => o.querySelector(".picker-label").textContent === arguments[0]);
         if (!option) return false;
         option.click();
         return true;`,
        label,
      ),
    what,
  );
}

/** Opens the menu bar title and clicks each label in turn (submenus replace the list). */
export async function chooseMenu(e, title, ...labels) {
  await e.execute(`document.querySelector('#menu-bar [data-menu="${title}"]').click();`);
  for (const label of labels) {
    await waitFor(
      () =>
        e.execute(
          `const item = [...document.querySelectorAll(".menu-bar-popup .menu-item")]
             .find((i) => i.querySelector(".menu-label")?.textContent.trim() === arguments[0]);
           if (!item || item.disabled) return false;
           item.click();
           return true;`,
          label,
        ),
      `the menu row ${label}`,
    );
  }
}

/** Presses and releases the pointer at the centre of an element (a reference answered by `execute`), as a user's click does. */
export async function pointerClick(e, element) {
  const [x, y] = await e.execute("const r = arguments[0].getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];", element);
  const actions = [{ type: "pointerMove", duration: 20, origin: "viewport", x, y }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }];
  await e.webdriver("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
  await e.webdriver("DELETE", "/actions");
}

/** Like `chooseMenu`, with the pointer: the title and each row are pressed as a user presses them. */
export async function pointMenu(e, title, ...labels) {
  await pointerClick(e, await e.execute(`return document.querySelector('#menu-bar [data-menu="${title}"]');`));
  for (const label of labels) {
    const row = await waitFor(
      () =>
        e.execute(
          `return [...document.querySelectorAll(".menu-bar-popup .menu-item")]
             .find((i) => i.querySelector(".menu-label")?.textContent.trim() === arguments[0]) ?? null;`,
          label,
        ),
      `the menu row ${label}`,
    );
    await pointerClick(e, row);
  }
}

/** Answers the open prompt dialog with the text and its accept button; answers what the prompt showed. */
export async function answerPrompt(e, answer, accept) {
  await waitFor(() => e.execute(`return !!document.querySelector("dialog[open]:not([data-answered]) input");`), "the prompt");
  const shown = await e.execute(
    `const d = document.querySelector("dialog[open]:not([data-answered])");
     d.dataset.answered = "true";
     const input = d.querySelector("input");
     const shown = { title: d.querySelector("h2, .dialog-title")?.textContent ?? null, label: d.querySelector("label").textContent, initial: input.value, type: input.type, hint: d.querySelector(".dialog-hint")?.textContent ?? null };
     input.value = arguments[0];
     [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[1]).click();
     return shown;`,
    answer,
    accept,
  );
  await waitFor(() => e.execute(`return !document.querySelector("dialog[open][data-answered]");`), "the prompt to close");
  return shown;
}

/** Sets a Find panel field of the editor as if typed (the panel commits on input). */
export async function setFindField(e, name, value) {
  await e.execute(
    `const f = document.querySelector("#surface .cm-search input[name=" + arguments[0] + "]");
     f.value = arguments[1];
     f.dispatchEvent(new Event("input", { bubbles: true }));`,
    name,
    value,
  );
}

/** Runs a command by its label through the command palette. */
export async function runFromPalette(e, label) {
  await press(e, [keys.ctrl, keys.shift, "p"]);
  await waitFor(() => e.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the palette");
  await type(e, label.replace("…", ""));
  await chooseOption(e, label, `the palette entry ${label}`);
}

/** Runs an X tool (xdotool, xclip) against the editor's display and answers its output. */
export function x11(e, ...args) {
  const run = spawnSync(args[0], args.slice(1), { env: { ...process.env, DISPLAY: e.display }, encoding: "utf8" });
  if (run.status !== 0) throw new Error(`${args.join(" ")}: ${run.stderr}`);
  return run.stdout.trim();
}

/** The system clipboard's text on the editor's display, read with xclip. */
export function clipboardText(e) {
  return spawnSync("xclip", ["-selection", "clipboard", "-o"], {
    encoding: "utf8",
    env: { ...process.env, DISPLAY: e.display },
    timeout: 5000,
    stdio: ["pipe", "pipe", "ignore"],
  }).stdout;
}

/** Puts text on the system clipboard of the editor's display with xclip. */
export function setClipboardText(e, value) {
  spawnSync("xclip", ["-selection", "clipboard"], { input: value, env: { ...process.env, DISPLAY: e.display }, timeout: 5000, stdio: ["pipe", "ignore", "ignore"] });
}

/** Runs `work` with WebDriver switched to the window `handle`, then back to `home`. */
export async function inWindow(e, handle, home, work) {
  await e.webdriver("POST", "/window", { handle });
  try {
    return await work();
  } finally {
    await e.webdriver("POST", "/window", { handle: home });
  }
}

/** Pointer steps over an element: [x, y] offsets from its centre, "down" or "up"; each move takes `duration` ms. */
export async function pointer(e, selector, steps, duration = 50) {
  const element = { [elementKey]: await find(e, selector) };
  const actions = [];
  for (const step of steps) {
    if (step === "down") actions.push({ type: "pointerDown", button: 0 });
    else if (step === "up") actions.push({ type: "pointerUp", button: 0 });
    else actions.push({ type: "pointerMove", duration, origin: element, x: step[0], y: step[1] });
  }
  await e.webdriver("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
  await e.webdriver("DELETE", "/actions");
}

/** Selects the ranges [anchor, head] in the active editor and focuses it. */
export async function selectRanges(e, ranges) {
  await withFrame(
    e,
    `async (frame, ranges) => {
      const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane"));
      const Selection = view.state.selection.constructor;
      view.dispatch({ selection: Selection.create(ranges.map(([a, b]) => Selection.range(a, b))) });
      view.focus();
    }`,
    ranges,
  );
}
