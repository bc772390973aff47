import { describe, expect, test } from "vitest";
import {
  byteAtColumn,
  findEncodingOf,
  movedCursor,
  offsetDigits,
  parseHexOffset,
  parseHexPairs,
  revealScroll,
  rowLayout,
  rowSegments,
  rowText,
  rowWindow,
  searchKey,
} from "./rows";

describe("row text", () => {
  test("offset, bytes padded to a full row and printable characters", () => {
    const bytes = [0x4d, 0x5a, 0x00, 0x20, 0x7e, 0x7f, 0x41];
    expect(rowText(bytes, 0x1f0, 8, 8)).toBe("000001F0   4D 5A 00 20 7E 7F 41      MZ. ~.A");
    expect(rowText([], 0, 8, 8)).toBe("00000000   " + " ".repeat(23) + "   ");
  });

  test.each([
    [0, 8],
    [1, 8],
    [0x1_0000_0000, 8],
    [0x1_0000_0001, 9],
  ])("a file of %d bytes has %d offset digits", (size, digits) => {
    expect(offsetDigits(size)).toBe(digits);
  });
});

describe("the byte under a character", () => {
  // "00000000   41 42 43 44 45 46 47 48   ABCDEFGH"
  const { hexStart, charStart } = rowLayout(8, 8);
  test.each([
    ["offset", 3, 8, undefined],
    ["gap after the offset", hexStart - 1, 8, undefined],
    ["first digit", hexStart, 8, 0],
    ["second digit", hexStart + 1, 8, 0],
    ["space after the first byte", hexStart + 2, 8, 0],
    ["last byte's digit", hexStart + 22, 8, 7],
    ["gap between the columns", hexStart + 23, 8, undefined],
    ["gap before the characters", charStart - 1, 8, undefined],
    ["first character", charStart, 8, 0],
    ["last character", charStart + 7, 8, 7],
    ["past the row", charStart + 8, 8, undefined],
    ["past the file's end in hex", hexStart + 9, 3, undefined],
    ["past the file's end in characters", charStart + 3, 3, undefined],
  ])("%s", (_name, column, count, byte) => {
    expect(byteAtColumn(column, 8, 8, count)).toBe(byte);
  });
});

describe("marks", () => {
  const text = rowText([0x41, 0x42, 0x43, 0x44], 0, 4, 8);
  const { hexStart, charStart } = rowLayout(8, 4);

  test("a match with the spaces between its bytes and the cursor byte inside it", () => {
    const segments = rowSegments(text, 4, 8, 4, 2, { from: 1, to: 3 });
    expect(segments.map((s) => [s.text, s.marks.join("+")])).toEqual([
      [text.slice(0, hexStart + 3), ""],
      ["42 ", "hex-match"],
      ["43", "hex-match+hex-cursor-byte"],
      [text.slice(hexStart + 8, charStart + 1), ""],
      ["B", "hex-match"],
      ["C", "hex-match+hex-cursor-byte"],
      ["D", ""],
    ]);
    expect(segments.map((s) => s.text).join("")).toBe(text);
  });

  test("a match that starts on an earlier row marks only this row's part", () => {
    const segments = rowSegments(text, 4, 8, 4, undefined, { from: -3, to: 1 });
    expect(segments.filter((s) => s.marks.length > 0).map((s) => s.text)).toEqual(["41", "A"]);
  });
});

describe("cursor moves", () => {
  test.each([
    ["ArrowLeft", false, 0, 0],
    ["ArrowRight", false, 5, 6],
    ["ArrowDown", false, 5, 21],
    ["ArrowDown", false, 4990, 4999],
    ["ArrowUp", false, 5, 0],
    ["PageDown", false, 0, 48],
    ["PageUp", false, 100, 52],
    ["Home", false, 37, 32],
    ["End", false, 37, 47],
    ["Home", true, 37, 0],
    ["End", true, 37, 4999],
  ])("%s (ctrl %s) from %d goes to %d", (key, ctrl, from, to) => {
    expect(movedCursor(key, ctrl, from, 16, 5000, 3)).toBe(to);
  });

  test("Down on the last row of a page keeps the column on the next page", () => {
    expect(movedCursor("ArrowDown", false, 4096 - 16 + 5, 16, 10000, 3)).toBe(4096 + 5);
  });

  test("other keys are not moves", () => {
    expect(movedCursor("a", false, 0, 16, 10, 1)).toBeUndefined();
    expect(movedCursor("ArrowLeft", true, 3, 16, 10, 1)).toBeUndefined();
  });
});

describe("box readers", () => {
  test.each([
    ["4D 5A", [0x4d, 0x5a]],
    ["4d5a", [0x4d, 0x5a]],
    [" 4 D\t5a ", [0x4d, 0x5a]],
    ["", []],
    ["4D5", undefined],
    ["4G", undefined],
    ["0x4D", undefined],
  ])("pairs %j", (text, bytes) => {
    expect(parseHexPairs(text)).toEqual(bytes);
  });

  test.each([
    ["1F", 0x1f],
    [" 0x1f ", 0x1f],
    ["0X10", 16],
    ["", undefined],
    ["0x", undefined],
    ["-1", undefined],
    ["12 34", undefined],
    ["FFFFFFFFFFFFFFFF", undefined],
  ])("offset %j", (text, offset) => {
    expect(parseHexOffset(text)).toBe(offset);
  });
});

test("'4d5a' and '4D 5A' are one search key; text mode is another", () => {
  expect(searchKey("bytes", "utf8", "4d5a")).toBe(searchKey("bytes", "utf8", "4D 5A"));
  expect(searchKey("bytes", "utf8", "4D5A")).not.toBe(searchKey("text", "utf8", "4D5A"));
  expect(searchKey("bytes", "utf8", "41")).toBe(searchKey("bytes", "latin1", "41"));
  expect(searchKey("text", "utf8", "a")).not.toBe(searchKey("text", "latin1", "a"));
});

test.each([
  [undefined, "utf8"],
  ["utf8-bom", "utf8"],
  ["utf16-le-no-bom", "utf16-le"],
  ["shift-jis", "shift-jis"],
] as const)("text mode of a %s tab searches in %s", (tabEncoding, encoding) => {
  expect(findEncodingOf(tabEncoding)).toBe(encoding);
});

describe("the rows drawn", () => {
  // A page of 256 rows of 17.5 px below 6 px of padding, in views of a few heights.
  const rowHeight = 17.5;
  const padTop = 6;
  const count = 256;
  const span = padTop * 2 + count * rowHeight;

  test("every row that shows any part of itself is drawn, and nothing past the page", () => {
    for (const height of [1, 100, 433, span]) {
      for (let scrollTop = 0; scrollTop <= span - height; scrollTop += 7.25) {
        const { from, to } = rowWindow(scrollTop, height, padTop, rowHeight, count);
        expect(from).toBeGreaterThanOrEqual(0);
        expect(to).toBeLessThanOrEqual(count);
        for (let i = 0; i < count; i++) {
          const top = padTop + i * rowHeight;
          if (top < scrollTop + height && top + rowHeight > scrollTop) expect(i >= from && i < to, `${scrollTop} ${height} ${i}`).toBe(true);
        }
      }
    }
    expect(rowWindow(0, 400, padTop, rowHeight, 0)).toEqual({ from: 0, to: 0 });
    // Rows not measured yet are all drawn.
    expect(rowWindow(0, 0, 0, 0, count)).toEqual({ from: 0, to: count });
  });

  test.each([
    ["a row in sight stays", 100, 10, 100],
    ["a row above comes to the top", 500, 10, padTop + 10 * rowHeight],
    ["a row below comes to the bottom", 0, 40, padTop + 41 * rowHeight - 400],
    ["the last row", 0, count - 1, padTop + count * rowHeight - 400],
  ])("%s", (_what, scrollTop, index, expected) => {
    expect(revealScroll(scrollTop, 400, padTop, rowHeight, index)).toBeCloseTo(expected);
  });
});
