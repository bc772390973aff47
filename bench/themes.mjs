// Themes in the real window, each beside its bare counterpart in the same run,
// alternated: Choose theme to the second animation frame on a 20,000-line file
// against a bare data-theme flip; importing a 5 MiB three-theme .vsix (dialog
// answer to status message) against the bare read_theme_package round trip;
// the idle CPU of the program and its WebKit processes over 60 s with 20 theme
// files, polling against not polling; themes_stamp over 300 files against ls -l.
import { randomBytes } from "node:crypto";
import { appendFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { makeProfile, startEditor, waitFor } from "../e2e/harness.mjs";
import { openFiles, pageReady, withFrame } from "../e2e/page.mjs";
import { zipArchive } from "../e2e/zip.mjs";
import { cpuTicks, fmt, processTime, ratio, stats } from "./timing.mjs";
import { verdict } from "./verdict.mjs";

const home = makeProfile();
const answers = join(home, "answers");
writeFileSync(answers, "");
const themesDir = join(home, "config", "com.brightquill.editor", "themes");
mkdirSync(themesDir, { recursive: true });
for (let i = 0; i < 20; i++) {
  writeFileSync(join(themesDir, `t${i}.brightquill-theme`), JSON.stringify({ brightQuillTheme: 1, name: `T${i}`, base: "dark", colors: { base: "#101010", text: "#eeeeee" } }));
}
const editor = await startEditor({ home, env: { BRIGHTQUILL_DIALOG_ANSWERS: answers } });
try {
  await pageReady(editor);
  console.log(`load average at start: ${loadavg().map((l) => l.toFixed(1)).join(" ")} (${"other helpers build on this machine"})`);
  const lines = Array.from({ length: 20000 }, (_, i) => `line ${i} const value = call(${i}, "text") // comment`).join("\n");
  await openFiles(editor, home, { "big.js": lines });

  const switching = await withFrame(editor, `async (f) => {
    const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const ours = [], bare = [];
    const ids = ["dark", "light"];
    for (let i = 0; i < 20; i++) {
      let t = performance.now();
      await f.themes.chooseTheme(ids[i % 2]);
      await frames();
      ours.push(performance.now() - t);
      t = performance.now();
      document.documentElement.dataset.theme = ids[(i + 1) % 2];
      await frames();
      bare.push(performance.now() - t);
    }
    await f.themes.chooseTheme("dark");
    return { ours, bare };
  }`);
  const o = stats(switching.ours);
  const b = stats(switching.bare);
  console.log(`Choose theme (20,000 lines): ${fmt(o)}`);
  console.log(`bare data-theme flip:        ${fmt(b)}`);
  console.log(`ratio of medians: ${(o.median / b.median).toFixed(2)}`);
  verdict("Choose theme with a 20,000-line file, to the second frame", o.median <= 50, "<= 50 ms by the median", `median ${o.median.toFixed(1)} ms`);
  verdict("Choose theme with a 20,000-line file, to the second frame", o.median <= 1.5 * b.median, "<= 1.5× a bare data-theme flip by the median", `median ${ratio(o.median, b.median)}`);

  const pkg = join(home, "three.vsix");
  const theme = (bg) => JSON.stringify({ colors: { "editor.background": bg, "editor.foreground": "#dddddd" } });
  writeFileSync(pkg, zipArchive([
    ["extension/package.json", JSON.stringify({ contributes: { themes: ["a", "b", "c"].map((n) => ({ label: n, path: `./${n}.json` })) } })],
    ["extension/a.json", theme("#101010")],
    ["extension/b.json", theme("#202020")],
    ["extension/c.json", theme("#303030")],
    ["extension/images/filler.bin", randomBytes(5 * 1024 * 1024), true],
  ]));
  const imports = [];
  const trips = [];
  for (let i = 0; i < 10; i++) {
    appendFileSync(answers, `${pkg}\n`);
    imports.push(await withFrame(editor, `async (f) => {
      const t = performance.now();
      await f.runCommand(() => f.themes.importTheme());
      return performance.now() - t;
    }`));
    trips.push(await editor.executeAsync(`const [path, done] = arguments;
      const t = performance.now();
      window.__BRIGHTQUILL__.invoke("read_theme_package", { path }).then(() => done(performance.now() - t));`, pkg));
  }
  const im = stats(imports);
  const tr = stats(trips);
  console.log(`import of a 5 MiB three-theme .vsix: ${fmt(im)}`);
  console.log(`bare read_theme_package round trip:  ${fmt(tr)}`);
  console.log(`ratio of medians: ${(im.median / tr.median).toFixed(2)}`);
  verdict("import of a 5 MiB three-theme .vsix, answer to status", im.median <= 300, "<= 300 ms by the median", `median ${im.median.toFixed(0)} ms`);
  verdict("import of a 5 MiB three-theme .vsix, answer to status", im.median <= 3 * tr.median, "<= 3× the bare read_theme_package round trip by the median", `median ${ratio(im.median, tr.median)}`);
  for (const name of readdirSync(themesDir)) if (/^[abc]( \d+)?\.brightquill-theme$/.test(name)) rmSync(join(themesDir, name));

  const pid = Number(readFileSync(join(home, "editor.pid"), "utf8"));
  const ticksPerSecond = 100;
  // Two 30-second halves of each state, alternated, so that a change of the machine's load falls on both.
  const used = { polling: 0, stopped: 0 };
  for (const state of ["polling", "stopped", "stopped", "polling"]) {
    await withFrame(editor, `async (f, on) => (on ? f.themes.startPolling() : f.themes.stopPolling())`, state === "polling");
    const before = cpuTicks(pid);
    await new Promise((r) => setTimeout(r, 30000));
    used[state] += (cpuTicks(pid) - before) / ticksPerSecond;
  }
  console.log(`idle over 60 s, polling every 2 s (20 theme files): ${((used.polling / 60) * 100).toFixed(2)}% of a core`);
  console.log(`idle over 60 s, poll stopped:                       ${((used.stopped / 60) * 100).toFixed(2)}% of a core`);
  console.log(`the poll's share: ${(((used.polling - used.stopped) / 60) * 100).toFixed(2)}% of a core`);
  const share = ((used.polling - used.stopped) / 60) * 100;
  verdict("the themes folder's idle poll, the program and its WebKit processes", share < 1, "< 1% of a core over 60 s against the poll stopped",
    `${share.toFixed(2)}% (${((used.polling / 60) * 100).toFixed(2)}% polled, ${((used.stopped / 60) * 100).toFixed(2)}% stopped)`);

  for (let i = 20; i < 300; i++) writeFileSync(join(themesDir, `t${i}.json`), "{}");
  const stamps = [];
  const lists = [];
  for (let i = 0; i < 20; i++) {
    stamps.push(await editor.executeAsync(`const done = arguments[0];
      const t = performance.now();
      window.__BRIGHTQUILL__.invoke("themes_stamp", {}).then(() => done(performance.now() - t));`));
    lists.push(processTime(`ls -l '${themesDir}' > /dev/null`).ms);
  }
  console.log(`themes_stamp over 300 files: ${fmt(stats(stamps))}`);
  console.log(`ls -l of the same folder:    ${fmt(stats(lists))}`);
} finally {
  await editor.stop();
  rmSync(home, { recursive: true, force: true });
}
