// One request at a time to a module worker: replies matched by identifier,
// a time limit, abort signals, and the worker ended after any failure.

export interface WorkerTexts {
  busy: string;
  badTimeout: string;
  failed: string;
  unreadable: string;
  timedOut: string;
  canceled: string;
}

interface Running {
  id: number;
  reject: (error: unknown) => void;
  cleanUp: () => void;
}

export class WorkerClient<Request extends object, Result> {
  private worker: Worker | undefined;
  private running: Running | undefined;
  private nextId = 1;

  constructor(
    private readonly create: () => Worker,
    private readonly texts: WorkerTexts,
  ) {}

  run(request: Request, signal?: AbortSignal, timeout = 5_000): Promise<Result> {
    if (this.running) return Promise.reject(new Error(this.texts.busy));
    if (!Number.isFinite(timeout) || timeout < 1 || timeout > 2_147_483_647) return Promise.reject(new RangeError(this.texts.badTimeout));
    if (signal?.aborted) return Promise.reject(signal.reason);
    const worker = (this.worker ??= this.create());
    const id = this.nextId++;
    return new Promise<Result>((resolve, reject) => {
      const fail = (error: unknown, end: boolean) => {
        cleanUp();
        if (end) this.end();
        reject(error);
      };
      const onMessage = (event: MessageEvent<unknown>) => {
        const reply = event.data as { id?: unknown; result?: unknown; error?: unknown } | null;
        if (typeof reply !== "object" || reply === null || typeof reply.id !== "number") {
          fail(new Error(this.texts.unreadable), true);
          return;
        }
        if (reply.id !== id) return;
        if (typeof reply.error === "string") {
          fail(new Error(reply.error), false);
          return;
        }
        if (!("result" in reply)) {
          fail(new Error(this.texts.unreadable), true);
          return;
        }
        cleanUp();
        resolve(reply.result as Result);
      };
      const onError = (event: ErrorEvent) => {
        event.preventDefault();
        fail(new Error(event.message || this.texts.failed), true);
      };
      const onMessageError = () => fail(new Error(this.texts.unreadable), true);
      const onAbort = () => fail(signal!.reason, true);
      const timer = setTimeout(() => fail(new DOMException(this.texts.timedOut, "TimeoutError"), true), timeout);
      const cleanUp = () => {
        clearTimeout(timer);
        worker.removeEventListener("message", onMessage);
        worker.removeEventListener("error", onError);
        worker.removeEventListener("messageerror", onMessageError);
        signal?.removeEventListener("abort", onAbort);
        this.running = undefined;
      };
      worker.addEventListener("message", onMessage);
      worker.addEventListener("error", onError);
      worker.addEventListener("messageerror", onMessageError);
      signal?.addEventListener("abort", onAbort);
      this.running = { id, reject: (error) => fail(error, true), cleanUp };
      worker.postMessage({ id, ...request });
    });
  }

  /** Cancels a running request, or ends the idle worker. */
  terminate(): void {
    if (this.running) this.running.reject(new DOMException(this.texts.canceled, "AbortError"));
    else this.end();
  }

  private end(): void {
    this.worker?.terminate();
    this.worker = undefined;
  }
}
