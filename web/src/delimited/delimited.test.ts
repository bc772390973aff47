import { beforeAll, describe, expect, test } from "vitest";
import { pinCollationLocale } from "../text/collation";
import { readWidths, scanWidths, toDelimited, toFixedWidth } from "./fixedWidth";
import { GridPages, shownValue } from "./grid";
import { convertSeparator, readAll, readSeparator, writeField } from "./records";
import { sortRecords } from "./sortRecords";

beforeAll(() => pinCollationLocale("en-US"));

const values = (text: string, separator = ",", quotes = '"') => readAll(text, separator, quotes).map((r) => r.fields.map((f) => f.value));
const failure = (run: () => unknown) => {
  try {
    run();
  } catch (error) {
    return error instanceof Error ? error.message : error;
  }
  return undefined;
};

describe("separator entry", () => {
  test.each([
    [" Comma ", ","],
    ["tab", "\t"],
    ["\\t", "\t"],
    ["^T", "\t"],
    ["\t", "\t"],
    ["semicolon", ";"],
    ["PIPE", "|"],
    [" ", " "],
    [" # ", "#"],
    ["é", "é"],
  ])("%j gives %j", (entry, separator) => expect(readSeparator(entry)).toBe(separator));

  // "constructor" and "__proto__" once named members of the table's prototype.
  test.each(['"', "ab", "", "\n", "constructor", "__proto__"])("%j is refused", (entry) => {
    expect(failure(() => readSeparator(entry))).toBe("Enter one separator character, or ^t for tab.");
  });
});

describe("record reader", () => {
  test.each([
    ["", [[""]]],
    ["a,b\n", [["a", "b"]]],
    ["a\n\nb", [["a"], [""], ["b"]]],
    ['"x,""y""",z', [['x,"y"', "z"]]],
    ['"multi\nline",2\n3', [["multi\nline", "2"], ["3"]]],
    ["it's,ok", [["it's", "ok"]]],
    ['a,""', [["a", ""]]],
  ])("%j", (text, records) => expect(values(text)).toEqual(records));

  test.each([
    ['ok\nab"c,d', "Invalid quoted field on line 2."],
    ['"a"x,b', "Invalid quoted field on line 1."],
    ['a\n"open,\nb', "Invalid quoted field on line 2."],
  ])("%j fails", (text, message) => expect(failure(() => values(text))).toBe(message));

  test("with the single quote as the only quote character a double quote is literal", () => {
    expect(values('ab"c,\'x,y\'', ",", "'")).toEqual([['ab"c', "x,y"]]);
    expect(failure(() => values("a", "'", "'"))).toBe("Choose a separator that differs from the enabled quote characters.");
  });

  test("fields carry their raw ranges, quotes included", () => {
    const [record] = readAll('"a",bc', ",");
    expect(record!.fields.map((f) => [f.from, f.to])).toEqual([[0, 3], [4, 6]]);
  });
});

describe("writing", () => {
  test("comma to semicolon quotes only what needs it and unquotes the rest", () => {
    expect(convertSeparator('a;b,"c,d",e\n', ",", ";")).toBe('"a;b";c,d;e\n');
  });

  test("a final quoted empty value of a text without a final break stays", () => {
    expect(convertSeparator('a\n""', ",", ";")).toBe('a\n""');
    expect(convertSeparator("a\n\n", ",", ";")).toBe("a\n\n");
  });

  test.each([
    ["plain", "plain"],
    ['say "hi"', '"say ""hi"""'],
    ["a\rb", '"a\rb"'],
  ])("%j is written as %j", (value, written) => expect(writeField(value, ",")).toBe(written));
});

describe("grid pages", () => {
  const text = Array.from({ length: 250 }, (_, i) => `r${i + 1},x`).join("\n") + "\n";

  test("250 records page as 1–100, 101–200, 201–250 and back", () => {
    const pages = new GridPages(text, ",");
    const span = () => [pages.firstRow, pages.firstRow + pages.records.length - 1, pages.records[0]!.fields[0]!.value];
    expect(span()).toEqual([1, 100, "r1"]);
    pages.forward();
    expect(span()).toEqual([101, 200, "r101"]);
    pages.forward();
    expect(span()).toEqual([201, 250, "r201"]);
    expect(pages.next).toBeUndefined();
    pages.back();
    expect(span()).toEqual([101, 200, "r101"]);
  });

  test("a reading failure empties the page and keeps its message", () => {
    const pages = new GridPages('a\n"b', ",");
    expect(pages.records).toEqual([]);
    expect(pages.error).toBe("Invalid quoted field on line 2.");
  });

  test("long and empty values are shown cut or named", () => {
    expect(shownValue("")).toBe("(empty)");
    expect(shownValue("x".repeat(141))).toBe(`${"x".repeat(140)}…`);
  });
});

describe("record sort", () => {
  test("the header stays, keys sort naturally and stably, raw texts are kept", () => {
    const text = 'name,n\n"b",10\na,2\nc\nd,2\n';
    expect(sortRecords(text, ",", { column: 2, header: true, natural: true, descending: false })).toBe('name,n\nc\na,2\nd,2\n"b",10\n');
    expect(sortRecords(text, ",", { column: 2, header: true, natural: true, descending: true })).toBe('name,n\n"b",10\na,2\nd,2\nc\n');
  });

  test("a column no record has fails", () => {
    expect(failure(() => sortRecords("a,b\nc", ",", { column: 3, header: false, natural: false, descending: false }))).toBe(
      "That column does not appear in this document.",
    );
  });
});

describe("fixed width", () => {
  test("widths 3, 2 on a line of eight characters give four fields, the last width repeating", () => {
    expect(toDelimited("abcdefgh", ",", [3, 2], "")).toBe("abc,de,fg,h");
  });

  test("a retained separator is checked and skipped at each boundary", () => {
    expect(toDelimited("abc|def\n", ",", [3, 3], "|")).toBe("abc,def\n");
    expect(failure(() => toDelimited("abcXdef", ",", [3, 3], "|"))).toBe("Missing separator at the specified field boundary on line 1.");
  });

  test("records pad to their widths and round-trip through the remembered layout", () => {
    const text = 'id,"name, full"\n7,Al\n';
    const { text: fixed, layout } = toFixedWidth(text, ",", '"', [2, 10], true);
    expect(fixed).toBe("id,name, full\n7 ,Al        \n");
    expect(layout).toEqual({ widths: [2, 10], delimiter: ",", retained: "," });
    expect(toDelimited(fixed, ";", layout.widths, layout.retained)).toBe("id;name, full\n7;Al\n");
  });

  // The delimited row builds 16 MiB of output to reach its limit: seconds of real work on a busy machine.
  test.each([
    [() => toFixedWidth("abcd", ",", '"', [3], false), "Record 1, field 1 exceeds its width. Increase it or scan the full document."],
    [() => toFixedWidth("a\tb", ",", '"', [3], false), "Fixed-width conversion requires fields without tabs or line breaks."],
    [() => toFixedWidth(",".repeat(128), ",", '"', [1], false), "Fixed-width conversion supports up to 128 columns."],
    [() => toFixedWidth("x\n".repeat(4100), ",", '"', [4096], false), "Fixed-width output would be too large."],
    [() => toDelimited(("x".repeat(4000) + "\n").repeat(4300), ",", [4000], ""), "Delimited output would be too large."],
    [() => readWidths("3, 0"), "Enter up to 128 comma-separated widths from 1 to 4,096."],
    [() => readWidths("03"), "Enter up to 128 comma-separated widths from 1 to 4,096."],
    [() => readWidths("4097"), "Enter up to 128 comma-separated widths from 1 to 4,096."],
  ])("%#: %s", (run, message) => expect(failure(run)).toBe(message), 30_000);

  test("scanning takes each column's widest field, or the first record's", () => {
    expect(scanWidths("a,bbb\ncccc,\n", ",", '"', false)).toEqual([4, 3]);
    expect(scanWidths("a,bbb\ncccc,\n", ",", '"', true)).toEqual([1, 3]);
  });
});
