// Starting one script run in a worker of its own: the reply, or the reason
// the run ended without one. The worker ends as soon as the run settles.

import { WorkerClient } from "../workers/workerClient";
import type { ScriptInput, ScriptReply, ScriptRequest } from "./protocol";

/** The page's limit for a run; the engine interrupts a script after 10 s itself. */
export const runTimeLimit = 20_000;

export interface ScriptRun {
  result: Promise<ScriptReply>;
  cancel(): void;
}

const texts = {
  busy: "A script is already running.",
  badTimeout: "Invalid script time limit.",
  failed: "Could not start the script runtime.",
  unreadable: "The script result could not be read.",
  timedOut: "The script timed out.",
  canceled: "Script stopped.",
};

const createWorker = () => new Worker(new URL("./editor-script-worker.ts", import.meta.url), { type: "module", name: "editor-script-worker" });

function readable(value: unknown): value is ScriptReply {
  if (typeof value !== "object" || value === null) return false;
  const reply = value as Record<string, unknown>;
  if (typeof reply.error === "string") return true;
  return Array.isArray(reply.documents) && typeof reply.output === "string";
}

export function startScriptRun(source: string, input: ScriptInput, create: () => Worker = createWorker): ScriptRun {
  const client = new WorkerClient<ScriptRequest, unknown>(create, texts);
  const stop = new AbortController();
  const result = (async () => client.run({ source, input }, stop.signal, runTimeLimit))()
    .then(
      (reply): ScriptReply => (readable(reply) ? reply : { error: texts.unreadable }),
      (error: unknown): ScriptReply => {
        if (stop.signal.aborted) return { error: texts.canceled };
        return { error: error instanceof Error || error instanceof DOMException ? error.message || texts.failed : String(error) };
      },
    )
    .finally(() => client.terminate());
  return {
    result,
    cancel: () => stop.abort(new DOMException(texts.canceled, "AbortError")),
  };
}
