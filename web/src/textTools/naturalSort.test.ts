import { beforeAll, expect, test } from "vitest";
import { pinCollationLocale } from "../text/collation";
import { naturalCompare, naturalSort } from "./naturalSort";

beforeAll(() => pinCollationLocale("en-US"));

/** A small deterministic random source. */
function random(seed: number): () => number {
  return () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
}

test("the fast path gives the collator's order on 10,000 random lines", () => {
  const next = random(7);
  const alphabet = "aAbBzZ 0123456789-_.,!~`'\"#(){}[]|/\\@^+=<>?:;é\t";
  const lines = Array.from({ length: 10_000 }, () => {
    const length = Math.floor(next() * 12);
    let line = "";
    for (let i = 0; i < length; i++) line += alphabet[Math.floor(next() * (next() < 0.1 ? alphabet.length : alphabet.length - 2))];
    return line;
  });
  expect(naturalSort(lines)).toEqual([...lines].sort(naturalCompare));
  expect(naturalSort(lines, true)).toEqual([...lines].sort((a, b) => naturalCompare(b, a)));
});

test("numbers by value, leading zeros and case only as tie-breaks", () => {
  expect(naturalSort(["a10", "a9", "A9", "a09", "a-1", "a 1", "b", "é"])).toEqual(["a 1", "a-1", "a09", "a9", "A9", "a10", "b", "é"]);
});

test("digit runs longer than one length digit still compare by value", () => {
  const long = ["x" + "1".repeat(200), "x" + "9".repeat(127), "x" + "2".repeat(128), "x" + "9".repeat(126)];
  expect(naturalSort(long)).toEqual([...long].sort(naturalCompare));
});

test("a long run of equal lines keeps every line", () => {
  const lines = [...Array.from({ length: 200_000 }, (_, i) => (i % 2 ? "Same" : "same")), "a"];
  const sorted = naturalSort(lines);
  expect(sorted[0]).toBe("a");
  expect(sorted.slice(1, 100_001).every((l) => l === "same")).toBe(true);
  expect(sorted.length).toBe(lines.length);
});
