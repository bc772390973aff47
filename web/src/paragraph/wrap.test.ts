import { describe, expect, it } from "vitest";
import { readWrapColumn, wrapText } from "./wrap";

describe("wrap at column", () => {
  it.each([
    // column, tab width, text, result
    [10, 4, "abcdefghijklmnopqrstuvwxy", "abcdefghij\nklmnopqrst\nuvwxy"],
    [10, 4, "aaaa bbbb cccc", "aaaa bbbb\ncccc"],
    [6, 4, "aaaaaa bbb", "aaaaaa\nbbb"],
    [6, 4, "aaaa     bbb", "aaaa\nbbb"],
    [6, 4, "  aaaaaaaa", "  aaaa\naaaa"],
    [5, 4, "abcde   ", "abcde"],
    [8, 4, "\tab\tcd", "\tab\ncd"],
    [2, 4, "\t\tx", "\t\n\t\nx"],
    [10, 4, "one\n\ntwo", "one\n\ntwo"],
    [3, 4, "e\u0301e\u0301e\u0301e\u0301", "e\u0301e\u0301e\u0301\ne\u0301"],
  ])("at %i (tab %i) %j becomes %j", (column, tabWidth, text, result) => {
    expect(wrapText(text, column, tabWidth)).toBe(result);
  });

  it("takes digits from 1 to 10,000 only", () => {
    expect(readWrapColumn("10000")).toBe(10000);
    expect(readWrapColumn("007")).toBe(7);
    for (const bad of ["0", "10001", "-5", "7.5", "", "ten"]) expect(() => readWrapColumn(bad)).toThrow("Enter a column between 1 and 10,000.");
  });
});
