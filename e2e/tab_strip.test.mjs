// The tab strip in the real window: it never widens the page, its keys, the
// recent-tab switcher, dragging a tab, the context menu, sorting and colours.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { sleep, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);

const x11 = (...args) => page.x11(editor, ...args);

/** Real key presses through the X server (xdotool key names). */
const keyX = (...names) => x11("xdotool", "key", "--delay", "30", ...names);

const strip = () =>
  editor.execute(`const tabs = document.getElementById("tabs");
    return {
      names: [...tabs.querySelectorAll(".tab .tab-label")].map((l) => l.firstChild.textContent),
      active: tabs.querySelector(".tab.active .tab-label")?.firstChild.textContent ?? null,
      labels: [...tabs.querySelectorAll(".tab .tab-label")].map((l) => l.getAttribute("aria-label")),
      appScroll: document.getElementById("app").scrollLeft,
      pageScroll: document.scrollingElement.scrollLeft,
      pageWidth: document.documentElement.scrollWidth,
      innerWidth: window.innerWidth,
      previousHidden: document.getElementById("tabs-previous").hidden,
      nextHidden: document.getElementById("tabs-next").hidden,
      previousDisabled: document.getElementById("tabs-previous").disabled,
      stripScroll: tabs.scrollLeft,
      menuVisible: !!document.querySelector(".menu-bar, #menu-bar") && document.getElementById("menu-bar").getBoundingClientRect().left >= 0,
    };`);

async function openNamed(names) {
  const files = {};
  for (const name of names) files[name] = `${name}\n`;
  await page.openFiles(editor, folder, files);
}

async function closeAll() {
  await inPage(`async (frame) => { for (const t of [...frame.tabs.tabQueries.tabs()]) await frame.tabs.closeActive(t); }`);
}

const pointer = (selector, steps) => page.pointer(editor, selector, steps, 30);

const { editor, folder } = useEditor({
  folder: "docs",
  windowManager: true,
  started: async () => {
    await editor.webdriver("POST", "/window/rect", { width: 1280, height: 800 });
    await sleep(300);
  },
});

test("twenty tabs at 1280 px never widen the page; the scroll buttons show and scroll the strip", async () => {
  await openNamed(Array.from({ length: 20 }, (_, i) => `a-rather-long-file-name-${String(i + 1).padStart(2, "0")}.txt`));
  await sleep(200);
  let state = await strip();
  assert.equal(state.names.length, 20);
  assert.equal(state.appScroll, 0);
  assert.equal(state.pageScroll, 0);
  assert.ok(state.pageWidth <= state.innerWidth, `page ${state.pageWidth} wider than the window ${state.innerWidth}`);
  assert.equal(state.previousHidden, false);
  assert.equal(state.nextHidden, false);
  // The last opened tab is active and scrolled into view: the strip is scrolled, the page is not.
  assert.ok(state.stripScroll > 0);
  assert.equal(state.previousDisabled, false);
  await page.click(editor, "#tabs-previous");
  const after = await strip();
  assert.ok(after.stripScroll < state.stripScroll);
  assert.equal(after.appScroll, 0);
  // The first tab activated by the keys scrolls the strip back to its start.
  await inPage(`async (frame) => frame.tabs.activate(frame.tabs.tabQueries.tabs()[0])`);
  state = await strip();
  assert.equal(state.stripScroll, 0);
  assert.equal(state.previousDisabled, true);
  await closeAll();
  state = await strip();
  assert.equal(state.previousHidden, true);
});

test("Ctrl+PageDown, Ctrl+Tab, Ctrl+PageUp and Ctrl+Shift+Tab step through the tabs and wrap", async () => {
  await openNamed(["one.txt", "two.txt", "three.txt"]);
  assert.equal((await strip()).active, "three.txt");
  keyX("ctrl+Next");
  await waitFor(async () => (await strip()).active === "one.txt", "wrap to the first");
  keyX("ctrl+Tab");
  await waitFor(async () => (await strip()).active === "two.txt", "the next tab");
  keyX("ctrl+Prior");
  await waitFor(async () => (await strip()).active === "one.txt", "the previous tab");
  keyX("ctrl+shift+Tab");
  await waitFor(async () => (await strip()).active === "three.txt", "wrap to the last");
  await closeAll();
});

test("Ctrl+F6 pressed and released at once switches to the previously used tab; held, it shows the list", async () => {
  await openNamed(["red.txt", "green.txt", "blue.txt"]);
  await inPage(`async (frame) => frame.tabs.activate(frame.tabs.tabQueries.tabs()[0])`);
  // Used order: red, blue, green.
  keyX("ctrl+F6");
  await waitFor(async () => (await strip()).active === "blue.txt", "the previously used tab");
  assert.equal(await editor.execute(`return document.querySelector(".tab-switcher") === null;`), true);
  // Held: the list shows in recent order with the second entry selected; a second F6 moves on.
  x11("xdotool", "keydown", "ctrl", "key", "F6", "key", "F6");
  try {
    // The list may show between the two presses: it is read once the second has moved it on.
    let list;
    await waitFor(async () => {
      list = await editor.execute(`const l = document.querySelector(".tab-switcher[role=listbox]");
        return l && { label: l.getAttribute("aria-label"),
          names: [...l.querySelectorAll("[role=option] .tab-switcher-name")].map((e) => e.textContent),
          selected: l.querySelector("[aria-selected=true] .tab-switcher-name")?.textContent };`);
      return list?.selected === "green.txt";
    }, "the switcher").catch(() => {});
    assert.deepEqual(list, { label: "Recently used tabs", names: ["blue.txt", "red.txt", "green.txt"], selected: "green.txt" });
  } finally {
    x11("xdotool", "keyup", "ctrl");
  }
  await waitFor(async () => (await strip()).active === "green.txt", "the chosen tab");
  assert.equal(await editor.execute(`return document.querySelector(".tab-switcher") === null;`), true);
  await closeAll();
});

test("a 4 px drag is a click; 6 px over the neighbour's right half moves the tab after it", async () => {
  await openNamed(["first.txt", "second.txt", "third.txt"]);
  const width = await editor.execute(`return document.querySelectorAll("#tabs .tab")[1].getBoundingClientRect().width;`);
  await pointer("#tabs .tab:nth-child(1) .tab-label", [[0, 0], "down", [4, 0], "up"]);
  let state = await strip();
  assert.deepEqual(state.names, ["first.txt", "second.txt", "third.txt"]);
  assert.equal(state.active, "first.txt");
  // From the middle of "first" to the right quarter of "second".
  const firstWidth = await editor.execute(`return document.querySelectorAll("#tabs .tab")[0].getBoundingClientRect().width;`);
  const offset = Math.round(firstWidth / 2 + width * 0.75);
  await pointer("#tabs .tab:nth-child(1) .tab-label", [[0, 0], "down", [6, 0], [offset, 0], "up"]);
  state = await strip();
  assert.deepEqual(state.names, ["second.txt", "first.txt", "third.txt"]);
  assert.equal(state.active, "first.txt");
  await closeAll();
});

/** Runs a menu row; with `wait: false` it only starts it, for a row whose command lasts while its dialog is open. */
const row = (menu, id, { wait = true } = {}) =>
  inPage(`async (frame, menu, id, wait) => {
    const command = frame.pageCommands().commands().find((c) => c.group === menu && c.id === id);
    if (!command) throw new Error("no row " + id);
    const running = frame.runCommand(() => command.action());
    if (wait) await running;
  }`, menu, id, wait);

test("the context menu offers the tab's actions; Move tab right and Copy full file path work from it", async () => {
  await openNamed(["left.txt", "right.txt"]);
  await editor.execute(`document.querySelector("#tabs .tab:nth-child(1) .tab-label")
    .dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 40, clientY: 60, detail: 1 }));`);
  const menu = await waitFor(
    () => editor.execute(`const m = document.querySelector(".tab-context-menu");
      return m && { label: m.getAttribute("aria-label"),
        rows: [...m.querySelectorAll(".menu-item")].map((b) => [b.querySelector(".menu-label")?.textContent ?? b.textContent, !b.disabled]) };`),
    "the context menu",
  );
  assert.equal(menu.label, "File tab actions");
  assert.deepEqual(menu.rows, [
    ["Save", false], ["Copy full file path", true], ["Open containing folder", true],
    ["Move tab left", false], ["Move tab right", true], ["Move to new window", true],
    ["Close tab", true], ["Close other tabs", true],
  ]);
  await editor.execute(`[...document.querySelectorAll(".tab-context-menu .menu-item")].find((b) => b.textContent.includes("Move tab right")).click();`);
  await waitFor(async () => (await strip()).names[0] === "right.txt", "the moved tab");
  await editor.execute(`document.querySelector("#tabs .tab:nth-child(2) .tab-label")
    .dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 120, clientY: 60, detail: 1 }));`);
  await waitFor(() => editor.execute(`return !!document.querySelector(".tab-context-menu");`), "the menu again");
  await editor.execute(`[...document.querySelectorAll(".tab-context-menu .menu-item")].find((b) => b.textContent.includes("Copy full file path")).click();`);
  await waitFor(() => x11("xclip", "-selection", "clipboard", "-o") === join(folder, "left.txt"), "the path on the clipboard");
  await closeAll();
});

test("sorting by extension and the colour rules: *.MD colours Notes.md, a slash is refused", async () => {
  await openNamed(["a.txt", "b.c", "Makefile", "Notes.md"]);
  await row("Window", "Sort tabs by extension");
  assert.deepEqual((await strip()).names, ["Makefile", "b.c", "Notes.md", "a.txt"]);
  await row("Settings", "File tab colors…", { wait: false });
  const dialog = () => editor.execute(`const d = document.querySelector("dialog.tab-colors-dialog[open]");
    return d && { title: d.querySelector("h2").textContent, focus: document.activeElement.id,
      status: d.querySelector(".dialog-status").textContent, rules: d.querySelectorAll(".tab-color-rule").length };`);
  await waitFor(dialog, "the colours dialog");
  assert.deepEqual(await dialog(), { title: "File tab colors", focus: "tab-colors-enabled", status: "", rules: 0 });
  await editor.execute(`[...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Add rule").click();`);
  // The new rule's patterns box has the focus; a slash is refused.
  await page.type(editor, "src/*.c");
  await editor.execute(`[...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Apply").click();`);
  assert.equal((await dialog()).status, "Enter file names or wildcard patterns separated by semicolons.");
  await editor.execute(`const i = document.querySelector("dialog[open] .tab-color-patterns"); i.value = "*.MD"; i.dispatchEvent(new Event("input"));`);
  await editor.execute(`[...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Apply").click();`);
  await waitFor(async () => !(await dialog()), "the dialog to close");
  const colored = await editor.execute(`return [...document.querySelectorAll("#tabs .tab")].map((t) => t.style.getPropertyValue("--tab-color"));`);
  assert.deepEqual(colored, ["", "", "#397fa3", ""]);
  assert.deepEqual(JSON.parse(await editor.execute(`return localStorage.getItem("brightquill-tab-colors");`)), {
    enabled: true, rules: [{ patterns: "*.MD", color: "#397fa3" }],
  });
  await closeAll();
});

test("the multi-row layout wraps the tabs without scroll buttons; the list layout's ▾ opens Open documents; tabs move to the bottom", async () => {
  await openNamed(Array.from({ length: 20 }, (_, i) => `wrapped-file-name-${String(i + 1).padStart(2, "0")}.txt`));
  await row("View", "Multiple rows");
  let state = await strip();
  const rows = await editor.execute(`return new Set([...document.querySelectorAll("#tabs .tab")].map((t) => Math.round(t.getBoundingClientRect().top))).size;`);
  assert.ok(rows > 1, "the tabs wrap");
  assert.equal(state.previousHidden, true);
  assert.ok(state.pageWidth <= state.innerWidth);
  assert.equal(await editor.execute(`return document.getElementById("tabs").classList.contains("multi-row");`), true);

  await row("View", "Single row with open-file list");
  assert.equal(await editor.execute(`return document.getElementById("tabs-list").hidden;`), false);
  await page.click(editor, "#tabs-list");
  const picker = await waitFor(
    () => editor.execute(`const d = document.querySelector("dialog[open]"); return d && d.textContent.includes("Open documents") ? d.textContent : null;`),
    "the picker",
  );
  assert.match(picker, /wrapped-file-name-01\.txt/);
  await page.press(editor, page.keys.escape);

  await row("View", "Tabs at bottom");
  const placed = await editor.execute(`return [document.getElementById("app").classList.contains("tabs-at-bottom"),
    document.getElementById("tab-strip").getBoundingClientRect().top > document.getElementById("surface").getBoundingClientRect().top];`);
  assert.deepEqual(placed, [true, true]);
  await row("View", "Tabs at bottom");
  await row("View", "Single row with scroll buttons");
  state = await strip();
  assert.equal(state.previousHidden, false);
  await closeAll();
});

test("hovering a tab shows its tooltip after a moment with the path, size and times; leaving hides it", async () => {
  await openNamed(["hover.txt"]);
  await pointer("#tabs .tab:nth-child(1) .tab-label", [[0, 0]]);
  // A strip drawn again under the resting pointer (the open's follow-up work on
  // a loaded machine) takes a new hover: the pointer moves a pixel now and then.
  let nudge = 0;
  const tip = await waitFor(async () => {
    const shown = await editor.execute(`const t = document.getElementById("file-tab-tooltip");
      return t && !t.hidden && t.textContent.includes("Modified") ? [...t.children].map((c) => c.textContent) : null;`);
    if (!shown && ++nudge % 40 === 0) await pointer("#tabs .tab:nth-child(1) .tab-label", [[(nudge / 40) % 2, 0]]);
    return shown;
  }, "the tooltip");
  assert.equal(tip[0], join(folder, "hover.txt"));
  assert.equal(tip[1], "10 bytes");
  assert.ok(tip.some((line) => line.startsWith("Created ")) || tip.length === 3);
  // Times arrive in seconds since 1970: the file was written this year.
  assert.ok(tip.some((line) => line.startsWith("Modified ") && line.includes(String(new Date().getFullYear()))), tip.join(" | "));
  await pointer("#surface", [[0, 0]]);
  await waitFor(() => editor.execute(`return document.getElementById("file-tab-tooltip").hidden;`), "the tooltip to hide");
  await closeAll();
});
