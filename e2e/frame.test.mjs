// The editor page's frame in the real window: title bar, start panel, status
// line, shared dialogs and settings that outlive a restart.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor, sleep } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { click, elementKey, find, keys, pageReady, press, withFrame } from "./page.mjs";

export const screenshotPath = join(tmpdir(), "brightquill-frame.png");

/** Clicks the title bar's close button and waits for the program to end. */
async function closeThroughTitleBar(e) {
  const pid = e.editorPid();
  assert.ok(pid);
  const button = await find(e, ".window-caption .window-close");
  // The window may go away before WebDriver answers the click.
  await e.webdriver("POST", `/element/${button}/click`, {}).catch(() => {});
  await waitFor(() => {
    try {
      process.kill(pid, 0);
      return false;
    } catch {
      return true;
    }
  }, "the editor to end", 10000);
}

const focused = (e) =>
  e.execute(`const a = document.activeElement;
    return a ? (a.id || a.textContent || a.tagName) : null;`);

/** Opens a dialog through the frame and leaves its answer in window.__bqAnswer. */
async function openDialog(e, call) {
  await e.execute("window.__bqAnswer = undefined; window.__bqAnswered = false;");
  await withFrame(
    e,
    `async (frame) => {
      (${call})(frame).then((answer) => { window.__bqAnswer = answer; window.__bqAnswered = true; });
      await new Promise((r) => setTimeout(r, 0));
    }`,
  );
}

const answer = (e) =>
  waitFor(async () => {
    const [answered, value] = await e.execute("return [window.__bqAnswered, window.__bqAnswer];");
    return answered ? { value } : null;
  }, "the dialog's answer");

const { editor, scratch, answers } = useEditor({ answers: true, scratch: "bq-frame-" });

test("the frame shows the title bar, the start panel and an empty status bar", async () => {
  const frame = await editor.execute(`
    const app = document.getElementById("app");
    const caption = app.firstElementChild;
    return {
      customCaption: app.classList.contains("custom-caption"),
      captionClass: caption.className,
      captionLabel: caption.getAttribute("aria-label"),
      captionTitle: caption.querySelector(".window-title").textContent,
      moved: ["coding-mode", "plain-text", "theme"].map((id) => caption.contains(document.getElementById(id))),
      captionButtons: [...caption.querySelectorAll(".window-button")].map((b) => b.getAttribute("aria-label")),
      welcome: [...document.querySelectorAll("#surface .welcome button")].map((b) => b.textContent),
      cursor: document.getElementById("cursor").textContent,
      messageRole: document.getElementById("message").getAttribute("role"),
      findDisabled: document.getElementById("toolbar-find").disabled,
      splitDisabled: document.getElementById("split").disabled,
      title: document.title,
      inert: app.inert,
    };`);
  assert.deepEqual(frame, {
    customCaption: true,
    captionClass: "window-caption",
    captionLabel: "Window title bar",
    captionTitle: "Brightquill",
    moved: [true, true, true],
    captionButtons: ["Minimize", "Maximize", "Close"],
    welcome: ["New document", "Open files", "Open folder"],
    cursor: "",
    messageRole: "status",
    findDisabled: true,
    splitDisabled: true,
    title: "Brightquill",
    inert: false,
  });
  assert.equal(await editor.invoke("window.title"), "Brightquill");
  // Let the web view paint the finished frame before taking its picture.
  await editor.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
  await sleep(500);
  await editor.screenshot(screenshotPath);
});

test("a confirm answered with Enter right away answers No", async () => {
  await openDialog(editor, `(frame) => frame.confirmDialog("Discard the edits to notes.txt?", "Discard edits")`);
  await press(editor, keys.enter);
  assert.deepEqual(await answer(editor), { value: false });
  assert.equal(await editor.execute("return document.querySelectorAll('dialog').length;"), 0);

  await openDialog(editor, `(frame) => frame.confirmDialog("Discard the edits to notes.txt?", "Discard edits")`);
  const dialog = await editor.execute(`
    const d = document.querySelector("dialog");
    return {
      role: d.getAttribute("role"),
      title: document.getElementById(d.getAttribute("aria-labelledby")).textContent,
      text: document.getElementById(d.getAttribute("aria-describedby")).textContent,
      buttons: [...d.querySelectorAll("button")].map((b) => b.textContent),
      focused: document.activeElement.textContent,
    };`);
  assert.deepEqual(dialog, {
    role: "alertdialog",
    title: "Discard edits",
    text: "Discard the edits to notes.txt?",
    buttons: ["Yes", "No"],
    focused: "No",
  });
  await press(editor, [keys.shift, keys.tab], keys.enter);
  assert.deepEqual(await answer(editor), { value: true });
});

test("Tab and Shift+Tab wrap around inside a dialog", async () => {
  await openDialog(editor, `(frame) => frame.promptDialog({ title: "Rename", label: "New name", initial: "notes.txt", accept: "Rename" })`);
  const start = await editor.execute(`
    const a = document.activeElement;
    return [a.tagName, a.value, a.selectionStart, a.selectionEnd];`);
  assert.deepEqual(start, ["INPUT", "notes.txt", 0, 9]);
  const seen = [];
  for (const step of [keys.tab, keys.tab, keys.tab, [keys.shift, keys.tab], [keys.shift, keys.tab]]) {
    await press(editor, step);
    seen.push(await focused(editor));
  }
  assert.deepEqual(seen.map((s) => (s && s.startsWith("prompt-") ? "input" : s)), [
    "Cancel",
    "Rename",
    "input",
    "Rename",
    "Cancel",
  ]);
  await press(editor, keys.enter);
  // Cancel answers nothing (undefined comes back through WebDriver as null).
  assert.deepEqual(await answer(editor), { value: null });
});

test("Escape brings the focus back into the dialog, closes it and returns the focus", async () => {
  await editor.execute("document.getElementById('start-new').focus();");
  await openDialog(editor, `(frame) => frame.confirmDialog("Replace all 12 matches?")`);
  await editor.execute(`
    const d = document.querySelector("dialog");
    window.__bqCancel = null;
    d.addEventListener("cancel", () => { window.__bqCancel = d.contains(document.activeElement) && document.activeElement.textContent; });
    document.activeElement.blur();`);
  assert.equal(await editor.execute("return document.querySelector('dialog').contains(document.activeElement);"), false);
  await press(editor, keys.escape);
  assert.deepEqual(await answer(editor), { value: false });
  assert.equal(await editor.execute("return window.__bqCancel;"), "No");
  assert.equal(await editor.execute("return document.querySelectorAll('dialog').length;"), 0);
  assert.equal(await focused(editor), "start-new");
});

test("a popup menu moves over enabled items, closes with Escape and runs its choice", async () => {
  const open = () =>
    withFrame(
      editor,
      `async (frame) => {
        const anchor = document.getElementById("theme");
        anchor.focus();
        frame.showPopupMenu(null, anchor, [
          { label: "● Dark", action: () => {} },
          { label: "\u00a0Light", action: () => {}, enabled: () => false },
          null,
          { label: "\u00a0Soft Light", action: () => Promise.reject("Could not apply the theme.") },
        ], { label: "Theme menu", placement: "below" });
      }`,
    );
  await open();
  const menu = await editor.execute(`
    const m = document.querySelector(".menu-popup");
    const anchor = document.getElementById("theme").getBoundingClientRect();
    const box = m.getBoundingClientRect();
    return { role: m.getAttribute("role"), label: m.getAttribute("aria-label"), open: m.matches(":popover-open"),
      checks: m.classList.contains("has-checks"), focused: document.activeElement.textContent,
      below: box.top >= anchor.bottom - 1, rightAligned: Math.abs(box.right - anchor.right) < 1 || box.right <= innerWidth };`);
  assert.deepEqual(menu, {
    role: "menu",
    label: "Theme menu",
    open: true,
    checks: true,
    focused: "●Dark",
    below: true,
    rightAligned: true,
  });
  await press(editor, "\uE015");
  assert.equal(await focused(editor), "Soft Light");
  await press(editor, "\uE015");
  assert.equal(await focused(editor), "●Dark");
  await press(editor, keys.escape);
  assert.equal(await editor.execute("return document.querySelector('.menu-popup');"), null);
  assert.equal(await focused(editor), "theme");

  await open();
  await press(editor, "\uE013", keys.enter);
  await waitFor(
    () => editor.execute("return document.getElementById('message').textContent === 'Could not apply the theme.';"),
    "the failure in the message line",
  );
  assert.equal(await editor.execute("return document.querySelector('.menu-popup');"), null);
});

test("a failing command shows its sentence in the message line", async () => {
  const missing = join(scratch, "no such file.txt");
  let sentence;
  try {
    await editor.invoke("open_file", { path: missing });
  } catch (error) {
    sentence = error.message;
  }
  assert.ok(sentence, "opening a missing file fails");
  // Start from an empty line: an earlier message clears on a key press after its grace time.
  await sleep(300);
  await press(editor, "a");
  assert.equal(await editor.execute("return document.getElementById('message').textContent;"), "");
  writeFileSync(answers, `${missing}\n`);
  await click(editor, "#start-open");
  const shown = await waitFor(async () => {
    const [text, title] = await editor.execute(
      "const m = document.getElementById('message'); return [m.textContent, m.title];",
    );
    return text ? { text, title } : null;
  }, "the message");
  assert.deepEqual(shown, { text: sentence, title: sentence });
  // The next key press after the grace time clears it.
  await sleep(300);
  await press(editor, "a");
  assert.equal(await editor.execute("return document.getElementById('message').textContent;"), "");
});

test("the title bar's close button closes the window", async () => {
  await closeThroughTitleBar(editor);
});

test("a setting written before a restart reads back with the same profile", async () => {
  const first = await startEditor();
  let second;
  try {
    await pageReady(first);
    assert.equal(await first.execute("return document.getElementById('app').classList.contains('hide-status-bar');"), false);
    await withFrame(first, `async (frame) => frame.settings().setFlag("show-status-bar", false)`);
    // End through the window's own close, so the web view writes its storage.
    await closeThroughTitleBar(first);
    await first.stop({ keepProfile: true });

    second = await startEditor({ home: first.home });
    await pageReady(second);
    const read = await second.execute(`
      return [localStorage.getItem("brightquill-show-status-bar"),
              document.getElementById("app").classList.contains("hide-status-bar"),
              getComputedStyle(document.querySelector("#app > footer")).display];`);
    assert.deepEqual(read, ["false", true, "none"]);
  } finally {
    await second?.stop();
    await first.stop().catch(() => {});
    rmSync(first.home, { recursive: true, force: true });
  }
});

test("the maximise button and a double press on the drag area toggle the maximised window", async () => {
  const managed = await startEditor({ windowManager: true });
  try {
    await pageReady(managed);
    const state = () =>
      Promise.all([
        managed.invoke("window.is_maximized"),
        managed.execute("return document.querySelector('.window-maximize').getAttribute('aria-label');"),
      ]);
    await click(managed, ".window-caption .window-maximize");
    await waitFor(async () => (await state())[1] === "Restore", "the Restore button");
    assert.deepEqual(await state(), [true, "Restore"]);

    const drag = await find(managed, ".window-drag");
    const press = [{ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }];
    const doublePress = () =>
      managed.webdriver("POST", "/actions", {
        actions: [
          {
            type: "pointer",
            id: "mouse",
            parameters: { pointerType: "mouse" },
            actions: [{ type: "pointerMove", origin: { [elementKey]: drag }, x: 0, y: 0 }, ...press, ...press],
          },
        ],
      });
    // A loaded machine can space the two presses beyond the double-click
    // time, and then they are two single presses: press again, a few times.
    for (let attempt = 1; ; attempt++) {
      await doublePress();
      try {
        await waitFor(async () => (await state())[1] === "Maximize", "the Maximize button", 5000);
        break;
      } catch (error) {
        if (attempt === 3) throw error;
      }
    }
    assert.deepEqual(await state(), [false, "Maximize"]);
  } finally {
    await managed.stop();
  }
});
