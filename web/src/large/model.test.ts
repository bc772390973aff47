import { describe, expect, test } from "vitest";
import {
  lineBeforeEnd,
  matchSelection,
  nextPageOffset,
  pageTextToSave,
  parseHexOffset,
  parseLineNumber,
  previousPageOffset,
  readDraft,
  replaceQuestion,
  replacedMessage,
  searchStart,
  statusLine,
} from "./model";

describe("the page text a save writes", () => {
  test.each([
    ["an edit inside a CR LF line keeps the breaks around it", "one\r\ntwo\r\nthree\r\n", "one\ntwo!\nthree\n", "one\r\ntwo!\r\nthree\r\n"],
    ["a new line in a CR LF page gets CR LF", "one\r\ntwo\r\n", "one\nnew\ntwo\n", "one\r\nnew\r\ntwo\r\n"],
    ["mixed breaks stay as they were; new ones take the first", "a\nb\r\nc\rd", "a\nb\nX\nc\nd", "a\nb\r\nX\nc\rd"],
    ["a page without a break inserts LF", "abc", "ab\nc", "ab\nc"],
    ["an unchanged page is the same bytes", "x\ry\r\nz", "x\ny\nz", "x\ry\r\nz"],
    ["deleting a line takes its break with it", "a\r\nb\r\nc", "a\nc", "a\r\nc"],
  ])("%s", (_name, loaded, edited, saved) => {
    expect(pageTextToSave(loaded, edited)).toBe(saved);
  });

  test("a lone CR before an inserted LF break stays its own break", () => {
    // The page's first break is LF; the line after a lone CR gets a new line at its start.
    expect(pageTextToSave("a\nb\rc", "a\nb\n\nc")).toBe("a\nb\r\r\nc");
  });
});

describe("the line and offset boxes", () => {
  test.each([
    ["1,000", 1000],
    [" 12 ", 12],
    ["1 000", 1000],
    ["0", undefined],
    ["abc", undefined],
    ["", undefined],
    ["-3", undefined],
    ["1.5", undefined],
  ])("line %j", (text, line) => expect(parseLineNumber(text)).toBe(line));

  test.each([
    ["ff", 256, 255],
    ["0x1A", 256, 26],
    [" 0X10 ", 256, 16],
    ["100", 256, undefined],
    ["0x", 256, undefined],
    ["12g", 256, undefined],
    ["", 256, undefined],
  ])("offset %j in a file of %d bytes", (text, size, offset) => expect(parseHexOffset(text, size)).toBe(offset));

  test("the line asked for after an answer at the end of the file", () => {
    expect(lineBeforeEnd(5, 3)).toBe(2);
    expect(lineBeforeEnd(3, 10)).toBe(2);
    expect(lineBeforeEnd(4, undefined)).toBe(3);
  });
});

test("paging stops at both ends", () => {
  expect(previousPageOffset(0)).toBeUndefined();
  expect(previousPageOffset(1000)).toBe(0);
  expect(previousPageOffset(200000)).toBe(200000 - 65536);
  expect(nextPageOffset(0, { text: "x", start: 0, end: 65530 }, 70000)).toBe(65536);
  expect(nextPageOffset(0, { text: "x", start: 0, end: 70000 }, 70000)).toBeUndefined();
  expect(nextPageOffset(0, undefined, 65536)).toBeUndefined();
});

test("the status line", () => {
  const page = { text: "a\nb\n", start: 1000, end: 66000 };
  const lines = { first: 1200, total: 1500000, start: 1000 };
  expect(statusLine({ page, lines, shownLines: 3, size: 17000000, edited: false, readOnly: false })).toBe(
    "Lines 1,200–1,202 of 1,500,000 · Bytes 1,000–65,999 of 17,000,000",
  );
  expect(statusLine({ page, lines: { ...lines, start: 0 }, shownLines: 3, size: 17000000, edited: true, readOnly: true })).toBe(
    "Bytes 1,000–65,999 of 17,000,000 · Unsaved page",
  );
  expect(statusLine({ page: { text: "", start: 5, end: 5 }, lines, shownLines: 1, size: 5, edited: false, readOnly: true })).toBe(
    "No text on this page · Read-only",
  );
});

test("a search continues after the memo's match only with the same query and flags", () => {
  const memo = { query: "x", regex: false, acrossLines: false, offset: 500 };
  expect(searchStart(memo, "x", false, false, 0)).toEqual({ cursor: 500, inclusive: false });
  expect(searchStart(memo, "x", true, false, 7)).toEqual({ cursor: 7, inclusive: true });
  expect(searchStart(memo, "y", false, false, 7)).toEqual({ cursor: 7, inclusive: true });
  expect(searchStart(undefined, "x", false, false, 7)).toEqual({ cursor: 7, inclusive: true });
});

test("the match selection on a page loaded for a match", () => {
  expect(matchSelection("foo\r\nbar", "foo\r\nb")).toEqual({ from: 0, to: 5 });
  expect(matchSelection("ab", "abc")).toEqual({ from: 0, to: 2 });
  expect(matchSelection("xyz", "ab")).toBeUndefined();
});

test("Replace All's question and message", () => {
  expect(replaceQuestion(1, "big.txt", false)).toBe("Replace 1 match in big.txt on disk?");
  expect(replaceQuestion(12345, "big.txt", true)).toBe("Delete 12,345 matches in big.txt on disk?");
  expect(replacedMessage(2, "big.txt", false)).toBe("Replaced 2 matches in big.txt");
  expect(replacedMessage(1, "big.txt", true)).toBe("Deleted 1 match in big.txt");
});

test("a stored page edit is read only when it has the right shape", () => {
  const draft = { page: { text: "a", start: 0, end: 1 }, text: "b", offset: 0 };
  expect(readDraft(draft)).toEqual(draft);
  expect(readDraft({ ...draft, offset: -1 })).toBeUndefined();
  expect(readDraft({ ...draft, page: { text: "a", start: 4, end: 1 } })).toBeUndefined();
  expect(readDraft("text")).toBeUndefined();
  expect(readDraft(null)).toBeUndefined();
});
