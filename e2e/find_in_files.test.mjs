// Find in Files and Replace in Files in the real window, over real folders:
// the panel from its key, chosen folders from the folder dialog, results that
// open where the text now stands, the report and its source lines, a search
// that supersedes another, Replace in active file and the preview with its
// per-file refusals.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdirSync, readdirSync, readFileSync, realpathSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;
const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const queueAnswers = (...lines) => writeFileSync(answers, lines.map((l) => `${l}\n`).join(""));
const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const summary = () => editor.execute(`return document.querySelector("#project-panel .fif-summary")?.textContent ?? null;`);
const resultLabels = () => editor.execute(`return [...document.querySelectorAll("#project-panel .fif-result")].map((b) => b.textContent);`);

const { editor, scratch, answers } = useEditor({ answers: true, scratch: "bq-fif-" });

/** Runs a menu row by its identifier through the page's command registry. */
async function row(id) {
  await inPage(async (frame, wanted) => {
    const command = frame.pageCommands().commands().find((c) => c.id === wanted);
    if (!command) throw new Error(`no row ${wanted}`);
    await frame.runCommand(() => command.action());
  }, id);
}

/** Sets the panel's query box and other fields by name. */
const setFields = (fields) =>
  editor.execute(
    `for (const [name, value] of Object.entries(arguments[0])) {
       const field = document.querySelector("#project-panel [name='" + name + "']");
       if (field.type === "checkbox") field.checked = value; else field.value = value;
       field.dispatchEvent(new Event("change"));
     }`,
    fields,
  );
const clickPanel = (text) =>
  editor.execute(
    `const b = [...document.querySelectorAll("#project-panel button")].find((b) => b.textContent === arguments[0] && !b.hidden);
     if (!b) throw new Error("no button " + arguments[0]); b.click();`,
    text,
  );
const activeTab = () =>
  inPage(`async (frame) => {
    const tab = frame.tabs.tabQueries.active();
    const s = tab.state;
    const head = s.selection.main.head;
    return { name: tab.name, head, after: s.doc.sliceString(head, head + 6), text: s.doc.toString(), stamp: tab.stamp };
  }`);

async function search(query) {
  await setFields({ "find-in-files": query });
  await clickPanel("Search");
  await waitFor(async () => {
    const text = await summary();
    return text && text !== "Searching…";
  }, "the search");
  return summary();
}

test("the query box shows its whole placeholder, and again once its text is erased", async () => {
  await page.press(editor, [keys.ctrl, keys.shift, "f"]);
  await waitFor(() => editor.execute(`return !document.getElementById("project-panel").hidden;`), "the panel");
  // WebKit counts the placeholder's lines in the box's scroll height: nothing of it lies below the box's edge.
  const placeholderShown = () =>
    editor.execute(`const box = document.querySelector("#project-panel .fif-query");
      return { empty: box.value === "", placeholder: box.placeholder, whole: box.scrollHeight <= box.clientHeight };`);
  const whole = { empty: true, placeholder: "Find text or leave blank to list files (Shift+Enter for a new line)", whole: true };
  assert.deepEqual(await placeholderShown(), whole);
  await page.click(editor, "#project-panel .fif-query");
  await page.type(editor, "ab");
  await page.press(editor, "\uE003", "\uE003");
  assert.deepEqual(await placeholderShown(), whole);
  await clickPanel("×");
});

test("a chosen folder is searched from Ctrl+Shift+F and a result lands on its text through unsaved edits and from the report", async () => {
  const folder = join(scratch, "tree");
  mkdirSync(join(folder, "sub"), { recursive: true });
  writeFileSync(join(folder, "a.txt"), "one\ntwo needle\nthree\n");
  writeFileSync(join(folder, "sub", "b.txt"), "nothing\r\nhere needle\r\n");
  await page.withFrame(editor, `async (frame) => { frame.tabs.newDocument(); }`);
  await page.press(editor, [keys.ctrl, keys.shift, "f"]);
  await waitFor(() => editor.execute(`return !document.getElementById("project-panel").hidden;`), "the panel");

  await setFields({ "fif-target": "chosen" });
  queueAnswers(folder);
  await clickPanel("Choose folders…");
  await waitFor(async () => (await editor.execute(`return document.querySelector("#project-panel .fif-place").textContent;`)) === `Searches ${folder}`, "the folder");
  assert.deepEqual(JSON.parse(await editor.execute(`return localStorage.getItem("brightquill-search-folders");`)), [folder]);

  assert.equal(await search("needle"), "2 matches · 0 skipped");
  assert.deepEqual(await resultLabels(), ["sub/b.txt:2  here needle", "a.txt:2  two needle"]);

  // Edits above the match, unsaved: the result still lands on "needle".
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, "a.txt"));
  await page.click(editor, "#surface .cm-content");
  await page.press(editor, [keys.ctrl, keys.home]);
  await page.type(editor, "added");
  await page.press(editor, keys.enter);
  await page.type(editor, "lines");
  await page.press(editor, keys.enter);
  assert.match((await activeTab()).text, /^added\nlines\none\n/);
  await clickPanel("a.txt:2  two needle");
  await waitFor(async () => (await activeTab()).after === "needle", "the caret on the match");

  // The report in a new tab, then its result line opens the source.
  await clickPanel("Open results in new tab");
  const report = await activeTab();
  assert.match(report.text, /^Find in Files\n2 matches · 0 skipped\nLocation: .*\nSearch: "needle"\n\n/);
  assert.equal(report.head, 0);
  const lineStart = report.text.indexOf(`${join(folder, "a.txt")}:2:5`);
  await inPage(`async (frame, at) => { await frame.tabs.goTo(at); }`, lineStart);
  await row("Open source from search report");
  const source = await activeTab();
  assert.equal(source.name, "a.txt");
  assert.equal(source.after, "needle");

  // The report in the Output panel: its first result line (sub/b.txt) opens the source.
  await clickPanel("Show results in Output");
  await waitFor(() => editor.execute(`return document.getElementById("command-output")?.hidden === false;`), "the Output panel");
  assert.match(await inPage(`(frame) => frame.EditorView.findFromDOM(document.querySelector("#command-output .cm-editor")).state.doc.toString()`), /sub\/b\.txt:2:6/);
  await row("Next output message");
  await waitFor(async () => (await activeTab()).name === "b.txt" && (await activeTab()).after === "needle", "the first result from the Output panel");

  // Next and Previous search result cycle through the results; Open listed files opens each once.
  const steps = [];
  for (const id of ["Next search result", "Next search result", "Next search result", "Previous search result"]) {
    await row(id);
    const tab = await activeTab();
    steps.push(`${tab.name} ${tab.after}`);
  }
  assert.deepEqual(steps, ["b.txt needle", "a.txt needle", "b.txt needle", "a.txt needle"]);
  await clickPanel("Open listed files");
  await waitFor(async () => (await message()) === "2 available in tabs · 0 could not be opened", "the opened files");
});

test("Open files on disk with no saved file stops before sending anything", async () => {
  await editor.execute(`window.__bqClosed = undefined;
    import("/assets/frame.js").then((f) => f.tabs.closeAll()).then(() => { window.__bqClosed = true; });`);
  await waitFor(
    () =>
      editor.execute(`if (window.__bqClosed) return true;
        const b = [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Yes"); if (b) b.click(); return false;`),
    "every tab closed",
  );
  assert.equal(await inPage(`async (frame) => frame.tabs.tabQueries.tabs().filter((t) => t.path).length`), 0);
  await row("Find in Files");
  await setFields({ "fif-target": "open" });
  await setFields({ "find-in-files": "needle" });
  await clickPanel("Search");
  assert.equal(await summary(), "Open a saved file to search open files.");
  assert.deepEqual(await resultLabels(), []);
});

test("a second search cancels the first, whose late answer is never shown", async () => {
  const folder = join(scratch, "big");
  mkdirSync(folder);
  // Random "a" and "b" lines: the first query needs more matching states than
  // the engine keeps, so it reads these files slowly.
  let seed = 20251226;
  const letter = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) & 0x100000 ? "a" : "b");
  const line = () => `${Array.from({ length: 99 }, letter).join("")}\n`;
  const lines = Array.from({ length: 997 }, line);
  const block = Array.from({ length: 80_000 }, (_, i) => lines[(i * 7919) % lines.length]).join("");
  for (let i = 0; i < 24; i++) writeFileSync(join(folder, `big${i}.txt`), block);
  writeFileSync(join(folder, "small.txt"), "second\n");
  await setFields({ "fif-target": "chosen" });
  queueAnswers(folder);
  await clickPanel("Choose folders…");
  await waitFor(async () => (await editor.execute(`return document.querySelector("#project-panel .fif-place").textContent;`)) === `Searches ${folder}`, "the folder");
  // The first search alone, timed, so that the second starts while it runs.
  const slow = "(a|b)*a(a|b){12}c";
  await setFields({ "fif-regex": true });
  const started = Date.now();
  assert.equal(await search(slow), "0 matches · 0 skipped");
  const alone = Date.now() - started;
  await editor.execute(`
    window.__bqSeen = [];
    const node = document.querySelector("#project-panel .fif-results");
    new MutationObserver(() => window.__bqSeen.push(node.textContent)).observe(node, { subtree: true, childList: true, characterData: true });`);
  await setFields({ "fif-regex": true, "find-in-files": slow });
  await clickPanel("Search");
  await new Promise((r) => setTimeout(r, Math.max(5, alone / 4)));
  await setFields({ "find-in-files": "second" });
  await clickPanel("Search");
  await waitFor(async () => (await summary()) === "1 match · 0 skipped", "the second answer");
  await new Promise((r) => setTimeout(r, alone + 500));
  const seen = await editor.execute(`return window.__bqSeen;`);
  assert.equal(await summary(), "1 match · 0 skipped");
  assert.ok(!seen.some((t) => t.includes("canceled") || t.startsWith("0 matches")), JSON.stringify(seen.slice(0, 8)));
  assert.ok(alone > 100, `the first search took ${alone} ms alone`);
  await setFields({ "fif-regex": false });
});

test("the first results show while the search still runs, and the answer then lists them all", async () => {
  const first = join(scratch, "stream-first");
  const slow = join(scratch, "stream-slow");
  mkdirSync(first);
  mkdirSync(slow);
  writeFileSync(join(first, "a.txt"), "an early needle\n");
  // Lines of "a" and "b" that the second half of the query reads slowly.
  let seed = 20260111;
  const letter = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) & 0x100000 ? "a" : "b");
  const lines = Array.from({ length: 997 }, () => `${Array.from({ length: 99 }, letter).join("")}\n`);
  const block = Array.from({ length: 40_000 }, (_, i) => lines[(i * 7919) % lines.length]).join("");
  for (let i = 0; i < 8; i++) writeFileSync(join(slow, `big${i}.txt`), block);
  writeFileSync(join(slow, "late.txt"), "a late needle\n");
  await page.press(editor, [keys.ctrl, keys.shift, "f"]);
  await waitFor(() => editor.execute(`return !document.getElementById("project-panel").hidden;`), "the panel");
  await setFields({ "fif-target": "chosen" });
  queueAnswers(`${first}\t${slow}`);
  await clickPanel("Choose folders…");
  await waitFor(async () => (await editor.execute(`return document.querySelector("#project-panel .fif-place").textContent;`)) === `Searches ${first}; ${slow}`, "the folders");
  await setFields({ "fif-regex": true });
  await editor.execute(`
    window.__bqShown = [];
    const node = document.querySelector("#project-panel .fif-results");
    new MutationObserver(() => window.__bqShown.push({
      summary: node.querySelector(".fif-summary").textContent,
      labels: [...node.querySelectorAll(".fif-result")].map((b) => b.textContent),
      ...(window.__bqLayout ? window.__bqLayout() : {}),
    })).observe(node, { subtree: true, childList: true, characterData: true });`);
  const query = "needle|(a|b)*a(a|b){12}c";
  assert.equal(await search(query), "2 matches · 0 skipped");
  const shown = await editor.execute(`return window.__bqShown;`);
  // Shown before the answer came: the first file's match, under "Searching…".
  assert.ok(shown.some((s) => s.summary === "Searching…" && s.labels[0] === "a.txt:1  an early needle"), JSON.stringify(shown.slice(0, 6)));
  assert.deepEqual(await resultLabels(), ["a.txt:1  an early needle", `${join(realpathSync(slow), "late.txt")}:1  a late needle`]);

  // The panel is as tall as its content (and its border), up to 45% of the
  // window: with the filters closed, the two rows fit.
  await editor.execute(`
    window.__bqLayout = () => {
      const panel = document.getElementById("project-panel");
      const button = (text) => [...panel.querySelectorAll("button")].find((b) => b.textContent === text);
      return { height: panel.getBoundingClientRect().height, content: panel.querySelector(".fif-body").offsetHeight,
               largest: innerHeight * 0.45, close: button("×").getBoundingClientRect().left,
               cancel: getComputedStyle(button("Cancel search")).visibility };
    };
    document.querySelector("#project-panel .fif-filters").open = false;`);
  const layout = () => editor.execute(`return window.__bqLayout();`);
  await waitFor(async () => {
    const { height, content, largest } = await layout();
    return content + 1 < largest && Math.abs(height - (content + 1)) < 1;
  }, "the panel as tall as its content");
  // Searching again: the old rows go at once, yet the panel keeps its height
  // while the search runs, and Cancel search shows in a place of its own.
  const before = await layout();
  await editor.execute(`window.__bqShown = [];`);
  assert.equal(await search(query), "2 matches · 0 skipped");
  const again = await editor.execute(`return window.__bqShown;`);
  const running = again.filter((s) => s.summary === "Searching…");
  assert.ok(running.some((s) => s.labels.length === 0), JSON.stringify(again.slice(0, 4)));
  for (const s of running) {
    assert.equal(s.height, before.height, JSON.stringify({ before, s }));
    assert.equal(s.close, before.close);
    assert.equal(s.cancel, "visible");
  }
  const after = await layout();
  assert.deepEqual([before.cancel, after.cancel, after.close, after.height], ["hidden", "hidden", before.close, before.height]);
  await editor.execute(`window.__bqLayout = undefined;`);
  await setFields({ "fif-regex": false });
});

test("Replace in active file with no match reports 0; the preview writes only unchanged, clean files", async () => {
  const folder = join(scratch, "replace");
  mkdirSync(folder);
  const files = { "a.txt": "old one\r\nold two\r\n", "b.txt": "old b\n", "c.txt": "old c\n", "d.txt": "old d\n" };
  for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
  await setFields({ "fif-target": "chosen" });
  queueAnswers(folder);
  await clickPanel("Choose folders…");
  await waitFor(async () => (await editor.execute(`return document.querySelector("#project-panel .fif-place").textContent;`)) === `Searches ${folder}`, "the folder");

  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, "d.txt"));
  await setFields({ "find-in-files": "absent", replacement: "new" });
  await clickPanel("Replace in active file");
  await waitFor(async () => (await message()) === "0 replacement(s) in d.txt. Use Save to write the changes.", "the count");

  // c.txt open with unsaved edits, d.txt open and clean.
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, "c.txt"));
  await page.press(editor, [keys.ctrl, keys.end]);
  await page.type(editor, "edit");
  const before = Object.fromEntries(Object.keys(files).map((n) => [n, statSync(join(folder, n)).mtimeMs]));

  await setFields({ "find-in-files": "old", replacement: "new" });
  await clickPanel("Preview Replace in Files");
  const status = () => editor.execute(`return document.querySelector("dialog.replace-preview [role=status]")?.textContent ?? null;`);
  await waitFor(async () => (await status())?.startsWith("4 files would change."), "the preview");
  assert.equal(await status(), "4 files would change. 0 skipped. Review and approve each file you want to update.");
  const rowLabels = () => editor.execute(`return [...document.querySelectorAll("dialog.replace-preview .rp-label")].map((l) => l.textContent);`);
  assert.deepEqual(await rowLabels(), ["a.txt · 2 replacement(s)", "b.txt · 1 replacement(s)", "c.txt · 1 replacement(s)", "d.txt · 1 replacement(s)"]);

  // One file's changes side by side, in the compare dialog over the preview.
  await editor.execute(`document.querySelector("dialog.replace-preview button[aria-label='Preview changes to a.txt']").click();`);
  const compared = await waitFor(
    () => editor.execute(`const d = document.querySelector("dialog.file-diff[open]"); return d ? d.querySelector("h2").textContent + " | " + d.querySelector(".file-diff-status").textContent : null;`),
    "the comparison",
  );
  assert.equal(compared, "a.txt | 1 difference");
  await editor.execute(`[...document.querySelectorAll("dialog.file-diff button")].find((b) => b.textContent === "Close").click();`);
  await waitFor(async () => !(await editor.execute(`return !!document.querySelector("dialog.file-diff");`)), "the comparison closed");

  writeFileSync(join(folder, "b.txt"), "old b changed\n");
  await editor.execute(`for (const box of document.querySelectorAll("dialog.replace-preview input[type=checkbox]")) { box.checked = true; box.dispatchEvent(new Event("change")); }`);
  const applyButton = () => editor.execute(`return [...document.querySelectorAll("dialog.replace-preview button")].at(-1).textContent;`);
  assert.equal(await applyButton(), "Replace in 4 approved files");
  await editor.execute(`[...document.querySelectorAll("dialog.replace-preview button")].at(-1).click();`);
  await waitFor(async () => (await status())?.startsWith("Updated"), "the apply");
  assert.equal(await status(), "Updated 2 of 4 approved files. 2 failed.");
  assert.deepEqual(await rowLabels(), [
    "a.txt · Replaced",
    "b.txt · File changed since preview. Run a new preview.",
    "c.txt · The open tab has unsaved changes or is busy.",
    "d.txt · Replaced",
  ]);
  assert.equal(readFileSync(join(folder, "a.txt"), "utf8"), "new one\r\nnew two\r\n");
  assert.equal(readFileSync(join(folder, "b.txt"), "utf8"), "old b changed\n");
  assert.equal(readFileSync(join(folder, "c.txt"), "utf8"), "old c\n");
  assert.equal(readFileSync(join(folder, "d.txt"), "utf8"), "new d\n");
  assert.equal(statSync(join(folder, "c.txt")).mtimeMs, before["c.txt"]);

  // The clean open tab took the new text and stamp.
  await editor.execute(`[...document.querySelectorAll("dialog.replace-preview button")].find((b) => b.textContent === "Close").click();`);
  await inPage(`async (frame, path) => { await frame.tabs.openPath(path); }`, join(folder, "d.txt"));
  const d = await activeTab();
  assert.equal(d.text, "new d\n");
  const onDisk = await editor.execute(`return window.__BRIGHTQUILL__.invoke("open_file", { path: arguments[0] }).then((o) => o.stamp);`, join(folder, "d.txt"));
  assert.equal(d.stamp, onDisk);
});

test("applying to many files answers each one in list order: a file changed since the preview, a read-only one and a vanished folder fail alone", async () => {
  const folder = join(scratch, "many");
  const names = [];
  for (let i = 0; i < 150; i++) {
    const name = `g${i % 3}/f${String(i).padStart(3, "0")}.txt`;
    mkdirSync(join(folder, `g${i % 3}`), { recursive: true });
    writeFileSync(join(folder, name), `old ${i}\nold again\n`);
    names.push(name);
  }
  mkdirSync(join(folder, "h"));
  writeFileSync(join(folder, "h/gone.txt"), "old gone\n");
  names.push("h/gone.txt");
  chmodSync(join(folder, "g2/f080.txt"), 0o444);
  await row("Find in Files");
  await waitFor(() => editor.execute(`return !document.getElementById("project-panel").hidden;`), "the panel");
  await setFields({ "fif-target": "chosen" });
  queueAnswers(folder);
  await clickPanel("Choose folders…");
  await waitFor(async () => (await editor.execute(`return document.querySelector("#project-panel .fif-place").textContent;`)) === `Searches ${folder}`, "the folder");
  await setFields({ "find-in-files": "old", replacement: "new" });
  await clickPanel("Preview Replace in Files");
  const status = () => editor.execute(`return document.querySelector("dialog.replace-preview [role=status]")?.textContent ?? null;`);
  await waitFor(async () => (await status())?.startsWith("151 files would change."), "the preview");

  writeFileSync(join(folder, "g1/f004.txt"), "old edited meanwhile\n");
  rmSync(join(folder, "h"), { recursive: true });
  await editor.execute(`for (const box of document.querySelectorAll("dialog.replace-preview input[type=checkbox]")) { box.checked = true; box.dispatchEvent(new Event("change")); }`);
  await editor.execute(`[...document.querySelectorAll("dialog.replace-preview button")].at(-1).click();`);
  await waitFor(async () => (await status())?.startsWith("Updated"), "the apply", 60_000);
  assert.equal(await status(), "Updated 148 of 151 approved files. 3 failed.");

  const labels = await editor.execute(`return [...document.querySelectorAll("dialog.replace-preview .rp-label")].map((l) => l.textContent);`);
  const sorted = [...names].sort();
  const failures = {
    "g1/f004.txt": "File changed since preview. Run a new preview.",
    "g2/f080.txt": "f080.txt is read-only. Clear its Read-only box in the file manager's Properties, or use Save As.",
    "h/gone.txt": `Couldn't open ${join(folder, "h/gone.txt")}: No such file or directory (os error 2)`,
  };
  assert.deepEqual(labels, sorted.map((name) => `${name} · ${failures[name] ?? "Replaced"}`));
  for (const name of sorted) {
    if (name in failures) continue;
    const i = Number(name.slice(-7, -4));
    assert.equal(readFileSync(join(folder, name), "utf8"), `new ${i}\nnew again\n`, name);
  }
  assert.equal(readFileSync(join(folder, "g1/f004.txt"), "utf8"), "old edited meanwhile\n");
  assert.equal(readFileSync(join(folder, "g2/f080.txt"), "utf8"), "old 80\nold again\n");
  for (const group of ["g0", "g1", "g2"]) assert.deepEqual(readdirSync(join(folder, group)).filter((n) => n.startsWith(".tmp")), []);
  await editor.execute(`[...document.querySelectorAll("dialog.replace-preview button")].find((b) => b.textContent === "Close").click();`);
});
