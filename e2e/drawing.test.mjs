// How the window draws: on software OpenGL (Xvfb without a graphics device) the
// page paints on the CPU; BRIGHTQUILL_DRAWING chooses either way.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { startEditor, waitFor } from "./harness.mjs";
import { pageReady } from "./page.mjs";

const softwareOnly = !existsSync("/dev/dri");

/** The web process under the editor's process. */
function webProcess(editorPid) {
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === editorPid && readFileSync(`/proc/${name}/comm`, "utf8").startsWith("WebKitWebProces")) return Number(name);
    } catch {
      // Ended meanwhile.
    }
  }
  return undefined;
}

/** Threads of the software rasteriser in `pid`: there only while OpenGL draws. */
function rasteriserThreads(pid) {
  let count = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      if (readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").startsWith("llvmpipe")) count++;
    } catch {
      // Ended meanwhile.
    }
  }
  return count;
}

test("on software OpenGL the page paints on the CPU unless BRIGHTQUILL_DRAWING asks for the compositor", { skip: !softwareOnly && "this machine has a graphics device" }, async () => {
  for (const [env, compositor] of [[{}, false], [{ BRIGHTQUILL_DRAWING: "gl" }, true], [{ BRIGHTQUILL_DRAWING: "cpu" }, false]]) {
    const editor = await startEditor({ env });
    try {
      await pageReady(editor);
      // Drawn: two frames after the page is ready.
      await editor.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
      const web = await waitFor(() => webProcess(editor.editorPid()), "the web process");
      if (compositor) await waitFor(() => rasteriserThreads(web) > 0, "OpenGL drawing in the web process");
      else assert.equal(rasteriserThreads(web), 0, `drawing ${JSON.stringify(env)} uses OpenGL`);
    } finally {
      await editor.stop();
    }
  }
});
