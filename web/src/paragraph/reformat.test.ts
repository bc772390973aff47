import { describe, expect, it } from "vitest";
import { paragraphAround, readParagraphSettings, reformatText, type ParagraphSettings } from "./reformat";

const at = (rightMargin: number, more: Partial<ParagraphSettings> = {}): ParagraphSettings => ({ alignment: "left", rightMargin, ...more });

describe("paragraph reformatting", () => {
  it("justifies at 20: every line but the last reaches column 20, the wider gaps first", () => {
    const text = "abc de\nfgh ij klmnopqrst\n\n   \nuv";
    const out = reformatText(text, at(20, { alignment: "fill" }), 4);
    expect(out).toBe("abc    de   fgh   ij\nklmnopqrst\n\n   \nuv");
    expect(out.split("\n")[0]).toHaveLength(20);
  });

  it("spreads over every gap of a justified line and leaves a one-word line alone", () => {
    const out = reformatText("aa bb cc dd ee ff gg hh ii jjjjjjjjjjjjjjjjjjjjjjjj kk", at(12, { alignment: "fill" }), 4);
    expect(out.split("\n")).toEqual(["aa  bb cc dd", "ee  ff gg hh", "ii", "jjjjjjjjjjjjjjjjjjjjjjjj", "kk"]);
  });

  it("takes a tab-indented first line's tab off the budget at the tab width", () => {
    const text = "\taaaa bbbb cccc dddd";
    expect(reformatText(text, at(20), 4)).toBe("\taaaa bbbb cccc\n\tdddd");
    expect(reformatText(text, at(20), 8)).toBe("\taaaa bbbb\n\tcccc dddd");
  });

  it.each([
    // alignment, margin, left margin, first-line indent, text, result
    ["center", 9, undefined, undefined, "ab", "   ab"],
    ["right", 9, undefined, undefined, "  ab cd", "    ab cd"],
    ["left", 10, 2, undefined, "    one two three", "  one two\n  three"],
    ["left", 10, 2, 0, "one two three four", "one two\n  three\n  four"],
    ["center", 10, undefined, 0, "ab", "    ab"],
    ["left", 4, undefined, undefined, "abcdefgh ij", "abcdefgh\nij"],
  ] as const)("%s at %i (left %s, first %s) lays %j out as %j", (alignment, rightMargin, leftMargin, firstLineIndent, text, result) => {
    const settings: ParagraphSettings = { alignment, rightMargin };
    if (leftMargin !== undefined) settings.leftMargin = leftMargin;
    if (firstLineIndent !== undefined) settings.firstLineIndent = firstLineIndent;
    expect(reformatText(text, settings, 4)).toBe(result);
  });

  it("finds the run of non-blank lines around a line, and none on a blank one", () => {
    const lines = ["a", "", "b", "c", " \t", "d"];
    const around = (n: number) => paragraphAround((k) => lines[k - 1]!, lines.length, n);
    expect(around(4)).toEqual({ first: 3, last: 4 });
    expect(around(6)).toEqual({ first: 6, last: 6 });
    expect(around(5)).toBeUndefined();
  });
});

describe("stored paragraph settings", () => {
  it.each([
    [undefined, { alignment: "left", rightMargin: 80 }],
    [{ alignment: "fill", rightMargin: 72, leftMargin: 4, firstLineIndent: 8 }, { alignment: "fill", rightMargin: 72, leftMargin: 4, firstLineIndent: 8 }],
    [{ alignment: "justify", rightMargin: 72, leftMargin: 4 }, { alignment: "left", rightMargin: 80 }],
    [{ alignment: "right", rightMargin: 401 }, { alignment: "left", rightMargin: 80 }],
    [{ alignment: "right", rightMargin: 10, leftMargin: 10, firstLineIndent: 1.5 }, { alignment: "right", rightMargin: 10 }],
    [[1, 2], { alignment: "left", rightMargin: 80 }],
  ])("%j reads as %j", (stored, read) => {
    expect(readParagraphSettings(stored)).toEqual(read);
  });
});
