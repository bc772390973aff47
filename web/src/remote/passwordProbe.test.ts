import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { passwordProbe } from "./passwordProbe";

/** A keyring whose answers the test gives by hand. */
function keyring() {
  const asked: string[] = [];
  const answers: ((remembered: boolean) => void)[] = [];
  const fails: (() => void)[] = [];
  const ask = (server: string) =>
    new Promise<boolean>((resolve, reject) => {
      asked.push(server);
      answers.push(resolve);
      fails.push(() => reject(new Error("no keyring")));
    });
  return { asked, ask, answer: (i: number, remembered: boolean) => answers[i]!(remembered), fail: (i: number) => fails[i]!() };
}

describe("passwordProbe", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("asks once after the typing rests, not on every key", async () => {
    const k = keyring();
    const shown: boolean[] = [];
    const probe = passwordProbe(k.ask, (r) => shown.push(r), 500);
    for (const host of ["1", "12", "127", "127.0.0.1"]) {
      probe.typed(`bqtest@${host}`);
      vi.advanceTimersByTime(200);
    }
    expect(k.asked).toEqual([]);
    vi.advanceTimersByTime(300);
    expect(k.asked).toEqual(["bqtest@127.0.0.1"]);
    k.answer(0, true);
    await vi.runAllTimersAsync();
    expect(shown.at(-1)).toBe(true);
  });

  it("keeps one question at a time and shows only the answer for the latest fields", async () => {
    const k = keyring();
    const shown: boolean[] = [];
    const probe = passwordProbe(k.ask, (r) => shown.push(r), 500);
    probe.changed("a");
    probe.changed("b");
    probe.typed("c");
    vi.advanceTimersByTime(500);
    expect(k.asked).toEqual(["a"]);
    k.answer(0, true);
    await vi.runAllTimersAsync();
    expect(k.asked).toEqual(["a", "c"]);
    expect(shown.includes(true)).toBe(false);
    k.answer(1, true);
    await vi.runAllTimersAsync();
    expect(shown.at(-1)).toBe(true);
  });

  it("clears at once, counts a failure as no, asks nothing for incomplete fields and stops with the dialog", async () => {
    const k = keyring();
    const shown: boolean[] = [];
    const probe = passwordProbe(k.ask, (r) => shown.push(r), 500);
    probe.changed("a");
    k.answer(0, true);
    await vi.runAllTimersAsync();
    expect(shown.at(-1)).toBe(true);
    probe.typed(undefined);
    expect(shown.at(-1)).toBe(false);
    vi.advanceTimersByTime(1000);
    expect(k.asked).toEqual(["a"]);
    probe.changed("b");
    k.fail(1);
    await vi.runAllTimersAsync();
    expect(shown.at(-1)).toBe(false);
    probe.typed("c");
    probe.stop();
    vi.advanceTimersByTime(1000);
    expect(k.asked).toEqual(["a", "b"]);
    probe.changed("d");
    expect(k.asked).toEqual(["a", "b"]);
  });
});
