// Replace in Files in the real window against sed as whole processes,
// alternated in one run, warm cache, the same files checked after each side:
// - Preview of 10,000 replacements in 500 files: click to rows shown.
// - Applying to those 500 files: click to the final status, against a loop of
//   `sed -i` over the files followed by one `sync` (the target), and for
//   reference a loop that syncs each file and its folder after its sed.
import { readFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor, waitFor } from "../e2e/harness.mjs";
import * as page from "../e2e/page.mjs";
import { openFindInFiles } from "./find_in_files_panel.mjs";
import { processTime, stats } from "./timing.mjs";

const pairs = Math.max(5, Number(process.env.BQ_BENCH_PAIRS ?? 7));
const work = mkdtempSync(join(tmpdir(), "bq-rif-bench-"));
const folder = join(work, "replace");
const answers = join(work, "answers");
const files = 500;
const load = () => loadavg().map((l) => l.toFixed(1)).join(" ");
const ms = (s) => `min ${s.min.toFixed(0)} ms, median ${s.median.toFixed(0)} ms`;
const ratio = (a, b) => `${(a / b).toFixed(2)}×`;
const verdict = (value, target) => (value <= target ? "met" : "MISSED");

console.log(`machine: ${cpus().length} cores, load ${load()} (other work may be running)`);
mkdirSync(folder);
const names = Array.from({ length: files }, (_, i) => `f${String(i).padStart(3, "0")}.txt`);
const original = Array.from({ length: 20 }, (_, i) => `line ${i} has oldword in it\n`).join("");
const replaced = original.replaceAll("oldword", "newword");
const reset = () => {
  for (const name of names) writeFileSync(join(folder, name), original);
};
/** Every file holds the replaced text, or the run does not count. */
const check = (who) => {
  for (const name of names) {
    if (readFileSync(join(folder, name), "utf8") !== replaced) throw new Error(`${who} left ${name} unreplaced`);
  }
};
reset();

const editor = await startEditor({ env: { BRIGHTQUILL_DIALOG_ANSWERS: answers } });
try {
  await page.pageReady(editor);
  const { setField, chooseFolder } = await openFindInFiles(editor, answers);
  await chooseFolder(folder);
  await setField("find-in-files", "oldword");
  await setField("replacement", "newword");
  await editor.execute(`window.__rif = {}; document.addEventListener("click", () => { window.__rif.click = performance.now(); }, { capture: true });`);

  const status = () => editor.execute(`return document.querySelector("dialog.replace-preview [role=status]")?.textContent ?? "";`);
  async function openPreview() {
    await editor.execute(`[...document.querySelectorAll("#project-panel button")].find((b) => b.textContent === "Preview Replace in Files").click();`);
    await waitFor(() => editor.execute(`return document.querySelectorAll("dialog.replace-preview .rp-row").length === ${files};`), "the rows", 60_000);
    return editor.execute(`return performance.now() - window.__rif.click;`);
  }
  const closePreview = () =>
    editor.execute(`[...document.querySelectorAll("dialog.replace-preview button")].find((b) => b.textContent === "Close").click();`);

  const previews = [];
  for (let i = 0; i < pairs; i++) {
    previews.push(await openPreview());
    if (!(await status()).startsWith(`${files} files would change.`)) throw new Error(await status());
    await closePreview();
  }
  const p = stats(previews);
  console.log(`preview of 10,000 replacements in ${files} files, click to rows shown: ${ms(p)} (target ≤ 2,000 ms by median: ${verdict(p.median, 2000)})`);

  async function applyOurs() {
    reset();
    await openPreview();
    await editor.execute(`for (const b of document.querySelectorAll("dialog.replace-preview input[type=checkbox]")) { b.checked = true; b.dispatchEvent(new Event("change")); }`);
    await editor.execute(`[...document.querySelectorAll("dialog.replace-preview button")].at(-1).click();`);
    await waitFor(async () => (await status()).startsWith("Updated"), "the apply", 120_000);
    const took = await editor.execute(`return performance.now() - window.__rif.click;`);
    if ((await status()) !== `Updated ${files} of ${files} approved files. 0 failed.`) throw new Error(await status());
    await closePreview();
    check("the apply");
    return took;
  }
  const sedThenSync = `for f in ${folder}/*.txt; do sed -i 's/oldword/newword/g' "$f"; done; sync`;
  const sedSyncEach = `for f in ${folder}/*.txt; do sed -i 's/oldword/newword/g' "$f" && sync "$f" ${folder}; done`;
  const peer = (command, who) => {
    reset();
    const took = processTime(command).ms;
    check(who);
    return took;
  };

  const ours = [];
  const loop = [];
  const each = [];
  const loads = [];
  await applyOurs();
  peer(sedThenSync, "sed");
  for (let i = 0; i < pairs; i++) {
    loads.push(loadavg()[0]);
    ours.push(await applyOurs());
    loop.push(peer(sedThenSync, "the sed loop"));
    each.push(peer(sedSyncEach, "the sed loop with a sync each"));
  }
  const a = stats(ours);
  const l = stats(loop);
  console.log(
    `apply to ${files} files, click to final status: ours ${ms(a)} · sed -i loop then one sync ${ms(l)} · ratio min ${ratio(a.min, l.min)}, median ${ratio(a.median, l.median)} ` +
      `(target ≤ 1.5× by median: ${verdict(a.median / l.median, 1.5)}) · for reference sed -i && sync of the file and its folder, each: ${ms(stats(each))} · ` +
      `load ${Math.min(...loads).toFixed(1)}-${Math.max(...loads).toFixed(1)}`,
  );
} finally {
  await editor.stop();
  rmSync(work, { recursive: true, force: true });
}
