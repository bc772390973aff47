// Starting one script run in a worker of its own: the reply, or the reason
// the run ended without one. The worker ends as soon as the run settles.
// After a run, a fresh worker is started and waits, unused, for the next one,
// so that Run does not pay for loading the engine; a worker never serves two runs.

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

/** One fresh worker started ahead of the next run; taking it hands it over for good. */
export class WaitingWorker {
  private waiting: Worker | undefined;
  private drop = () => this.discard();

  constructor(private readonly create: () => Worker) {}

  /** The waiting worker, or a new one when none waits; either way it is no longer kept. */
  take(): Worker {
    const worker = this.waiting;
    if (!worker) return this.create();
    worker.removeEventListener("error", this.drop);
    worker.removeEventListener("message", this.drop);
    worker.removeEventListener("messageerror", this.drop);
    this.waiting = undefined;
    return worker;
  }

  /** Starts a worker to wait, unless one already waits. */
  prepare(): void {
    if (this.waiting) return;
    let worker: Worker;
    try {
      worker = this.create();
    } catch {
      return;
    }
    // A worker that failed or spoke before its run is not fresh: it goes.
    worker.addEventListener("error", this.drop);
    worker.addEventListener("message", this.drop);
    worker.addEventListener("messageerror", this.drop);
    this.waiting = worker;
  }

  discard(): void {
    const worker = this.waiting;
    if (!worker) return;
    this.take();
    worker.terminate();
  }

  get ready(): boolean {
    return this.waiting !== undefined;
  }
}

export const waitingWorker = new WaitingWorker(createWorker);

/** The next run's worker starts once the page has nothing else to do. */
function prepareSoon(): void {
  const later = (globalThis as { requestIdleCallback?: (callback: () => void, options?: { timeout: number }) => number }).requestIdleCallback;
  if (later) later(() => waitingWorker.prepare(), { timeout: 1_000 });
  else setTimeout(() => waitingWorker.prepare(), 0);
}

function readable(value: unknown): value is ScriptReply {
  if (typeof value !== "object" || value === null) return false;
  const reply = value as Record<string, unknown>;
  if (typeof reply.error === "string") return true;
  return Array.isArray(reply.documents) && typeof reply.output === "string";
}

export function startScriptRun(source: string, input: ScriptInput, create?: () => Worker): ScriptRun {
  const own = create === undefined;
  create ??= () => waitingWorker.take();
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
    .finally(() => {
      client.terminate();
      if (own) prepareSoon();
    });
  return {
    result,
    cancel: () => stop.abort(new DOMException(texts.canceled, "AbortError")),
  };
}
