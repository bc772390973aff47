import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { anyText, nonBmp } from "../testing/arbitraryText";
import { columnModeField, rectangleField, selectRectangle, type Rectangle } from "./rectangle";
import {
  alignColumns,
  caretsAtLineEnds,
  columnNumbers,
  columnTarget,
  cutColumns,
  fillColumns,
  groupingError,
  insertionLimit,
  intervalOffsets,
  onePerLine,
  selectedForSum,
  sumNumbers,
  writeRows,
  type NumberingAnswers,
} from "./tools";

const extensions = [rectangleField, columnModeField, EditorState.tabSize.of(4), EditorState.allowMultipleSelections.of(true)];
const make = (doc: string, selection?: EditorSelection) => EditorState.create({ doc, selection, extensions });
const run = (state: EditorState, spec: TransactionSpec | null) => (spec ? state.update(spec).state : state);
const rect = (anchorLine: number, anchorColumn: number, line: number, column: number): Rectangle => ({ anchorLine, anchorColumn, line, column });
const withRect = (doc: string, r: Rectangle) => run(make(doc), selectRectangle(make(doc), r));

describe("column numbers", () => {
  const numbers = (rows: number, given: Partial<NumberingAnswers>) =>
    columnNumbers(rows, { start: "1", increment: "1", format: "decimal", width: "0", zeros: false, ...given });

  it.each([
    ["8 to 12 padded on the right", 5, { start: "8" }, ["8 ", "9 ", "10", "11", "12"]],
    ["8 to 12 with leading zeros", 5, { start: "8", zeros: true }, ["08", "09", "10", "11", "12"]],
    ["hexadecimal from -1 with zeros", 2, { start: "-1", format: "hex" as const, zeros: true }, ["FFFFFFFF", "00000000"]],
    ["a minus sign U+2212 and a negative decimal with zeros", 2, { start: "\u22123", increment: "10", zeros: true }, ["-3", "07"]],
    ["hexadecimal first value and a minimum width", 2, { start: "0x1f", width: "4" }, ["31  ", "32  "]],
    ["beyond 64 bits", 2, { start: "18446744073709551615" }, ["18446744073709551615", "18446744073709551616"]],
  ])("%s", (_name, rows, given, expected) => {
    expect(numbers(rows, given)).toEqual(expected);
  });

  it.each([
    [{ start: "-2147483649", format: "hex" as const }, "Negative hexadecimal values must fit in a signed 32-bit integer."],
    [{ start: "1.5" }, "Enter whole numbers for the first value and increment."],
    [{ increment: "1".repeat(101) }, "Enter whole numbers for the first value and increment."],
    [{ width: "101" }, "Enter a minimum width from 0 to 100."],
  ])("refuses %j", (given, sentence) => {
    expect(() => numbers(2, given)).toThrow(sentence);
  });

  it("writes numbers into a column of carets from the caret through the last line", () => {
    const state = make("ab\nab\nab", EditorSelection.single(1));
    const target = columnTarget(state);
    expect(target.kind).toBe("caret");
    expect(run(state, writeRows(state, target, numbers(3, { start: "8" }), false)).doc.toString()).toBe("a8 b\na9 b\na10b");
  });
});

describe("sum", () => {
  it.each([
    [["0.1", "0.2"], ",", "0.3"],
    [["1.234,5", "2,5"], ".", "1237.0"],
    [["1,5 2"], "", "8"],
    [["-0.5"], ",", "-0.5"],
    [["\u22122", "+3", "1,000"], ",", "1001"],
    [[".25", "1"], ",", "1.25"],
    [["9007199254740991", "9007199254740991"], ",", "18014398509481982"],
    [["9999999999999.9", "0.01", "-0.001"], ",", "9999999999999.909"],
    [Array<string>(11).fill("999999999999999"), ",", "10999999999999989"],
  ])("%j with grouping %j is %s", (texts, grouping, total) => {
    expect(sumNumbers(texts, grouping)).toEqual({ total });
  });

  it("tells no numbers, a number over 1,000 digits and a bad grouping apart", () => {
    expect(sumNumbers(["none here"], ",")).toEqual({ none: true });
    expect(sumNumbers(["9".repeat(1001)], ",")).toEqual({ error: "A selected number exceeds 1,000 digits." });
    expect(sumNumbers(["9".repeat(1000)], ",")).toEqual({ total: "9".repeat(1000) });
    expect(sumNumbers(["1"], "-")).toEqual({ error: groupingError });
    expect(sumNumbers(["1"], "ab")).toEqual({ error: groupingError });
  });

  it("sums only the selected part of each range, whether the ranges lie close together or far apart", () => {
    const far = "x".repeat(100);
    const cases: [string, [number, number][], string][] = [
      // "12" of 1234 and all of 5678, the ranges close together.
      ["1234 5678\n90", [[0, 2], [5, 9]], "5690"],
      // The same with text between them much longer than the ranges.
      [`1234${far}5678`, [[0, 2], [104, 108]], "5690"],
      // Touching ranges are two numbers.
      ["1234", [[0, 2], [2, 4]], "46"],
    ];
    for (const [doc, ranges, total] of cases) {
      const state = make(doc, EditorSelection.create(ranges.map(([from, to]) => EditorSelection.range(from, to))));
      expect(sumNumbers(selectedForSum(state), ","), doc).toEqual({ total });
    }
    expect(selectedForSum(make("12")).spans).toEqual([]);
  });

  /** The rule written plainly: every match of the number pattern, summed as big integers at the largest scale. */
  function plainSum(texts: readonly string[], grouping: string) {
    const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\/-]/g, "\\$&");
    const decimal = grouping === "." ? "," : ".";
    const digits = `\\d+${grouping === "" ? "" : `(?:${escape(grouping)}\\d+)*`}`;
    const pattern = new RegExp(`([+\\-\\u2212]?)(?:(${digits})(?:${escape(decimal)}(${digits}))?|${escape(decimal)}(${digits}))`, "g");
    const numbers = texts.flatMap((text) =>
      [...text.matchAll(pattern)].map((m) => ({
        negative: m[1] === "-" || m[1] === "\u2212",
        whole: (m[2] ?? "").replace(/\D/g, ""),
        part: (m[3] ?? m[4] ?? "").replace(/\D/g, ""),
        fraction: m[3] !== undefined || m[4] !== undefined,
      })),
    );
    if (numbers.some((n) => n.whole.length + n.part.length > 1000)) return { error: "A selected number exceeds 1,000 digits." };
    if (numbers.length === 0) return { none: true };
    const scale = numbers.reduce((s, n) => Math.max(s, n.part.length), 0);
    let total = 0n;
    for (const n of numbers) total += (n.negative ? -1n : 1n) * BigInt((n.whole || "0") + n.part.padEnd(scale, "0"));
    let text = (total < 0n ? -total : total).toString();
    if (numbers.some((n) => n.fraction)) text = `${text.padStart(scale + 1, "0").slice(0, -scale)}.${text.padStart(scale + 1, "0").slice(-scale)}`;
    return { total: (total < 0n ? "-" : "") + text };
  }

  it("finds and adds the numbers of any text as the number pattern does, for every grouping, also in touching pieces", () => {
    const numberish = ["-", "+", "\u2212", ".", ",", "0", "7", "9", "1234567", "99999999999999999", "0.000001"];
    // Runs of large numbers, so that sums leave the exact range of a double.
    const numbers = fc
      .array(fc.tuple(fc.constantFrom("", "-", "\u2212"), fc.oneof(fc.bigInt({ min: 0n, max: 10n ** 15n }), fc.bigInt({ min: 0n, max: 10n ** 17n }), fc.bigInt({ min: 0n, max: 10n ** 20n })), fc.constantFrom("", ".5", ".000001", ",25")), { maxLength: 30 })
      .map((parts) => parts.map(([sign, whole, part]) => sign + String(whole) + part).join(" "));
    fc.assert(
      fc.property(
        fc.array(fc.oneof(anyText({ maxLength: 30, extra: numberish }), numbers), { minLength: 1, maxLength: 4 }),
        fc.constantFrom("", ",", ".", " ", "'", "_", "a", nonBmp[0]!),
        (texts, grouping) => {
          const expected = plainSum(texts, grouping);
          expect(sumNumbers(texts, grouping)).toEqual(expected);
          // The same texts as touching pieces of one text: no number runs from one piece into the next.
          const spans = texts.flatMap((_, i) => [texts.slice(0, i).join("").length, texts.slice(0, i + 1).join("").length]);
          expect(sumNumbers({ text: texts.join(""), spans }, grouping)).toEqual(expected);
        },
      ),
      { numRuns: 3000 },
    );
  });
});

describe("insert text at intervals", () => {
  const q = (doc: string, interval: number, more: Partial<Parameters<typeof intervalOffsets>[1]> = {}) =>
    intervalOffsets(doc, { text: "\n", interval, start: 0, limit: doc.length, count: Infinity, ...more });

  it.each([
    ["abcdefgh every 3", "abcdefgh", 3, {}, [3, 6]],
    ["astral characters count once", "\u{1F600}\u{1F600}\u{1F600}\u{1F600}", 2, {}, [4, 8]],
    ["a record count stops early", "abcdefgh", 2, { count: 2 }, [2, 4]],
    ["an offset limit", "abcdefgh", 2, { limit: 5 }, [2, 4]],
    ["from a start offset", "abcdefgh", 3, { start: 1 }, [4, 7]],
  ])("%s", (_name, doc, interval, more, expected) => {
    expect(q(doc, interval, more)).toEqual(expected);
  });

  it("refuses more than 250,000 insertions", () => {
    expect(() => q("x".repeat(250_001), 1)).toThrow(insertionLimit);
    expect(q("x".repeat(250_000), 1)).toHaveLength(250_000);
  });
});

describe("column target and carets", () => {
  it("refuses a range over two lines and makes at most 10,000 carets", () => {
    expect(() => columnTarget(make("ab\ncd", EditorSelection.single(1, 4)))).toThrow(onePerLine);
    const doc = "x\n".repeat(15_000);
    const carets = caretsAtLineEnds(make(doc, EditorSelection.single(0, doc.length)))!;
    expect(carets.ranges).toHaveLength(10_000);
    expect(carets.main.head).toBe(carets.ranges[9_999]!.head);
    expect(caretsAtLineEnds(make("ab"))).toBeNull();
  });

  it("fills a rectangle's left column and selects the text in every row", () => {
    const state = withRect("abc\nabc", rect(1, 1, 2, 2));
    const next = run(state, fillColumns(state, columnTarget(state), "--", false));
    expect(next.doc.toString()).toBe("a--bc\na--bc");
    expect(next.selection.ranges.map((r) => next.sliceDoc(r.from, r.to))).toEqual(["--", "--"]);
  });
});

describe("cut and delete columns", () => {
  it("deletes two columns from a caret at column 4 through the last line, leaving short lines alone", () => {
    const state = make("abcdefg\nab\nabcdefg", EditorSelection.single(3));
    const cut = cutColumns(state, columnTarget(state), 2, false);
    expect(run(state, cut.spec).doc.toString()).toBe("abcfg\nab\nabcfg");
    expect(cut.rows).toEqual(["de", "", "de"]);
  });

  it("splits a straddled tab, blanks with overstrike and refuses overlapping ranges", () => {
    const state = make("a\tbc", EditorSelection.single(0));
    const overTab = withRect("a\tbc", rect(1, 2, 1, 5));
    expect(run(overTab, cutColumns(overTab, columnTarget(overTab), 0, false).spec).doc.toString()).toBe("a c");
    expect(run(overTab, cutColumns(overTab, columnTarget(overTab), 0, true).spec).doc.toString()).toBe("a    c");
    const two = make("abcdef", EditorSelection.create([EditorSelection.cursor(0), EditorSelection.cursor(2)]));
    expect(() => cutColumns(two, columnTarget(two), 3, false)).toThrow("Column cuts on the same line overlap.");
    expect(() => cutColumns(state, columnTarget(state), 0, false)).toThrow("Enter a positive column count, or select columns and enter 0.");
  });
});

describe("alignment", () => {
  it.each([
    ["left", "b   |\nx   |\n"],
    ["center", " b  |\n x  |\n"],
    ["right", "   b|\n   x|\n"],
  ])("%s inside a rectangle leaves a row that does not reach it alone", (how, result) => {
    const state = withRect(" b  |\n  x |\n", rect(1, 0, 3, 4));
    const next = run(state, alignColumns(state, how as "left" | "center" | "right"));
    expect(next.doc.toString()).toBe(result);
  });

  it("centres each range within its own length", () => {
    const state = make("[x   ]", EditorSelection.single(1, 5));
    expect(run(state, alignColumns(state, "center")).doc.toString()).toBe("[ x  ]");
  });
});
