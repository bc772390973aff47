import { describe, expect, it } from "vitest";
import { displayColumn, offsetAtColumn, placeOfColumn } from "./columns";

describe("display columns", () => {
  it.each([
    // text, offset, tab size, column
    ["abc", 2, 4, 2],
    ["a\tb", 2, 4, 4],
    ["ab\tc", 3, 4, 4],
    ["\t\tx", 2, 4, 8],
    ["e\u0301x", 2, 4, 1], // a combining mark shares its base's cell
    ["\u{1F600}x", 2, 4, 1], // an astral character is one cell
  ])("%j at %i (tab %i) is column %i", (text, offset, tab, column) => {
    expect(displayColumn(text, offset, tab)).toBe(column);
  });

  it("maps a column back to the first offset at or after it, or the line end", () => {
    expect(offsetAtColumn("a\tb", 2, 4)).toBe(2); // inside the tab: the offset after it
    expect(offsetAtColumn("a\tb", 4, 4)).toBe(2);
    expect(offsetAtColumn("ab", 9, 4)).toBe(2);
  });

  it("places a column inside a tab, on a character and in virtual space", () => {
    expect(placeOfColumn("a\tb", 2, 4)).toEqual({ offset: 1, start: 1, beyond: 0 });
    expect(placeOfColumn("a\tb", 4, 4)).toEqual({ offset: 2, start: 4, beyond: 0 });
    expect(placeOfColumn("ab", 5, 4)).toEqual({ offset: 2, start: 2, beyond: 3 });
  });
});
