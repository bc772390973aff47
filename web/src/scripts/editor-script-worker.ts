// "editor-script-worker": one script run in the engine, off the page thread.
// The engine's WebAssembly is part of this worker's own file; it is loaded,
// and the run's runtime made, as soon as the worker starts, so a worker
// started ahead of its run is ready.

import variant from "@jitl/quickjs-singlefile-browser-release-sync";
import host from "virtual:editor-script-host";
import { newQuickJSWASMModuleFromVariant } from "quickjs-emscripten-core";
import { freshEngine, runInEngine, type FreshEngine } from "./engine";
import type { ScriptRequest } from "./protocol";

const scope = self as unknown as { onmessage: ((event: MessageEvent<ScriptRequest & { id: number }>) => void) | null; postMessage(message: unknown): void };

const engine = newQuickJSWASMModuleFromVariant(variant).then((quickjs) => {
  let fresh: FreshEngine | undefined;
  try {
    fresh = freshEngine(quickjs);
  } catch {
    // the run makes its own and reports why it cannot
  }
  return { quickjs, fresh };
});
// A failed load is reported to the run that asks for it.
engine.catch(() => undefined);

scope.onmessage = (event) => {
  scope.onmessage = null;
  const { id, source, input } = event.data;
  void engine.then(
    ({ quickjs, fresh }) => scope.postMessage({ id, result: runInEngine(quickjs, host, source, input, Date.now, fresh) }),
    (error: unknown) => scope.postMessage({ id, result: { error: error instanceof Error ? error.message : "Could not start the script runtime." } }),
  );
};
