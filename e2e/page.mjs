// Driving the editor page through WebDriver: elements, keys and the frame module.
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
       .then((frame) => (${body})(frame, ...args))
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

/** Runs a command by its label from the command palette. */
export async function runFromPalette(e, label) {
  await press(e, [keys.ctrl, keys.shift, "p"]);
  await waitFor(() => e.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the palette");
  await type(e, label.replace("…", ""));
  await waitFor(
    () => e.execute(`return [...document.querySelectorAll(".picker-option .picker-label")].some((l) => l.textContent === arguments[0]);`, label),
    `the command ${label}`,
  );
  await e.execute(
    `[...document.querySelectorAll(".picker-option")].find((o) => o.querySelector(".picker-label").textContent === arguments[0]).click();`,
    label,
  );
}
