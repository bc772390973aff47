import { EditorState, Text } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { bookmarkField, changeBookmarks } from "../bookmarks/state";
import type { BookmarkChange } from "../bookmarks/model";
import { bookmarkDestinations, goToLine, lineFormatText, nextParagraph, pageBreakPosition, previousParagraph } from "./goTo";
import { breakCodeOf } from "../text/pageBreak";

const lines = (n: number, text = (i: number) => `line ${i} of twenty chars`.slice(0, 20)) =>
  Text.of(Array.from({ length: n }, (_, i) => text(i + 1)));

describe("the Go to parser", () => {
  const doc = lines(20);
  const caretLine = 5;
  const caret = doc.line(5).from + 3;

  test.each([
    ["+0", doc.line(5).from + 3],
    ["\u22123", doc.line(2).from + 3],
    ["-3", doc.line(2).from + 3],
    ["+2", doc.line(7).from + 3],
    ["-9", 0],
    ["12", doc.line(12).from],
    ["12:400", doc.line(12).to],
    ["12:5", doc.line(12).from + 4],
    [" 3 ", doc.line(3).from],
  ])("%s goes to %i", (typed, position) => {
    expect(goToLine(doc, caret, caretLine, typed)).toEqual({ ok: true, position });
  });

  test.each(["0", "01", "5:0", "5:", "abc", "+", "1.5", "", "5:01"])("%j is refused", (typed) => {
    expect(goToLine(doc, caret, caretLine, typed)).toEqual({ ok: false, error: lineFormatText });
  });

  test("past the end goes to the document end and says so, digit-grouped", () => {
    const ten = lines(10);
    expect(goToLine(ten, 0, 1, "999")).toEqual({
      ok: true,
      position: ten.length,
      pastEnd: "Line 999 is past the end. The document has 10 lines, so the cursor moved to the end.",
    });
    expect(goToLine(Text.of(["x"]), 0, 1, "1000")).toMatchObject({
      pastEnd: "Line 1,000 is past the end. The document has 1 line, so the cursor moved to the end.",
    });
    expect(goToLine(ten, 0, 1, "+20")).toMatchObject({
      position: ten.length,
      pastEnd: "Line 21 is past the end. The document has 10 lines, so the cursor moved to the end.",
    });
  });

  test("a destination inside a surrogate pair steps back one unit", () => {
    const doc = Text.of(["a😀b"]);
    expect(goToLine(doc, 0, 1, "1:3")).toEqual({ ok: true, position: 1 });
    expect(goToLine(doc, 0, 1, "1:4")).toEqual({ ok: true, position: 3 });
  });
});

describe("page breaks", () => {
  test("the n-th break character, or none", () => {
    expect(pageBreakPosition("a\fb\fc", "\f", 2)).toBe(3);
    expect(pageBreakPosition("a\fb\fc", "\f", 3)).toBeUndefined();
  });
  test.each([
    [undefined, 12],
    [{ breakCode: 13 }, 10],
    [{ breakCode: 35 }, 35],
    [{ breakCode: "12" }, 12],
    [{ breakCode: -1 }, 12],
  ])("stored %j gives %i", (stored, code) => expect(breakCodeOf(stored)).toBe(code));
});

describe("paragraph moves", () => {
  const doc = Text.of(["  one", "two", "", "  ", "  three", "four", "", "five"]);
  const from = (n: number) => doc.line(n).from;

  test("next paragraph skips the rest of the paragraph and the blank lines", () => {
    expect(nextParagraph(doc, 1)).toBe(from(5) + 2);
    expect(nextParagraph(doc, 3)).toBe(from(5) + 2);
    expect(nextParagraph(doc, 6)).toBe(from(8));
    expect(nextParagraph(doc, 8)).toBeUndefined();
  });

  test("previous paragraph goes to this paragraph's start first, then the one above", () => {
    expect(previousParagraph(doc, from(6) + 2, 6)).toBe(from(5) + 2);
    expect(previousParagraph(doc, from(5) + 2, 5)).toBe(from(1) + 2);
    expect(previousParagraph(doc, from(4), 4)).toBe(from(1) + 2);
    expect(previousParagraph(doc, from(1) + 2, 1)).toBeUndefined();
    expect(previousParagraph(doc, from(8), 8)).toBe(from(5) + 2);
  });
});

describe("bookmark destinations", () => {
  // Lines start at 0, 4, 9, 13 and 17.
  const doc = "one\n\tabc\ntwo\nsix\nend";
  const withBookmarks = (...changes: BookmarkChange[]) =>
    EditorState.create({ doc, extensions: [bookmarkField, EditorState.tabSize.of(4)] }).update({
      effects: changes.map((change) => changeBookmarks.of(change)),
    }).state;

  test("none without bookmarks", () => {
    expect(bookmarkDestinations(withBookmarks(), true)).toEqual([]);
  });

  test("manual and search bookmarks come once each in document order, named ones with their name", () => {
    const state = withBookmarks(
      { kind: "toggle", position: 17 },
      { kind: "addSearch", lines: [9, 0, 17] },
      { kind: "name", position: 9, name: "middle" },
    );
    expect(bookmarkDestinations(state, true).map((t) => [t.label, t.position])).toEqual([
      ["Line 1, column 1", 0],
      ["middle · Line 3, column 1", 9],
      ["Line 5, column 1", 17],
    ]);
  });

  test("a remembered caret is the target only with the column setting, its column counting tabs", () => {
    const state = withBookmarks({ kind: "toggle", position: 6 });
    expect(bookmarkDestinations(state, true).map((t) => [t.label, t.position])).toEqual([["Line 2, column 6", 6]]);
    expect(bookmarkDestinations(state, false).map((t) => [t.label, t.position])).toEqual([["Line 2, column 1", 4]]);
  });
});
