import { describe, expect, test } from "vitest";
import { escapeInSet, escapeRegex } from "./escape";

// A small seeded generator, so a failure names a case that can be replayed.
function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const punctuation = [..."!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"];
const alphabet = [...punctuation, "a", "Z", "0", " ", "\t", "\n", "\r", "\r\n", "\u2028", "é", "😀", "\u{10FFFF}"];

function randomText(r: () => number): string {
  let text = "";
  for (let i = Math.floor(r() * 12); i > 0; i--) text += alphabet[Math.floor(r() * alphabet.length)];
  return text;
}

describe("escaped text under the Unicode flag", () => {
  test("outside a set it compiles and matches exactly itself", () => {
    const r = random(31337);
    // Each failure is named; one expectation over all of them keeps the loop cheap.
    const failures: string[] = [];
    for (let round = 0; round < 3000; round++) {
      const text = randomText(r) || "-";
      if (!new RegExp(`^${escapeRegex(text)}$`, "u").test(text)) failures.push(`${JSON.stringify(text)} does not match itself`);
      if (new RegExp(`^${escapeRegex(text)}$`, "iu").test(`${text}x`)) failures.push(`${JSON.stringify(text)} matches with a character more`);
    }
    expect(failures).toEqual([]);
  });

  test("inside a set every character stands for itself", () => {
    const r = random(4242);
    const failures: string[] = [];
    for (let round = 0; round < 1000; round++) {
      const text = randomText(r);
      if (!text) continue;
      const set = new RegExp(`^[${escapeInSet(text)}]+$`, "u");
      if (!set.test(text)) failures.push(`${JSON.stringify(text)} is not in its own set`);
      const others = alphabet.filter((c) => ![...c].some((p) => text.includes(p)));
      for (const other of others) if (set.test(other)) failures.push(`${JSON.stringify(other)} in ${JSON.stringify(text)}`);
    }
    expect(failures).toEqual([]);
  });

  test("only the characters special where they stand are escaped", () => {
    expect(escapeRegex(punctuation.join(""))).toBe("!\"#\\$%&'\\(\\)\\*\\+,-\\./:;<=>\\?@\\[\\\\\\]\\^_`\\{\\|\\}~");
    expect(escapeInSet(punctuation.join(""))).toBe("!\"#$%&'()*+,\\-./:;<=>?@\\[\\\\\\]\\^_`{|}~");
  });
});
