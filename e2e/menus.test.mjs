// Menus, keys and the command palette in the real window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, rmSync, writeFileSync, appendFileSync } from "node:fs";
import { join } from "node:path";
import { startEditor, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { click, find, keys, pageReady, pointMenu, pointerClick, press, type } from "./page.mjs";

const focusedText = (e) =>
  e.execute(`const a = document.activeElement;
    return a ? (a.querySelector(".menu-label")?.textContent ?? a.textContent) : null;`);

const message = (e) => e.execute("return document.getElementById('message').textContent;");
const title = (e) => e.execute("return document.title;");

const { editor, scratch, answers } = useEditor({ answers: true, scratch: "bq-menus-" });

test("the menu bar shows the titles that have rows and the toolbar its buttons", async () => {
  const bar = await editor.execute(`return {
    titles: [...document.querySelectorAll("#menu-bar .menu-title:not([hidden])")].map((b) => b.textContent),
    label: document.getElementById("menu-bar").getAttribute("aria-label"),
    save: document.querySelector('#icon-toolbar [data-command="Save"]').title,
    newDisabled: document.querySelector('#icon-toolbar [data-command="New"]').disabled,
    findBox: !!document.querySelector("#icon-toolbar #toolbar-find"),
  };`);
  assert.deepEqual(bar, {
    titles: ["File", "Edit", "Search", "Project", "View", "Format", "Column", "Macro", "Advanced", "Window", "Settings", "Help"],
    label: "Application menu",
    save: "Save (Ctrl+S)",
    newDisabled: false,
    findBox: true,
  });
});

test("Alt+F opens the File menu and arrow keys move through it", async () => {
  await press(editor, [keys.alt, "f"]);
  const opened = await editor.execute(`const t = document.querySelector('#menu-bar [data-menu="File"]');
    return [t.getAttribute("aria-expanded"), document.activeElement === t,
      [...document.querySelectorAll(".menu-bar-popup .menu-item .menu-label")].slice(0, 2).map((l) => l.textContent)];`);
  assert.deepEqual(opened, ["true", true, ["New", "Open…"]]);
  await press(editor, keys.down);
  assert.equal(await focusedText(editor), "New");
  await press(editor, keys.down);
  assert.equal(await focusedText(editor), "Open…");
  // Up from the first enabled item wraps to the last: Exit.
  await press(editor, keys.up, keys.up);
  assert.equal(await focusedText(editor), "Exit");
  // Right moves to the next title with its menu open; Escape closes it and focuses the title.
  await press(editor, keys.right);
  assert.equal(await editor.execute(`return document.querySelector('#menu-bar [aria-expanded="true"]')?.textContent;`), "Edit");
  await press(editor, keys.escape);
  assert.deepEqual(
    await editor.execute(`return [document.querySelector('#menu-bar [aria-expanded="true"]'), document.activeElement.textContent];`),
    [null, "Edit"],
  );
});

test("a press on a disabled menu row keeps the focus in the menu, so Escape still closes it", async () => {
  const open = () => editor.execute(`return document.querySelector('#menu-bar [aria-expanded="true"]')?.textContent ?? null;`);
  const disabledRow = (label) =>
    editor.execute(
      `return [...document.querySelectorAll(".menu-bar-popup .menu-item")].find((b) => b.querySelector(".menu-label")?.textContent === arguments[0] && b.disabled) ?? null;`,
      label,
    );
  // No document is open: Undo is disabled in the Edit menu, and so is adding the active file to the favorites.
  await pointMenu(editor, "Edit");
  await pointerClick(editor, await waitFor(() => disabledRow("Undo"), "the disabled Undo row"));
  assert.equal(await editor.execute("return document.activeElement.closest('#menu-bar') !== null;"), true);
  await press(editor, keys.escape);
  assert.deepEqual([await open(), await focusedText(editor)], [null, "Edit"]);

  // Inside a submenu Escape goes back one level, then closes the menu.
  await pointMenu(editor, "File", "Favorite files");
  await pointerClick(editor, await waitFor(() => disabledRow("Add active file to favorites"), "the disabled favorites row"));
  await press(editor, keys.escape);
  assert.deepEqual([await open(), await focusedText(editor)], ["File", "Favorite files"]);
  await press(editor, keys.escape);
  assert.deepEqual([await open(), await focusedText(editor)], [null, "File"]);
});

test("Ctrl+S runs Save through the registry", async () => {
  const file = join(scratch, "notes.txt");
  writeFileSync(file, "first line\n");
  appendFileSync(answers, `${file}\n`);
  await press(editor, [keys.ctrl, "o"]);
  await waitFor(async () => (await title(editor)) === "notes.txt — Brightquill", "the file to open");
  await waitFor(() => editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), "the editor focus");
  await press(editor, [keys.ctrl, keys.end]);
  await type(editor, "second");
  await waitFor(async () => (await title(editor)) === "• notes.txt — Brightquill", "the modified mark");
  await press(editor, [keys.ctrl, "s"]);
  await waitFor(() => readFileSync(file, "utf8") === "first line\nsecond", "the saved file");
  await waitFor(async () => (await message(editor)) === "Saved notes.txt", "the saved message");
  await waitFor(async () => (await title(editor)) === "notes.txt — Brightquill", "the clean title");
  // Undo and Redo run through the registry on the editor view too.
  await press(editor, [keys.ctrl, "z"]);
  await waitFor(async () => (await title(editor)) === "• notes.txt — Brightquill", "the undone edit");
  await press(editor, [keys.ctrl, "y"]);
  await waitFor(async () => (await title(editor)) === "notes.txt — Brightquill", "the redone edit");
});

test("with a document open, a submenu replaces the list and Left goes back to its entry", async () => {
  await press(editor, [keys.alt, "m"]);
  await press(editor, keys.down);
  assert.equal(await focusedText(editor), "Text encoding");
  await press(editor, keys.right);
  assert.equal(await focusedText(editor), "Save as");
  const header = await editor.execute(`return document.querySelector(".menu-bar-popup .menu-back").textContent;`);
  assert.equal(header, "‹ Text encoding");
  await press(editor, keys.left);
  assert.equal(await focusedText(editor), "Text encoding");
  // The first Escape of the top level focuses the title; the next one returns to the editor.
  await press(editor, keys.escape);
  assert.equal(await editor.execute(`return document.activeElement.classList.contains("menu-title");`), true);
  await press(editor, keys.escape);
  assert.equal(await editor.execute(`return document.activeElement.closest(".cm-content") !== null;`), true);
  // So does a character typed on a closed menu's title.
  await press(editor, [keys.alt, "e"], keys.escape);
  assert.equal(await editor.execute(`return document.activeElement.classList.contains("menu-title");`), true);
  await press(editor, "q");
  assert.equal(await editor.execute(`return document.activeElement.closest(".cm-content") !== null;`), true);
  await press(editor, [keys.ctrl, "z"]);
});

test("the palette finds a command by a typed fragment and runs it", async () => {
  await press(editor, [keys.ctrl, keys.shift, "p"]);
  await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the palette");
  const dialog = await editor.execute(`const d = document.querySelector("dialog.list-picker");
    return [d.querySelector("h2").textContent, d.querySelector(".picker-hint").textContent, document.activeElement.placeholder];`);
  assert.deepEqual(dialog, [
    "Command palette",
    "Type a command or file path. Use Tab to complete, * to match file names, \\ for recent files, or : to go to a line.",
    "Type to filter",
  ]);
  await type(editor, "all clo");
  const shown = await editor.execute(`return [...document.querySelectorAll(".picker-option")].map((o) =>
    [o.querySelector(".picker-label").textContent, o.querySelector(".picker-detail")?.textContent, o.getAttribute("aria-selected")]);`);
  assert.deepEqual(shown, [["Close All", "File", "true"]]);
  await press(editor, keys.enter);
  await waitFor(async () => (await title(editor)) === "Brightquill", "the tabs to close");
  assert.equal(await editor.execute("return document.querySelectorAll('dialog').length;"), 0);
  // The chosen command is the palette's recent history now.
  assert.equal(await editor.execute(`return localStorage.getItem("brightquill-command-history");`), JSON.stringify(["File/Close All"]));
});

test("the palette opens a file by its path", async () => {
  writeFileSync(join(scratch, "alpha.log"), "alpha\n");
  writeFileSync(join(scratch, "beta.log"), "beta\n");
  await press(editor, [keys.ctrl, keys.shift, "p"]);
  await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the palette");
  await type(editor, `${scratch}/*.log`);
  const rows = () => editor.execute(`return [...document.querySelectorAll(".picker-option .picker-label")].map((l) => l.textContent);`);
  await waitFor(async () => (await rows()).length === 3, "the folder listing");
  assert.deepEqual((await rows()).sort(), ["Open all 2 matching files", "alpha.log", "beta.log"].sort());
  await press(editor, keys.down, keys.down);
  const chosen = await editor.execute(`return document.querySelector('.picker-option[aria-selected="true"] .picker-label').textContent;`);
  await press(editor, keys.enter);
  await waitFor(async () => (await title(editor)) === `${chosen} — Brightquill`, "the file to open");
});

test("the palette goes to a line and column of the active editor", async () => {
  const file = join(scratch, "lines.txt");
  writeFileSync(file, "one\ntwo\nthree\n");
  await press(editor, [keys.ctrl, keys.shift, "p"]);
  await type(editor, file);
  const open = () => editor.execute(`return [...document.querySelectorAll(".picker-option .picker-label")].map((l) => l.textContent);`);
  await waitFor(async () => (await open()).includes("lines.txt"), "the file entry");
  await press(editor, keys.enter);
  await waitFor(async () => (await title(editor)) === "lines.txt — Brightquill", "the file to open");
  await press(editor, [keys.ctrl, keys.shift, "p"]);
  await type(editor, ":0");
  assert.deepEqual(await open(), []);
  await press(editor, "\uE003", "3", ":", "4");
  assert.deepEqual(await open(), ["Go to line"]);
  await press(editor, keys.enter);
  await waitFor(async () => (await editor.execute("return document.getElementById('cursor').textContent;")).startsWith("Ln 3, Col 4"), "the caret on line 3");
});

test("an accelerator letter chooses its File menu entry", async () => {
  await press(editor, [keys.alt, "f"], "n");
  await waitFor(async () => (await title(editor)) === "Untitled 1 — Brightquill", "the new document");
  assert.equal(await editor.execute(`return document.querySelector('#menu-bar [aria-expanded="true"]');`), null);
  // The focus went back to the editor before the command ran.
  assert.equal(await editor.execute("return document.activeElement?.closest('.cm-content') !== null;"), true);
});

test("a rebound key survives a restart", async () => {
  const first = await startEditor();
  let second;
  try {
    await pageReady(first);
    await press(first, [keys.alt, "h"], keys.down, keys.enter);
    await waitFor(() => first.execute("return document.querySelector('dialog.shortcut-editor')?.open === true;"), "the shortcut editor");
    await type(first, "new");
    await click(first, 'button[aria-label="Add shortcut for New"]');
    assert.equal(await first.execute("return document.querySelector('.shortcut-status').textContent;"), "Press a shortcut for New. Esc cancels.");
    await press(first, "q");
    assert.equal(
      await first.execute("return document.querySelector('.shortcut-status').textContent;"),
      "Use a modifier with a key, a function key, or Insert. The window manager reserves Alt+F4.",
    );
    await press(first, [keys.ctrl, "s"]);
    assert.equal(await first.execute("return document.querySelector('.shortcut-status').textContent;"), "Ctrl+S is assigned to Save. Remove that mapping first.");
    await press(first, [keys.ctrl, keys.alt, "n"]);
    assert.equal(await first.execute("return document.querySelector('.shortcut-status').textContent;"), "Assigned Ctrl+Alt+N.");
    assert.deepEqual(
      await first.execute(`return [...document.querySelectorAll('.shortcut-row[data-command="New"] .shortcut-key')].map((b) => b.textContent);`),
      ["Ctrl+N ×", "Ctrl+Alt+N ×"],
    );
    await click(first, "dialog.shortcut-editor .dialog-buttons button:last-child");
    // End through the window's own close, so the web view writes its storage.
    const pid = first.editorPid();
    const close = await find(first, ".window-caption .window-close");
    // The window may go away before WebDriver answers the click.
    await first.webdriver("POST", `/element/${close}/click`, {}).catch(() => {});
    await waitFor(() => {
      try {
        process.kill(pid, 0);
        return false;
      } catch {
        return true;
      }
    }, "the editor to end");
    await first.stop({ keepProfile: true });

    second = await startEditor({ home: first.home });
    await pageReady(second);
    assert.equal(
      await second.execute(`return localStorage.getItem("brightquill-shortcuts-v1");`),
      JSON.stringify({ New: ["Ctrl+N", "Ctrl+Alt+N"] }),
    );
    await press(second, [keys.ctrl, keys.alt, "n"]);
    await waitFor(async () => (await title(second)) === "Untitled 1 — Brightquill", "the new document");
  } finally {
    await second?.stop();
    await first.stop().catch(() => {});
    rmSync(first.home, { recursive: true, force: true });
  }
});

test("every menu row lies above the editor's panels and gutters, so the pointer reaches it", async () => {
  const file = join(scratch, "layers.txt");
  writeFileSync(file, Array.from({ length: 60 }, (_, i) => `line ${i + 1}`).join("\n"));
  appendFileSync(answers, `${file}\n`);
  await press(editor, [keys.ctrl, "o"]);
  await waitFor(async () => (await title(editor)) === "layers.txt — Brightquill", "the file to open");
  // The Find panel and the breadcrumbs stand at the top of the editor, under the open menus.
  await press(editor, [keys.alt, "\uE033"]);
  await waitFor(() => editor.execute(`return !!document.querySelector("#surface .cm-search");`), "the Find panel");
  const titles = await editor.execute(`return [...document.querySelectorAll("#menu-bar .menu-title:not([hidden])")].map((b) => b.textContent);`);
  const covered = [];
  for (const menu of titles) {
    await editor.execute(`document.querySelector('#menu-bar [data-menu="' + arguments[0] + '"]').click();`, menu);
    await waitFor(() => editor.execute(`return document.querySelector(".menu-bar-popup")?.getAttribute("aria-label") === arguments[0];`, menu), `the ${menu} menu`);
    covered.push(
      ...(await editor.execute(`
        const popup = document.querySelector(".menu-bar-popup").getBoundingClientRect();
        return [...document.querySelectorAll(".menu-bar-popup .menu-item")].flatMap((item) => {
          const r = item.getBoundingClientRect();
          const x = r.left + r.width / 2, y = r.top + r.height / 2;
          if (y < popup.top || y > popup.bottom) return [];
          const hit = document.elementFromPoint(x, y);
          // A disabled row lets the press through to its list, which lies above the editor too.
          const owner = item.disabled ? item.closest(".menu-bar-popup") : item;
          return owner.contains(hit) ? [] : [arguments[0] + " › " + item.querySelector(".menu-label").textContent + " under " + (hit?.className || hit?.tagName)];
        });`, menu)),
    );
  }
  await press(editor, keys.escape, keys.escape);
  assert.deepEqual(covered, []);
});

test("the shortcut editor lists each group's commands case-insensitively under the C locale the editor runs in", async () => {
  await press(editor, [keys.alt, "h"], keys.down, keys.enter);
  await waitFor(() => editor.execute("return document.querySelector('dialog.shortcut-editor')?.open === true;"), "the shortcut editor");
  const rows = await editor.execute(`return [...document.querySelectorAll(".shortcut-row .shortcut-name")].map((n) => n.textContent);`);
  await click(editor, "dialog.shortcut-editor .dialog-buttons button:last-child");
  assert.equal(editor.env.LANG, "C.UTF-8");
  const groups = [];
  const labels = new Map();
  for (const row of rows) {
    const [group, label] = row.split(" · ");
    if (groups.at(-1) !== group) groups.push(group);
    labels.set(group, [...(labels.get(group) ?? []), label.replace(/^[\s\u00a0✓●]+/, "")]);
  }
  // Each group once, in the registry's order.
  const registryOrder = ["File", "Edit", "Search", "View", "Advanced", "Project", "Window", "Column", "Format", "Macro", "Settings", "Help", "Menu access"];
  assert.deepEqual(groups, registryOrder.filter((g) => groups.includes(g)));
  const order = new Intl.Collator("en-US", { sensitivity: "base", numeric: true });
  for (const [group, list] of labels) assert.deepEqual(list, [...list].sort(order.compare), group);
});
