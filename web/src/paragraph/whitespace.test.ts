import { describe, expect, it } from "vitest";
import { addIndents, indentLimitText, leadingSpacesToTabs, readLevels, removeIndents, spacesToTabs, tabsToSpaces } from "./whitespace";

describe("tabs and spaces", () => {
  it.each([
    // tab width, start column, text, result
    [4, 0, "a   b", "a\tb"],
    [4, 0, "a  b", "a  b"],
    [4, 0, "abc d", "abc d"],
    [4, 0, "a       b", "a\t\tb"],
    [4, 0, "a      b", "a\t   b"],
    [4, 0, "x\n    y", "x\n\ty"],
    [4, 1, "   b", "\tb"],
    [4, 0, "a\t    b", "a\t\tb"],
    [1, 0, "a   b", "a   b"],
  ])("spaces to tabs at %i from column %i: %j becomes %j", (tabWidth, start, text, result) => {
    expect(spacesToTabs(text, tabWidth, start)).toBe(result);
  });

  it.each([
    [4, 0, "a\t\tb", "a       b"],
    [4, 2, "\tx", "  x"],
    [8, 0, "\ta\n\tb", "        a\n        b"],
    [4, 0, "e\u0301\tx", "e\u0301   x"],
  ])("tabs to spaces at %i from column %i: %j becomes %j", (tabWidth, start, text, result) => {
    expect(tabsToSpaces(text, tabWidth, start)).toBe(result);
  });

  it.each([
    // tab width, start column, at line start, text, result
    [4, 0, true, "     x", "\t x"],
    [4, 0, true, " \t x  y", "\t x  y"],
    [4, 0, true, "   x", "   x"],
    [4, 3, true, " x", "\tx"],
    [4, 0, true, "a\n        b", "a\n\t\tb"],
    [4, 1, false, "    x\n    y", "    x\n\ty"],
  ])("leading spaces to tabs at %i from column %i (line start %s): %j becomes %j", (tabWidth, start, atLineStart, text, result) => {
    expect(leadingSpacesToTabs(text, tabWidth, start, atLineStart)).toBe(result);
  });
});

describe("indent levels", () => {
  it("removes a level of four spaces from a tab and two spaces, leaving two spaces", () => {
    expect(removeIndents(["\t  x"], 4, 4)).toEqual(["  x"]);
  });

  it("rewrites a tab that straddles the new width as spaces, and stops at nothing", () => {
    expect(removeIndents(["\t\tx", "  y", "z", ""], 2, 4)).toEqual(["\t  x", "y", "z", ""]);
    expect(removeIndents(["\t \tx"], 40, 4)).toEqual(["x"]);
  });

  it("adds a tab unit at the line start and a space unit after the leading whitespace, blank lines too", () => {
    expect(addIndents(["a", "  b", ""], 2, "\t")).toEqual(["\t\ta", "\t\t  b", "\t\t"]);
    expect(addIndents(["a", "\t b", ""], 1, "   ")).toEqual(["   a", "\t    b", "   "]);
  });

  it("refuses more than 16 MiB of added indentation", () => {
    expect(() => addIndents(new Array<string>(200_000).fill("x"), 100, "\t")).toThrow(indentLimitText);
  });

  it("takes digits from 1 to 100 only", () => {
    expect(readLevels("100")).toBe(100);
    for (const bad of ["0", "101", "1.5", "", "two"]) expect(() => readLevels(bad)).toThrow("Enter a whole number from 1 to 100.");
  });
});
