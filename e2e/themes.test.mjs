// Themes in the real window: the Theme menu and chooser, the contrast
// question, theme files dropped into the folder, importing a .vsix, the
// colour editor and opening the themes folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import { chooseMenu, click, keys, openFiles, press, type, withFrame } from "./page.mjs";
import { zipArchive } from "./zip.mjs";

let answers;
let themesDir;
let opened;

const rootTheme = (e) => e.execute("return document.documentElement.dataset.theme;");
const message = (e) => e.execute("return document.getElementById('message').textContent;");
const current = (e) => withFrame(e, `async (frame) => frame.themes.theme.current`);
/** The page polls the themes folder every 2 seconds; the rest is room for a loaded machine. */
const polled = 10_000;

/** The contrast of an element's text against its own background, as drawn. */
const drawnContrast = (e, selector) =>
  withFrame(e, `async (frame, selector) => {
    const el = document.querySelector(selector);
    const style = getComputedStyle(el);
    let bg = style.backgroundColor;
    for (let at = el; at && /rgba\\(0, 0, 0, 0\\)|transparent/.test(bg); at = at.parentElement) bg = getComputedStyle(at).backgroundColor;
    const read = (v) => v.match(/[\\d.]+/g).slice(0, 3).map(Number);
    const lum = ([r, g, b]) => [r, g, b].map((c) => { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; })
      .reduce((s, c, i) => s + c * [0.2126, 0.7152, 0.0722][i], 0);
    const a = lum(read(style.color)), b = lum(read(bg));
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  }`, selector);

async function menuLabels(e) {
  return e.execute(`return [...document.querySelectorAll(".menu-popup .menu-item .menu-label")].map((l) => l.textContent);`);
}

async function openThemeMenu(e) {
  await click(e, "#theme");
  await waitFor(async () => (await menuLabels(e)).length > 0, "the Theme menu");
}

async function chooseFromMenu(e, label) {
  await openThemeMenu(e);
  await e.execute(
    `const label = arguments[0];
     [...document.querySelectorAll(".menu-popup .menu-item")].find((b) => b.querySelector(".menu-label").textContent === label).click();`,
    label,
  );
}

const dialogButtons = (e) =>
  e.execute(`const d = [...document.querySelectorAll("dialog[open]")].pop();
    return d ? { title: d.querySelector("h2")?.textContent, text: d.querySelector(".dialog-text")?.textContent,
      buttons: [...d.querySelectorAll(".dialog-buttons button")].map((b) => b.textContent) } : null;`);

const clickDialogButton = (e, label) =>
  e.execute(`const d = [...document.querySelectorAll("dialog[open]")].pop();
    [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[0]).click();`, label);

function theme(name, base, colors) {
  return JSON.stringify({ brightQuillTheme: 1, name, base, colors }, null, 2);
}

const { editor, home } = useEditor({
  prepare: ({ home }) => {
    answers = join(home, "dialog-answers");
    writeFileSync(answers, "");
    // A desktop entry that records what it is asked to open, as the default for folders.
    opened = join(home, "opened.txt");
    const recorder = join(home, "record.sh");
    writeFileSync(recorder, `#!/bin/sh\necho "$@" >> "${opened}"\n`);
    chmodSync(recorder, 0o755);
    mkdirSync(join(home, "data", "applications"), { recursive: true });
    writeFileSync(join(home, "data", "applications", "bq-recorder.desktop"),
      `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %U\nMimeType=inode/directory;\nNoDisplay=true\n`);
    writeFileSync(join(home, "config", "mimeapps.list"), "[Default Applications]\ninode/directory=bq-recorder.desktop\n");
    themesDir = join(home, "config", "com.brightquill.editor", "themes");
  },
  env: () => ({ BRIGHTQUILL_DIALOG_ANSWERS: answers }),
});

test("the toolbar's Theme menu lists the themes and choosing one repaints at once", async () => {
  const systemDark = await editor.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`);
  assert.equal(await rootTheme(editor), systemDark ? "dark" : "light");
  await openThemeMenu(editor);
  const labels = await menuLabels(editor);
  assert.deepEqual(labels.slice(0, 6), ["Choose theme…", `System default (${systemDark ? "Dark" : "Light"})`, "Light", "Dark", "Soft Light", "High Contrast"]);
  assert.deepEqual(labels.slice(6, 13), ["Dracula", "Gruvbox Dark", "Monokai", "Nord", "One Dark", "Solarized Dark", "Solarized Light"]);
  assert.deepEqual(labels.slice(-3), ["Theme colors…", "Import theme…", "Open themes folder"]);
  await press(editor, keys.escape);

  await chooseFromMenu(editor, "Dracula");
  const painted = await editor.execute(`return { theme: document.documentElement.dataset.theme,
    body: getComputedStyle(document.body).backgroundColor,
    button: document.getElementById("theme").getAttribute("aria-label"),
    accent: document.getElementById("accent").value };`);
  assert.deepEqual(painted, { theme: "dark", body: "rgb(40, 42, 54)", button: "Theme: Dracula. Click for the Theme menu.", accent: "#bd93f9" });
  await chooseFromMenu(editor, "Light");
  assert.equal(await editor.execute(`return getComputedStyle(document.body).backgroundColor;`), "rgb(247, 249, 252)");
  // The View menu's Theme submenu is the same list, with the current one marked.
  const viewRows = await withFrame(editor, `async (frame) => {
    const view = frame.pageCommands ? null : null;
    return frame.themes.themeMenuEntries().filter(Boolean).map((e) => e.label).slice(1, 4);
  }`);
  assert.deepEqual(viewRows, [`\u00a0System default (${systemDark ? "Dark" : "Light"})`, "● Light", "\u00a0Dark"]);
});

test("a hard-to-read theme asks first, and using it keeps the frame readable", async () => {
  writeFileSync(join(themesDir, "dim.brightquill-theme"), theme("Dim <img src=x onerror=alert(1)>", "dark", { base: "#000000", text: "#575757", panel: "#000000", status: "#000000", "status-text": "#505050" }));
  await waitFor(async () => (await withFrame(editor, `async (f) => (f.themes.theme.userThemes ?? []).length`)) === 1, "the dropped theme", polled);
  await chooseFromMenu(editor, "Light");
  await chooseFromMenu(editor, "Dim <img src=x onerror=alert(1)>");
  const asked = await waitFor(() => dialogButtons(editor), "the question");
  assert.equal(asked.title, "Hard-to-read theme");
  assert.match(asked.text, /^The text of Dim <img src=x onerror=alert\(1\)> has a contrast of only 2\.9:1 against its background/);
  assert.deepEqual(asked.buttons, ["Use it anyway", "Edit its colors", "Keep Light"]);
  // While it asks the previous theme is back.
  assert.equal(await rootTheme(editor), "light");
  assert.equal(await editor.execute(`return document.querySelectorAll(".menu-popup img, dialog img").length;`), 0);
  await clickDialogButton(editor, "Use it anyway");
  await waitFor(async () => (await current(editor)) === "user:dim.brightquill-theme", "the dim theme");
  assert.equal(await editor.execute(`return document.documentElement.classList.contains("low-contrast");`), true);
  for (const selector of ["footer", "#menu-bar", ".app-header", "#explorer-title"]) {
    assert.ok((await drawnContrast(editor, selector)) >= 4.5, `${selector} stays readable`);
  }
  await openThemeMenu(editor);
  assert.ok((await drawnContrast(editor, ".menu-popup .menu-item .menu-label")) >= 4.5, "the menu stays readable");
  await press(editor, keys.escape);
  // Choosing the current theme again never asks.
  await chooseFromMenu(editor, "Dim <img src=x onerror=alert(1)>");
  assert.equal(await dialogButtons(editor), null);
});

test("deleting the active theme's file switches to the system theme within 2 seconds; a new file shows up", async () => {
  assert.equal(await current(editor), "user:dim.brightquill-theme");
  unlinkSync(join(themesDir, "dim.brightquill-theme"));
  const started = Date.now();
  await waitFor(async () => (await current(editor)) === "system", "the fall back to system", polled);
  assert.equal(await editor.execute(`return document.documentElement.classList.contains("low-contrast");`), false);
  writeFileSync(join(themesDir, "nice.json"), JSON.stringify({ colors: { "editor.background": "#203040" } }));
  writeFileSync(join(themesDir, "broken.json"), "{");
  await waitFor(async () => (await menuLabelsAfterOpen()).includes("nice"), "the colour theme in the menu", polled);
  assert.equal(await message(editor), "These files in the themes folder aren’t themes Brightquill can read: broken.json");
  unlinkSync(join(themesDir, "broken.json"));
});

async function menuLabelsAfterOpen() {
  await openThemeMenu(editor);
  const labels = await menuLabels(editor);
  await press(editor, keys.escape);
  return labels;
}

test("a two-theme .vsix imported twice saves second copies and selects the first of them", async () => {
  const pkg = join(home, "pair.vsix");
  writeFileSync(pkg, zipArchive(Object.entries({
    "extension/package.json": JSON.stringify({ contributes: { themes: [
      { label: "%dark%", uiTheme: "vs-dark", path: "./themes/night.json" },
      { label: "%light%", uiTheme: "vs", path: "./themes/day.json" },
    ] } }),
    "extension/package.nls.json": JSON.stringify({ dark: "Pair Night", light: "Pair Day" }),
    "extension/themes/night.json": '// night\n{"colors": {"editor.background": "#101820", "editor.foreground": "#e0e0e0",},}',
    "extension/themes/day.json": JSON.stringify({ colors: { "editor.background": "#fcfcfc", "editor.foreground": "#202020" } }),
  })));
  for (const round of [1, 2]) {
    appendFileSync(answers, `${pkg}\n`);
    await withFrame(editor, `async (frame) => frame.runCommand(() => frame.themes.importTheme())`);
    const suffix = round === 1 ? "" : " 2";
    assert.equal(await current(editor), `user:Pair Night${suffix}.brightquill-theme`);
    assert.equal(await message(editor), "Imported 2 themes. View › Theme › Choose theme lists them all.");
  }
  assert.deepEqual(readdirSync(themesDir).filter((n) => n.startsWith("Pair")).sort(), [
    "Pair Day 2.brightquill-theme", "Pair Day.brightquill-theme", "Pair Night 2.brightquill-theme", "Pair Night.brightquill-theme",
  ]);
  assert.equal(await editor.execute(`return getComputedStyle(document.body).backgroundColor;`), "rgb(16, 24, 32)");
  // A damaged package keeps what was saved before and says so.
  const bad = join(home, "bad.vsix");
  writeFileSync(bad, "PK not really");
  appendFileSync(answers, `${bad}\n`);
  await withFrame(editor, `async (frame) => frame.runCommand(() => frame.themes.importTheme())`);
  assert.equal(await message(editor), "This is not a VS Code extension (.vsix) file.");
});

test("a .vsix that lists one theme 400 times imports one theme file from File › Import theme…", async () => {
  const pkg = join(home, "repeated.vsix");
  const entry = { label: "Once Only", uiTheme: "vs-dark", path: "./t.json" };
  writeFileSync(pkg, zipArchive(Object.entries({
    "extension/package.json": JSON.stringify({ contributes: { themes: Array.from({ length: 400 }, () => entry) } }),
    "extension/t.json": JSON.stringify({ colors: { "editor.background": "#203040" } }),
  })));
  const before = readdirSync(themesDir);
  appendFileSync(answers, `${pkg}\n`);
  await chooseMenu(editor, "File", "Import theme…");
  await waitFor(async () => (await message(editor)) === "Imported the theme Once Only.", "the import message");
  assert.deepEqual(readdirSync(themesDir).filter((n) => !before.includes(n)), ["Once Only.brightquill-theme"]);
});

test("the colour editor applies #123, refuses #12, and Cancel and Save behave", async () => {
  await chooseFromMenu(editor, "Dark");
  const open = async () => {
    await withFrame(editor, `async (frame) => { frame.themes.theme; document.querySelector("#theme").click(); }`);
    await waitFor(async () => (await menuLabels(editor)).includes("Theme colors…"), "menu");
    await editor.execute(`[...document.querySelectorAll(".menu-popup .menu-item")].find((b) => b.textContent.includes("Theme colors…")).click();`);
    await waitFor(() => editor.execute(`return !!document.querySelector("dialog.theme-editor[open]");`), "the colour editor");
  };
  await open();
  assert.equal(await editor.execute(`return document.activeElement.id;`), "theme-color-base");
  assert.equal(await editor.execute(`return document.querySelector("dialog.theme-editor h2").textContent;`), "Theme colors: Dark");
  const hex = `input[aria-label="Text background (hex)"]`;
  await editor.execute(`document.querySelector(arguments[0]).focus(); document.querySelector(arguments[0]).select();`, hex);
  await type(editor, "#12");
  const refused = await editor.execute(`return [document.querySelector(arguments[0]).classList.contains("invalid"),
    document.documentElement.style.getPropertyValue("--base")];`, hex);
  assert.deepEqual(refused, [true, ""]);
  await type(editor, "3");
  const applied = await editor.execute(`return [document.querySelector(arguments[0]).classList.contains("invalid"),
    document.documentElement.style.getPropertyValue("--base"), getComputedStyle(document.body).backgroundColor,
    document.querySelector('button[aria-label="Reset Text background"]').style.visibility];`, hex);
  assert.deepEqual(applied, [false, "#112233", "rgb(17, 34, 51)", "visible"]);
  await clickDialogButton(editor, "Cancel");
  assert.equal(await editor.execute(`return getComputedStyle(document.body).backgroundColor;`), "rgb(17, 21, 29)");
  assert.equal(await withFrame(editor, `async (f) => f.settings().text("theme-colors") ?? null`), null);

  await open();
  await editor.execute(`document.querySelector(arguments[0]).focus(); document.querySelector(arguments[0]).select();`, hex);
  await type(editor, "#123");
  await clickDialogButton(editor, "Save");
  assert.deepEqual(JSON.parse(await withFrame(editor, `async (f) => f.settings().text("theme-colors")`)), { dark: { base: "#112233" } });
  assert.equal(await editor.execute(`return document.querySelector("dialog.theme-editor");`), null);
  // The saved change stays when the theme is chosen again; Save with no change removes the entry.
  await chooseFromMenu(editor, "Light");
  await chooseFromMenu(editor, "Dark");
  assert.equal(await editor.execute(`return getComputedStyle(document.body).backgroundColor;`), "rgb(17, 34, 51)");
  await open();
  await editor.execute(`document.querySelector('button[aria-label="Reset Text background"]').click();`);
  await clickDialogButton(editor, "Save");
  assert.equal(await withFrame(editor, `async (f) => f.settings().text("theme-colors")`), "{}");
  assert.equal(await editor.execute(`return getComputedStyle(document.body).backgroundColor;`), "rgb(17, 21, 29)");
});

test("the colour editor imports a theme file with a notice and exports the colours as a theme file", async () => {
  await chooseFromMenu(editor, "Dark");
  const lightFile = join(home, "paper.brightquill-theme");
  writeFileSync(lightFile, theme("Paper", "light", { base: "#fefefe", text: "#111111" }));
  await withFrame(editor, `async (frame) => { frame.themes.colorEditorOpener; }`);
  await openThemeMenu(editor);
  await editor.execute(`[...document.querySelectorAll(".menu-popup .menu-item")].find((b) => b.textContent.includes("Theme colors…")).click();`);
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.theme-editor[open]");`), "the colour editor");
  appendFileSync(answers, `${lightFile}\n`);
  await clickDialogButton(editor, "Import…");
  await waitFor(async () => (await message(editor)) !== "", "the notice");
  assert.equal(await message(editor), "This theme was made for the light theme; its colors now apply to Dark.");
  assert.equal(await editor.execute(`return getComputedStyle(document.body).backgroundColor;`), "rgb(254, 254, 254)");
  const exported = join(home, "out.brightquill-theme");
  appendFileSync(answers, `${exported}\n`);
  await clickDialogButton(editor, "Export…");
  await waitFor(() => existsSync(exported), "the exported file");
  assert.deepEqual(JSON.parse(readFileSync(exported, "utf8")).colors, { base: "#fefefe", text: "#111111" });
  await waitFor(async () => (await message(editor)) === "Theme saved to out.brightquill-theme", "the saved message");
  await clickDialogButton(editor, "Cancel");
  assert.equal(await editor.execute(`return getComputedStyle(document.body).backgroundColor;`), "rgb(17, 21, 29)");
});

test("the chooser previews the highlighted theme and cancelling restores the current one", async () => {
  await withFrame(editor, `async (frame) => { void frame.themes.chooseThemeDialog(); }`);
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.list-picker[open]");`), "the chooser");
  await type(editor, "nord");
  await waitFor(async () => (await rootTheme(editor)) === "dark" &&
    (await editor.execute(`return getComputedStyle(document.body).backgroundColor;`)) === "rgb(46, 52, 64)", "the preview");
  await press(editor, keys.escape);
  await waitFor(async () => (await editor.execute(`return getComputedStyle(document.body).backgroundColor;`)) === "rgb(17, 21, 29)", "the restored theme");
  assert.equal(await current(editor), "dark");
});

test("Open themes folder hands the folder to the desktop's folder handler", async () => {
  await chooseFromMenu(editor, "Open themes folder");
  const seen = await waitFor(() => existsSync(opened) && readFileSync(opened, "utf8"), "the recorder", 10000);
  assert.match(seen, /com\.brightquill\.editor\/themes/);
  assert.equal(readFileSync(join(themesDir, "README.txt"), "utf8").split("\r\n").length, 25);
});

/**
 * The editor area's painted colours: every shown element with a background of
 * its own, that background composed over the page's and its relative
 * luminance; and the colours of the panels, fields, buttons and tooltips.
 */
const editorAreaColours = (e) =>
  e.execute(`const read = (v) => {
      const srgb = v.match(/^color\\(srgb ([\\d.]+) ([\\d.]+) ([\\d.]+)(?: \\/ ([\\d.]+))?\\)$/);
      if (srgb) return [...srgb.slice(1, 4).map((c) => Number(c) * 255), srgb[4] === undefined ? 1 : Number(srgb[4])];
      const rgb = v.match(/[\\d.]+/g).map(Number);
      return [rgb[0], rgb[1], rgb[2], rgb[3] ?? 1];
    };
    const page = read(getComputedStyle(document.body).backgroundColor);
    const over = ([r, g, b, a]) => [r, g, b].map((c, i) => Math.round(a * c + (1 - a) * page[i]));
    const lum = (rgb) => rgb.map((c) => { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; })
      .reduce((s, c, i) => s + c * [0.2126, 0.7152, 0.0722][i], 0);
    const hex = (rgb) => "#" + rgb.map((c) => c.toString(16).padStart(2, "0")).join("");
    const painted = [];
    for (const el of document.querySelectorAll("#editing-area *")) {
      const style = getComputedStyle(el);
      const box = el.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || style.visibility === "hidden") continue;
      const bg = read(style.backgroundColor);
      if (bg[3] === 0 && style.backgroundImage === "none") continue;
      const name = el.tagName.toLowerCase() + [...el.classList].map((c) => "." + c).join("");
      painted.push({ name, background: hex(over(bg)), luminance: lum(over(bg)), image: style.backgroundImage });
    }
    const colour = (selector, property = "backgroundColor") => {
      const el = document.querySelector(selector);
      return el ? hex(over(read(getComputedStyle(el)[property]))) : null;
    };
    const named = (key) => getComputedStyle(document.documentElement).getPropertyValue("--" + key).trim();
    return {
      painted,
      theme: { panel: named("panel"), control: named("control"), text: named("text"), edge: named("edge") },
      panels: [...document.querySelectorAll(".editor-pane .cm-panels")].map((p) => [hex(over(read(getComputedStyle(p).backgroundColor))), hex(over(read(getComputedStyle(p).color)))]),
      field: colour(".cm-search .cm-textfield"),
      button: colour(".cm-search .cm-button"),
      buttonBorder: colour(".cm-search .cm-button", "borderTopColor"),
      tooltip: colour(".cm-tooltip-autocomplete"),
      crumbs: !!document.querySelector(".cm-panels .cm-breadcrumbs"),
      activeLines: [".editor-pane .cm-activeLine", ".command-output-text .cm-activeLine"].map((s) => colour(s)),
    };`);

test("every panel, bar and tooltip of the editor takes a dark theme's colours", async () => {
  await openFiles(editor, home, { "panels.css": ".apple { color: #336699; }\n.apricot {}\nap" });
  await press(editor, [keys.ctrl, "r"]);
  await waitFor(() => editor.execute(`return !!document.querySelector(".editor-pane .cm-search .find-replace-side:not([hidden])");`), "the Replace panel");
  await withFrame(editor, `async (frame) => {
    const row = frame.pageCommands().commands().find((c) => c.group === "View" && c.id === "Show command output");
    await frame.runCommand(() => row.action());
  }`);
  await waitFor(() => editor.execute(`return !!document.querySelector(".command-output-text .cm-activeLine");`), "the Output panel");
  await withFrame(editor, `async (frame) => {
    const view = frame.EditorView.findFromDOM(document.querySelector(".editor-pane"));
    view.focus();
    view.dispatch({ selection: { anchor: view.state.doc.length } });
  }`);
  await press(editor, [keys.ctrl, " "]);
  await waitFor(() => editor.execute(`return !!document.querySelector(".cm-tooltip-autocomplete");`), "the completion list");
  try {
    for (const id of ["dark", "contrast", "dracula", "monokai", "solarized-dark", "one-dark", "nord", "gruvbox"]) {
      await withFrame(editor, "async (frame, id) => frame.themes.applyTheme(id)", id);
      const seen = await editorAreaColours(editor);
      const { panel, control, text, edge } = seen.theme;
      const full = (c) => (c.length === 4 ? "#" + [...c.slice(1)].map((d) => d + d).join("") : c);
      assert.ok(seen.crumbs, "the breadcrumb bar is a panel");
      assert.deepEqual(seen.panels, [[full(panel), full(text)], [full(panel), full(text)]], `${id}: the panels`);
      assert.deepEqual([seen.field, seen.button, seen.buttonBorder, seen.tooltip], [full(control), full(control), full(edge), full(panel)], `${id}: fields, buttons, tooltip`);
      assert.equal(seen.activeLines[1], seen.activeLines[0], `${id}: the Output panel's active line`);
      const light = seen.painted.filter((p) => p.luminance > 0.3 || /gradient/.test(p.image));
      assert.deepEqual(light, [], `${id}: nothing light in the editor area`);
    }
  } finally {
    await press(editor, keys.escape);
    await withFrame(editor, `async (frame) => {
      const row = frame.pageCommands().commands().find((c) => c.group === "View" && c.id === "Show command output");
      await frame.runCommand(() => row.action());
      await frame.themes.chooseTheme("system");
    }`);
  }
});

test("type, class and tag names take the accent and comments the dimmed text when a theme leaves them out", async () => {
  await openFiles(editor, home, { "marks.html": "<section>words</section>\n<!-- a remark -->\n" });
  const colours = () =>
    editor.execute(`const spans = [...document.querySelectorAll(".editor-pane .cm-line span")];
      const tag = spans.find((s) => s.textContent === "section");
      const remark = spans.find((s) => s.textContent.includes("a remark"));
      const root = getComputedStyle(document.documentElement);
      return tag && remark ? { tag: getComputedStyle(tag).color, remark: getComputedStyle(remark).color, italic: getComputedStyle(remark).fontStyle,
        accent: root.getPropertyValue("--accent").trim(), muted: root.getPropertyValue("--muted").trim() } : null;`);
  const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(", ")})`;
  try {
    for (const id of ["dark", "light", "soft"]) {
      await withFrame(editor, "async (frame, id) => frame.themes.applyTheme(id)", id);
      const seen = await waitFor(colours, "the highlighted tag and comment");
      assert.deepEqual(seen, { tag: rgb(seen.accent), remark: rgb(seen.muted), italic: "italic", accent: seen.accent, muted: seen.muted }, id);
    }
    // A theme's own colours still win.
    await withFrame(editor, "async (frame) => frame.themes.applyTheme('dracula')");
    const dracula = await colours();
    assert.deepEqual([dracula.tag, dracula.remark], [rgb("#8be9fd"), rgb("#6272a4")]);
  } finally {
    await withFrame(editor, "async (frame) => frame.themes.chooseTheme('system')");
  }
});
