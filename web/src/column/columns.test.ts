import { findClusterBreak } from "@codemirror/state";
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { anyText } from "../testing/arbitraryText";
import { displayColumn, nextCell, offsetAtColumn, placeOfColumn } from "./columns";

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

describe("cells", () => {
  // Marks that join or extend the character before them, and the Latin characters just below them.
  const joining = ["\u0301", "\u0300", "\u02ff", "\u200d", "\ufe0f", "\u20e3", "\u{1f3fd}", "\u{1f1e9}\u{1f1ea}", "e"];

  it("step one character and its marks, a tab alone, as the cluster breaks do", () => {
    fc.assert(
      fc.property(anyText({ maxLength: 30, extra: joining }), (text) => {
        for (let i = 0; i <= text.length; i++) {
          expect(nextCell(text, i), `${JSON.stringify(text)} at ${i}`).toBe(text.charCodeAt(i) === 9 ? i + 1 : findClusterBreak(text, i));
        }
      }),
      { numRuns: 500 },
    );
  });
});
