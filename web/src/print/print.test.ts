import { describe, expect, test } from "vitest";
import { boxText, dateCode, parseFormat, usesDate, weekOfYear, type FormatContext } from "./formatCodes";
import { cutPieces, numberWidth } from "./pieces";
import { breakCharacter, convertShown, enteredMargin, readPrintSettings, shownMargin } from "./settings";

const context = (time = new Date(2024, 4, 6, 0, 0, 5)): FormatContext => ({
  name: "notes.txt",
  path: "/home/u/notes.txt",
  firstLine: "First line",
  time,
  locale: "en-US",
});

const boxesText = (format: string, page = 2, total = 3, time?: Date) => {
  const boxes = parseFormat(format, context(time));
  return { left: boxText(boxes.left, page, total), center: boxText(boxes.center, page, total), right: boxText(boxes.right, page, total) };
};

describe("format codes", () => {
  test.each([
    ["&r&p of &t", { left: "", center: "", right: "2 of 3" }],
    ["&l&n", { left: "notes.txt", center: "", right: "" }],
    ["&fl|&f", { left: "First line|/home/u/notes.txt", center: "", right: "" }],
    ["A && B&c%%&x", { left: "A & B", center: "%&x", right: "" }],
    ["&c%I:%M %p", { left: "", center: "12:00 AM", right: "" }],
    ["%j %H %d.%m.%y %Y %w", { left: "127 00 06.05.24 2024 1", center: "", right: "" }],
    ["50%", { left: "50%", center: "", right: "" }],
    ["&q&", { left: "&q&", center: "", right: "" }],
  ])("%s", (format, shown) => expect(boxesText(format)).toEqual(shown));

  test("the page counters are filled per page", () => {
    const boxes = parseFormat("&r&p of &t", context());
    expect([1, 2, 3].map((p) => boxText(boxes.right, p, 3))).toEqual(["1 of 3", "2 of 3", "3 of 3"]);
  });

  test.each([
    // 2023 starts on a Sunday, 2024 on a Monday.
    [new Date(2023, 0, 1), "01", "00"],
    [new Date(2024, 0, 1), "00", "01"],
    [new Date(2024, 0, 7), "01", "01"],
  ])("weeks of %s: %U %s, %W %s", (time, sunday, monday) => {
    expect(dateCode("U", time)).toBe(sunday);
    expect(dateCode("W", time)).toBe(monday);
    expect(weekOfYear(time, false)).toBe(Number(sunday));
  });

  test.each([
    ["%%", false],
    ["&p %% &t", false],
    ["%x", true],
    ["100%% %Y", true],
    ["%q", false],
  ])("%s uses the date: %s", (format, uses) => expect(usesDate(format)).toBe(uses));
});

describe("print settings", () => {
  test("each field falls back on its own", () => {
    const read = readPrintSettings({ margins: { top: 10, left: -1, right: "5" }, wrap: "no", lineNumbers: true, breakCode: 200, footer: 5, marginUnit: "in" });
    expect(read).toMatchObject({ margins: { top: 10 }, wrap: true, lineNumbers: true, breakCode: 12, footer: "", marginUnit: "in" });
    expect(readPrintSettings("not an object").pageBreaks).toBe(true);
  });

  test("break code 13 breaks at line feeds like 10", () => {
    expect(breakCharacter(13)).toBe("\n");
    expect(breakCharacter(10)).toBe("\n");
    expect(breakCharacter(12)).toBe("\f");
  });

  test("margins in inches", () => {
    expect(shownMargin(25.4, "in")).toBe("1");
    expect(shownMargin(10, "in")).toBe("0.393701");
    expect(shownMargin(12.5, "mm")).toBe("12.5");
    expect(enteredMargin("1", "in")).toBe(25.4);
    expect(enteredMargin("", "mm")).toBeUndefined();
    expect(enteredMargin("-2", "mm")).toBeUndefined();
    expect(convertShown("25.4", "mm", "in")).toBe("1");
    expect(convertShown("1", "in", "mm")).toBe("25.4");
  });
});

describe("pieces", () => {
  test("a form feed starts a new piece that keeps counting lines", () => {
    const pieces = cutPieces([{ text: "a\nb\fc\nd\n\fe", firstLine: 1, from: 0 }], "\f");
    expect(pieces).toEqual([
      { firstLine: 1, lines: ["a", "b"], from: 0 },
      { firstLine: 2, lines: ["c", "d", ""], from: 4 },
      { firstLine: 4, lines: ["e"], from: 9 },
    ]);
  });

  test("a line-feed break puts every line on its own page", () => {
    expect(cutPieces([{ text: "x\ny\nz", firstLine: 5, from: 10 }], "\n").map((p) => [p.firstLine, p.lines, p.from])).toEqual([
      [5, ["x"], 10],
      [6, ["y"], 12],
      [7, ["z"], 14],
    ]);
  });

  test("two ranges keep their own first lines; no break character keeps each whole", () => {
    const pieces = cutPieces(
      [
        { text: "l2\fl2b", firstLine: 2, from: 3 },
        { text: "l9", firstLine: 9, from: 30 },
      ],
      null,
    );
    expect(pieces.map((p) => p.firstLine)).toEqual([2, 9]);
    expect(pieces[0]!.lines).toEqual(["l2\fl2b"]);
    expect(numberWidth(10_000)).toBe(5);
  });
});
