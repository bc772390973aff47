import { Chunk } from "@codemirror/merge";
import { Text } from "@codemirror/state";
import { expect, test } from "vitest";
import { anchoredDiff, dialogDiffConfig } from "./diff";

/** Applies the changes of a diff of a and b to a; the result must be b. */
function applied(a: string, b: string): string {
  let out = "";
  let at = 0;
  for (const c of anchoredDiff(a, b)) {
    expect(c.fromA).toBeGreaterThanOrEqual(at);
    out += a.slice(at, c.fromA) + b.slice(c.fromB, c.toB);
    at = c.toA;
  }
  return out + a.slice(at);
}

test("the anchored diff turns one text into the other, repeated lines and line ends included", () => {
  let seed = 7;
  const random = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
  const words = ["a", "b", "same", "x y", "", "tail"];
  for (let round = 0; round < 200; round++) {
    const make = () => Array.from({ length: random(12) }, () => words[random(words.length)]).join("\n") + (random(2) ? "\n" : "");
    const a = make();
    const b = make();
    expect(applied(a, b)).toBe(b);
  }
});

test("scattered one-line edits in a long text stay separate differences", () => {
  const lines = Array.from({ length: 20000 }, (_, i) => `L${String(i).padStart(6, "0")} abcdefghi`);
  const changed = lines.map((line, i) => (i % 100 === 50 ? `C${line.slice(1)}` : line));
  const chunks = Chunk.build(Text.of([...lines, ""]), Text.of([...changed, ""]), dialogDiffConfig);
  expect(chunks.length).toBe(200);
});
