// One script run in the engine: a runtime with its limits, the host program
// and the call of `runBrightquillScript`, then everything disposed. The
// worker and the tests give it the engine build they load.

import type { QuickJSContext, QuickJSHandle, QuickJSRuntime, QuickJSWASMModule } from "quickjs-emscripten-core";
import type { ScriptInput, ScriptReply } from "./protocol";

export const memoryLimit = 134_217_728;
export const stackLimit = 1_048_576;
export const engineTimeLimit = 10_000;

/** JSON as a script literal: the two line separators that JSON leaves raw are escaped too. */
export function scriptLiteral(value: unknown): string {
  return JSON.stringify(value).replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029");
}

function thrownText(context: QuickJSContext, handle: QuickJSHandle): string {
  if (context.typeof(handle) === "object") {
    const message = context.getProp(handle, "message");
    try {
      if (context.typeof(message) === "string") return context.getString(message);
    } finally {
      message.dispose();
    }
  }
  const dumped: unknown = context.dump(handle);
  return typeof dumped === "string" ? dumped : JSON.stringify(dumped) ?? String(dumped);
}

/** A new runtime with its limits and an empty context, for one run. */
export interface FreshEngine {
  runtime: QuickJSRuntime;
  context: QuickJSContext;
}

export function freshEngine(quickjs: QuickJSWASMModule): FreshEngine {
  const runtime = quickjs.newRuntime();
  try {
    runtime.setMemoryLimit(memoryLimit);
    runtime.setMaxStackSize(stackLimit);
    return { runtime, context: runtime.newContext() };
  } catch (error) {
    runtime.dispose();
    throw error;
  }
}

/** `fresh`, made ahead of the run, must not have served anything before. */
export function runInEngine(quickjs: QuickJSWASMModule, host: string, source: string, input: ScriptInput, now: () => number = Date.now, fresh?: FreshEngine): ScriptReply {
  let reply: ScriptReply;
  let runtime: QuickJSRuntime | undefined;
  let context: QuickJSContext | undefined;
  try {
    ({ runtime, context } = fresh ?? freshEngine(quickjs));
    const deadline = now() + engineTimeLimit;
    runtime.setInterruptHandler(() => now() > deadline);
    const code = `${host}\n;runBrightquillScript(${scriptLiteral(source)}, ${scriptLiteral(input)});\n`;
    const result = context.evalCode(code, "editor-script.js");
    if (result.error) {
      const message = thrownText(context, result.error);
      result.error.dispose();
      reply = { error: message === "interrupted" ? "The script timed out." : message };
    } else {
      const text = context.typeof(result.value) === "string" ? context.getString(result.value) : undefined;
      result.value.dispose();
      reply = text === undefined ? { error: "The script result could not be read." } : (JSON.parse(text) as ScriptReply);
    }
  } catch (error) {
    reply = { error: error instanceof Error ? error.message : String(error) };
  }
  // After exhausting its memory the engine may refuse to free what it still
  // holds; the reply is made by then, and the worker ends with the run.
  try {
    context?.dispose();
    runtime?.dispose();
  } catch {
    // nothing more to free
  }
  return reply;
}
