// The worker that waits for the next run: handed over once, and dropped when
// it is no longer fresh. A worker thread cannot start here, so a plain event
// target with `terminate` stands in for it; the real one is covered end to end.

import { describe, expect, test } from "vitest";
import { WaitingWorker } from "./client";

class StandIn extends EventTarget {
  terminated = false;
  terminate() {
    this.terminated = true;
  }
}

function waiting() {
  const made: StandIn[] = [];
  const spare = new WaitingWorker(() => {
    const worker = new StandIn();
    made.push(worker);
    return worker as unknown as Worker;
  });
  return { spare, made };
}

describe("the waiting worker", () => {
  test("is handed over once; the next take starts a new one", () => {
    const { spare, made } = waiting();
    spare.prepare();
    spare.prepare();
    expect(made).toHaveLength(1);
    expect(spare.take()).toBe(made[0]);
    expect(spare.ready).toBe(false);
    expect(spare.take()).toBe(made[1]);
    expect(made.map((w) => w.terminated)).toEqual([false, false]);
  });

  test.each(["message", "messageerror", "error"])("a %s before its run ends it and it is not handed over", (type) => {
    const { spare, made } = waiting();
    spare.prepare();
    made[0]!.dispatchEvent(new Event(type));
    expect(made[0]!.terminated).toBe(true);
    expect(spare.ready).toBe(false);
    expect(spare.take()).toBe(made[1]);
  });

  test("once handed over, its events are the run's own", () => {
    const { spare } = waiting();
    spare.prepare();
    const worker = spare.take() as unknown as StandIn;
    worker.dispatchEvent(new Event("message"));
    expect(worker.terminated).toBe(false);
  });

  test("a worker that cannot start leaves none waiting", () => {
    const spare = new WaitingWorker(() => {
      throw new Error("no workers");
    });
    spare.prepare();
    expect(spare.ready).toBe(false);
  });
});
