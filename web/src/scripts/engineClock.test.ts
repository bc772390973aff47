// @vitest-environment node
// The engine's time limit on the real clock. Alone in its file, its ten real
// seconds run beside the other engine tests, which step a clock of their own.

import variant from "@jitl/quickjs-singlefile-mjs-release-sync";
import host from "virtual:editor-script-host";
import { newQuickJSWASMModuleFromVariant } from "quickjs-emscripten-core";
import { expect, test } from "vitest";
import { runInEngine } from "./engine";

test("the time limit runs on the real clock", async () => {
  const quickjs = await newQuickJSWASMModuleFromVariant(variant);
  const started = Date.now();
  expect(runInEngine(quickjs, host, "while (true) {}", { active: null, documents: [] })).toEqual({ error: "The script timed out." });
  expect(Date.now() - started).toBeGreaterThanOrEqual(9_900);
}, 60_000);
