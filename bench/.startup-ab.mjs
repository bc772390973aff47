// ad hoc: old vs new build, alternated (not committed)
import { spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { makeProfile, profileEnv, startDisplay, startEditor, waitFor } from "../e2e/harness.mjs";
const builds = { old: "/tmp/startup-base/build/brightquill", new: "/work/wt/startup/build/brightquill" };
const n = Number(process.env.N ?? 8);
const display = await startDisplay();
const work = mkdtempSync(join(tmpdir(), "bq-ab-"));
const shaders = join(work, "shaders");
function run(bin, home) {
  const env = profileEnv(home, { DISPLAY: display.display });
  delete env.MESA_SHADER_CACHE_DISABLE; env.MESA_SHADER_CACHE_DIR = shaders;
  const r = spawnSync("/work/wt/startup/build-bench/paint_watch", ["-t", "100", "-b", "8", "-i", "2500", "--", bin], { env, encoding: "utf8" });
  return JSON.parse(r.stdout.trim().split("\n").pop());
}
const file = join(work, "example.js");
writeFileSync(file, Array.from({ length: 300 }, (_, i) => `function step${i}(value) { return value * ${i} + offset; } // line ${i + 1}`).join("\n") + "\n");
const ed = await startEditor({ args: [file] });
await waitFor(() => ed.execute(`return document.querySelectorAll("#tabs .tab").length === 1 && document.getElementById("app").dataset.ready === "true";`), "tab");
await ed.invoke("window.close").catch(() => {});
await waitFor(() => { try { process.kill(ed.editorPid(), 0); return false; } catch { return true; } }, "end");
await ed.stop({ keepProfile: true });
const restored = ed.home;
for (const b of Object.values(builds)) { const h = makeProfile(); run(b, h); rmSync(h, { recursive: true, force: true }); }
const med = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
for (const scenario of ["fresh", "restored"]) {
  const res = { old: [], new: [] };
  for (let i = 0; i < n; i++) for (const k of i % 2 ? ["new", "old"] : ["old", "new"]) {
    const home = scenario === "fresh" ? makeProfile() : mkdtempSync(join(tmpdir(), "bq-ab-h-"));
    if (scenario === "restored") cpSync(restored, home, { recursive: true, filter: (p) => !p.includes("/runtime/") });
    res[k].push(run(builds[k], home));
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
  for (const key of ["painted", "settled", "rssKb", "pssKb"]) {
    const o = res.old.map((r) => r[key]), w = res.new.map((r) => r[key]);
    const f = key.endsWith("Kb") ? (v) => (v / 1024).toFixed(0) + " MiB" : (v) => v.toFixed(0) + " ms";
    console.log(`${scenario} ${key}: old min ${f(Math.min(...o))} median ${f(med(o))}; new min ${f(Math.min(...w))} median ${f(med(w))}; new/old median ${(med(w) / med(o)).toFixed(2)} (load ${loadavg().map((x) => x.toFixed(1)).join(" ")})`);
  }
}
display.stop();
rmSync(work, { recursive: true, force: true }); rmSync(restored, { recursive: true, force: true });
