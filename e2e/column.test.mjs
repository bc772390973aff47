// Column mode in the real window: a rectangle made by Alt and a pointer drag
// over a tab and past line ends, typing into it, its Copy read back from the
// system clipboard, column paste at a caret and Delete over a block.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { makeProfile, startEditor, waitFor } from "./harness.mjs";
import * as page from "./page.mjs";

const { keys, pageReady } = page;
let editor;
let home;

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const press = (...sequence) => page.press(editor, ...sequence);
const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const text = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");
const status = () => editor.execute(`return document.getElementById("cursor")?.textContent ?? "";`);
const xclip = (...args) =>
  spawnSync("xclip", ["-selection", "clipboard", ...args], {
    encoding: "utf8",
    env: { ...process.env, DISPLAY: editor.display },
    timeout: 5000,
    stdio: ["pipe", "pipe", "ignore"],
  });
const clipboard = () => xclip("-o").stdout;
const setClipboard = (value) =>
  spawnSync("xclip", ["-selection", "clipboard"], { input: value, env: { ...process.env, DISPLAY: editor.display }, timeout: 5000, stdio: ["pipe", "ignore", "ignore"] });

let files = 0;

async function newText(content, at = 0) {
  await page.openFiles(editor, home, { [`column-${++files}.txt`]: content });
  await waitFor(async () => (await text()) === content, "the file's text");
  await inPage("(frame, at) => frame.tabs.goTo(at)", at);
}

async function choose(title, ...labels) {
  await editor.execute(`document.querySelector('#menu-bar [data-menu="${title}"]').click();`);
  for (const label of labels) {
    await waitFor(
      () =>
        editor.execute(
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

/** Client coordinates inside the focused editor: the given fraction across the character at `pos`, or
 *  `beyond` character widths past the end of line `line`; vertically the middle of the line. */
const pointAt = (where) =>
  inPage(
    `(frame, where) => {
       const view = frame.EditorView.findFromDOM(document.querySelector("#surface .cm-editor"));
       const line = view.state.doc.line(where.line);
       const mid = (pos) => { const r = view.coordsAtPos(pos, 1) ?? view.coordsAtPos(pos, -1); return (r.top + r.bottom) / 2; };
       if (where.beyond !== undefined) {
         const end = view.coordsAtPos(line.to, -1) ?? view.coordsAtPos(line.to, 1);
         return [end.left + where.beyond * view.defaultCharacterWidth, mid(line.to)];
       }
       const pos = line.from + where.offset;
       const start = view.coordsAtPos(pos, 1).left;
       const stop = view.coordsAtPos(pos + 1, -1).left;
       return [start + (stop - start) * where.fraction, mid(pos)];
     }`,
    where,
  );

/** Holds Alt while the pointer presses at `from`, drags through the middle and releases at `to`. */
async function altDrag(from, to) {
  const move = ([x, y]) => ({ type: "pointerMove", duration: 40, origin: "viewport", x: Math.round(x), y: Math.round(y) });
  const middle = [(from[0] + to[0]) / 2, (from[1] + to[1]) / 2];
  const pause = { type: "pause", duration: 0 };
  await editor.webdriver("POST", "/actions", {
    actions: [
      { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: keys.alt }, pause, pause, pause, pause, pause, { type: "keyUp", value: keys.alt }] },
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [pause, move(from), { type: "pointerDown", button: 0 }, move(middle), move(to), { type: "pointerUp", button: 0 }, pause],
      },
    ],
  });
  await editor.webdriver("DELETE", "/actions");
}

before(async () => {
  home = makeProfile();
  editor = await startEditor({ home });
  await pageReady(editor);
});

after(async () => {
  await editor?.stop();
});

test("Alt and a drag over a tab and past a short line make a rectangle that typing fills", async () => {
  // Tab width 4: "ab" then a tab over columns 2 and 3, "c" at column 4.
  await newText("ab\tcdefgh\nxy\nlast line\n");
  // Halfway across the tab is column 3; four character widths past "xy" is column 6.
  const from = await pointAt({ line: 1, offset: 2, fraction: 0.5 });
  const to = await pointAt({ line: 2, beyond: 4 });
  await altDrag(from, to);
  await waitFor(async () => /Col 7\b/.test(await status()) && /3 columns × 2 rows/.test(await status()), "the rectangle in the status bar");
  assert.equal(await editor.execute(`return document.querySelectorAll("#surface .brightquill-column-cell").length;`), 2);
  await page.type(editor, "Z");
  await waitFor(async () => (await text()) === "ab ZZZefgh\nxy ZZZ\nlast line\n", "the typed block");

  // The block still selects the new cells: Copy writes its rows to the system clipboard.
  await choose("Edit", "Copy");
  await waitFor(() => clipboard() === "ZZZ\nZZZ", "the rectangle's rows on the clipboard");
});

test("column mode with Shift and the arrows makes a block that Delete removes, then Alt+C leaves the mode", async () => {
  await newText("abcdef\nabcdef\nab\n", 1);
  await press([keys.alt, "c"]);
  await waitFor(async () => (await message()) === "Column mode on.", "column mode");
  await press([keys.shift, keys.down], [keys.shift, keys.right], [keys.shift, keys.right], [keys.shift, keys.right]);
  await waitFor(async () => /3 columns × 2 rows/.test(await status()), "the keyboard rectangle");
  await press("\uE017");
  await waitFor(async () => (await text()) === "aef\naef\nab\n", "the deleted cells");
  await page.type(editor, "-");
  await waitFor(async () => (await text()) === "a-ef\na-ef\nab\n", "typing into the collapsed column of carets");
  await press([keys.alt, "c"]);
  await waitFor(async () => (await message()) === "Column mode off.", "column mode off");
});

test("pasting three lines at one caret in column mode puts them in a column, creating lines at the end", async () => {
  await newText("ab\ncd", 1);
  await press([keys.alt, "c"]);
  await waitFor(async () => (await message()) === "Column mode on.", "column mode");
  setClipboard("1\n2\n3");
  await press([keys.ctrl, "v"]);
  await waitFor(async () => (await text()) === "a1b\nc2d\n 3", "the column paste");
  await press([keys.alt, "c"]);
});
