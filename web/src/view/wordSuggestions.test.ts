import { describe, expect, test } from "vitest";
import { cutAt, suggestWords, windowStart } from "./wordSuggestions";

describe("word suggestions", () => {
  test("nearest first, each once, case ignored, never the typed word", () => {
    expect(suggestWords("alpha Alpine alps beta alpha al", "al", false)).toEqual(["alpha", "alps", "Alpine"]);
    expect(suggestWords("al al al", "al", false)).toEqual([]);
  });

  test("words may hold combining marks and digits but start with a letter, digit or underscore", () => {
    expect(suggestWords("cafe\u0301 caf9 _caf", "caf", false)).toEqual(["caf9", "cafe\u0301"]);
    expect(suggestWords("x _under", "_u", false)).toEqual(["_under"]);
  });

  test("at most 200 words", () => {
    const text = Array.from({ length: 300 }, (_, i) => `w${i}`).join(" ");
    const words = suggestWords(text, "w", false);
    expect(words).toHaveLength(200);
    expect(words[0]).toBe("w299");
  });

  test("the window never starts inside a character and a cut first word is skipped", () => {
    const text = "x😀abc abd";
    // 3 units before "abc": the window would start on the low surrogate of the emoji.
    const start = windowStart(text, text.length, text.length - 2);
    expect(start).toBe(3);
    expect(cutAt(text, 3)).toBe(false);
    const plain = "zzabc abd ab";
    expect(cutAt(plain, 2)).toBe(true);
    expect(suggestWords(plain.slice(2, 10), "ab", true)).toEqual(["abd"]);
  });
});
