import { describe, expect, test } from "vitest";
import { Contributions, point, Prec } from "./contributions";

describe("contribution points", () => {
  test("keep providers in install order, apart per point, and a point without one does nothing", async () => {
    const c = new Contributions();
    const listeners = point<(note: string) => void>("listeners");
    const other = point<(note: string) => void>("other");
    const heard: string[] = [];
    c.add(listeners, (note) => heard.push(`first ${note}`));
    c.add(listeners, (note) => heard.push(`second ${note}`));
    c.notify(listeners, "a");
    c.notify(other, "b");
    await c.notifyInTurn(other, "c");
    expect(heard).toEqual(["first a", "second a"]);
    expect(c.all(other)).toEqual([]);
    expect(c.last(other)).toBeUndefined();
  });

  test("answer questions with the first defined answer, any true answer, or the last provider", () => {
    const c = new Contributions();
    const guess = point<(name: string) => string | undefined>("guess");
    const off = point<() => boolean>("off");
    const view = point<string>("view");
    expect(c.ask(guess, "a.md")).toBeUndefined();
    expect(c.any(off)).toBe(false);
    c.add(guess, () => undefined);
    c.add(guess, (name) => (name.endsWith(".md") ? "Markdown" : undefined));
    c.add(guess, () => "Plain text");
    c.add(off, () => false);
    c.add(off, () => true);
    c.add(view, "built-in");
    c.add(view, "feature");
    expect([c.ask(guess, "a.md"), c.ask(guess, "a.c")]).toEqual(["Markdown", "Plain text"]);
    expect(c.any(off)).toBe(true);
    expect(c.last(view)).toBe("feature");
  });

  test("waits for each provider in turn, and a removed provider is gone", async () => {
    const c = new Contributions();
    const steps = point<() => Promise<void>>("steps");
    const done: string[] = [];
    c.add(steps, async () => {
      await new Promise((resolve) => setTimeout(resolve, 5));
      done.push("slow");
    });
    const remove = c.add(steps, async () => void done.push("quick"));
    await c.notifyInTurn(steps);
    expect(done).toEqual(["slow", "quick"]);
    const before = c.generation;
    remove();
    remove();
    expect(c.all(steps)).toHaveLength(1);
    expect(c.generation).toBe(before + 1);
  });
});

describe("precedence and combined values", () => {
  test("a provider of higher precedence comes first and takes the last place whatever the install order", () => {
    const c = new Contributions();
    const view = point<string>("view");
    const guess = point<() => string | undefined>("guess");
    c.add(view, "takeover", Prec.high);
    c.add(view, "owner");
    c.add(view, "fallback", Prec.low);
    c.add(view, "later owner");
    expect(c.all(view)).toEqual(["takeover", "owner", "later owner", "fallback"]);
    expect(c.at(view, Prec.default)).toEqual(["owner", "later owner"]);
    expect(c.last(view)).toBe("takeover");
    c.add(guess, () => "default");
    const remove = c.add(guess, () => "first", Prec.highest);
    expect(c.ask(guess)).toBe("first");
    remove();
    expect(c.ask(guess)).toBe("default");
  });

  test("a point's combine makes its one value, made again only after a change of that point", () => {
    const c = new Contributions();
    let made = 0;
    const sizes = point<number, number>("sizes", { combine: (all) => (made++, Math.max(0, ...all)) });
    const other = point<number>("other");
    expect(c.value(sizes)).toBe(0);
    c.add(sizes, 3);
    c.add(sizes, 7, Prec.low);
    expect([c.value(sizes), c.value(sizes)]).toEqual([7, 7]);
    expect(made).toBe(2);
    c.add(other, 1);
    expect(c.value(sizes)).toBe(7);
    expect(made).toBe(2);
    // A point without combine answers its providers.
    expect(c.value(other)).toEqual([1]);
  });
});

describe("areas that join later", () => {
  test("stand where their place in the install order puts them, and a failed load waits for the next use", async () => {
    const c = new Contributions();
    const names = point<string>("names");
    let failing = true;
    c.install({ install: (to) => void to.add(names, "first") });
    c.defer(async () => ({ install: (to) => void to.add(names, "second") }));
    c.defer(async () => {
      if (failing) throw new Error("not served");
      return { install: (to) => void to.add(names, "third") };
    });
    c.install({ install: (to) => void to.add(names, "fourth") });
    c.add(names, "outside an install");
    expect(c.pending).toBe(true);
    await c.loadDeferred();
    expect(c.all(names)).toEqual(["first", "second", "fourth", "outside an install"]);
    expect(c.pending).toBe(true);
    failing = false;
    const loading = c.loadDeferred();
    expect(c.pending).toBe(true);
    await loading;
    expect(c.pending).toBe(false);
    expect(c.all(names)).toEqual(["first", "second", "third", "fourth", "outside an install"]);
  });
});
