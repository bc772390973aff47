// The compare dialog in the real window: two 100,000-line texts under 2 MiB
// with 1,000 changed lines, from the command to "1000 differences", in both
// layouts (min and median of 5 runs each, alternated).
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { verdict } from "./verdict.mjs";

const runs = 5;
const editor = await startEditor();
try {
  await page.pageReady(editor);
  const repo = join(editor.home, "repo");
  mkdirSync(repo);
  const git = (...args) => execFileSync("git", args, { cwd: repo, env: { ...process.env, HOME: editor.home, GIT_CONFIG_NOSYSTEM: "1" } });
  git("init", "-q");
  git("config", "user.email", "b@example.com");
  git("config", "user.name", "B");
  const lines = Array.from({ length: 100000 }, (_, i) => `L${String(i).padStart(6, "0")} abcdefghi`);
  writeFileSync(join(repo, "big.txt"), lines.join("\n") + "\n");
  git("add", "big.txt");
  git("commit", "-qm", "base");
  const changed = lines.map((line, i) => (i % 100 === 50 ? `C${line.slice(1)}` : line));
  const text = changed.join("\n") + "\n";
  if (text.length >= 2 * 1024 * 1024) throw new Error("the text is not under 2 MiB");
  writeFileSync(join(repo, "big.txt"), text);
  await page.withFrame(editor, `(frame, path) => frame.tabs.openPath(path).then(() => undefined)`, join(repo, "big.txt"));

  const once = async (layout) => {
    await page.withFrame(editor, `(frame, layout) => frame.settings().setText("diff-layout", layout)`, layout);
    await page.press(editor, [page.keys.ctrl, page.keys.shift, "p"]);
    await waitFor(() => editor.execute("return document.querySelector('dialog.list-picker')?.open === true;"), "the palette");
    await page.type(editor, "Compare with last commit");
    const ms = await editor.executeAsync(`
      const done = arguments[0];
      const option = [...document.querySelectorAll(".picker-option")].find((o) => o.querySelector(".picker-label").textContent === "Compare with last commit");
      const start = performance.now();
      option.click();
      const poll = () => {
        const status = document.querySelector("dialog.file-diff .file-diff-status")?.textContent;
        if (status === "1000 differences") done(performance.now() - start);
        else if (performance.now() - start > 60000) done(status ?? "none");
        else setTimeout(poll, 5);
      };
      poll();`);
    await editor.execute(`[...document.querySelectorAll("dialog.file-diff button")].find((b) => b.textContent === "Close").click();`);
    if (typeof ms !== "number") throw new Error(`the ${layout} layout shows ${ms}`);
    return ms;
  };
  const times = { unified: [], split: [] };
  for (let i = 0; i < runs; i++) for (const layout of ["unified", "split"]) times[layout].push(await once(layout));
  for (const [layout, list] of Object.entries(times)) {
    list.sort((a, b) => a - b);
    const median = list[Math.floor(list.length / 2)];
    const row = `compare dialog, ${layout}, 100,000 lines with 1,000 changed, command to "1000 differences"`;
    console.log(`${row}: min ${list[0].toFixed(0)} ms, median ${median.toFixed(0)} ms`);
    verdict(row, median <= 1000, "<= 1,000 ms by the median", `median ${median.toFixed(0)} ms`);
  }
} finally {
  await editor.stop();
}
