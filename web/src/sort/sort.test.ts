import { EditorSelection, EditorState } from "@codemirror/state";
import { beforeAll, describe, expect, test } from "vitest";
import { pinCollationLocale } from "../text/collation";
import { defaultForm, formForSpan, formOptions, readForm, writeForm, type SortForm } from "./form";
import { classify, defaultSortOptions, displayColumnRange, extractKeys, naturalKeyCompare, sortLines, type SortOptions } from "./lines";
import { rectangleSpan, sortTransaction } from "./selection";

beforeAll(() => pinCollationLocale("en-US"));

const options = (o: Partial<SortOptions>): SortOptions => ({ ...defaultSortOptions, ...o });

describe("comparison", () => {
  test("natural order: blank, numbers by value, then text with numbers inside", () => {
    const keys = ["Banana", "10", "apple", "", "1e3", "2", "-3", " ", "item10", "item2"];
    expect(sortLines(keys, options({ numeric: true }))).toEqual(["", " ", "-3", "2", "10", "1e3", "apple", "Banana", "item2", "item10"]);
  });

  test.each([
    // options, lines, sorted
    [{}, ["b", "B", "a", "A"], ["A", "B", "a", "b"]],
    [{ ignoreCase: true }, ["b", "B", "a", "A"], ["a", "A", "b", "B"]],
    [{ descending: true }, ["a", "c", "b"], ["c", "b", "a"]],
    [{ useLocale: true }, ["b", "é", "e", "a"], ["a", "b", "e", "é"]],
    // Equal keys keep their order, descending too.
    [{ key: "field", start: 1, delimiter: "," , descending: true }, ["x,1", "y,2", "x,3"], ["y,2", "x,1", "x,3"]],
  ] as Array<[Partial<SortOptions>, string[], string[]]>)("%j", (o, lines, sorted) => {
    expect(sortLines(lines, options(o))).toEqual(sorted);
  });

  test("a missing tab-delimited field is an empty key, ahead of others in plain order", () => {
    expect(sortLines(["a\tb\tz", "a\tb", "a\tb\tm"], options({ key: "field", start: 3 }))).toEqual(["a\tb", "a\tb\tm", "a\tb\tz"]);
  });

  test("further keys decide ties of the first, character ranges cut inside fields", () => {
    const o = options({ key: "field", delimiter: ",", start: 1, characters: { start: 2, end: 3 }, secondary: [{ start: 2 }], numeric: true });
    expect(sortLines(["x20,b", "y10,c", "z20,a"], o)).toEqual(["y10,c", "z20,a", "x20,b"]);
  });
});

describe("large sorts agree with a plain stable comparison", () => {
  let seed = 11;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const pick = (chars: string) => chars[Math.floor(random() * chars.length)]!;
  // Shared prefixes, repeats, units past 254 and numbers with and without points and signs.
  const lines = Array.from({ length: 6000 }, () => {
    const prefix = ["", "2026-01-", "aaaaaaaa", "é", "\u{1F600}"][Math.floor(random() * 5)]!;
    let word = prefix;
    for (let k = Math.floor(random() * 6); k > 0; k--) word += pick("abAB09-.é\u0100");
    const number = [
      String(Math.floor(random() * 50)),
      (random() * 20 - 10).toFixed(1),
      "",
      "x" + Math.floor(random() * 9),
      (random() - 0.5).toExponential(2),
      String(Math.floor(random() * 1e12) - 5e11),
    ][Math.floor(random() * 6)]!;
    return `${word},${number},${Math.floor(random() * 3)}`;
  });
  const reference = (o: SortOptions) => {
    const keyed = lines.map((line, index) => ({ line, index, keys: extractKeys(line, o) }));
    const compare = (a: string, b: string) => {
      if (!o.numeric) return a < b ? -1 : a > b ? 1 : 0;
      const ca = classify(a);
      const cb = classify(b);
      return naturalKeyCompare(a, ca.kind, ca.value, b, cb.kind, cb.value);
    };
    keyed.sort((a, b) => {
      for (let k = 0; k < a.keys.length; k++) {
        const c = compare(a.keys[k]!, b.keys[k]!);
        if (c !== 0) return o.descending ? -c : c;
      }
      return a.index - b.index;
    });
    return keyed.map((k) => k.line);
  };

  test.each([
    {},
    { descending: true },
    { key: "field", delimiter: ",", start: 2, numeric: true },
    { key: "field", delimiter: ",", start: 2, numeric: true, descending: true, secondary: [{ start: 3 }] },
    { key: "field", delimiter: ",", start: 3, secondary: [{ start: 1 }] },
    { key: "columns", start: 2, end: 9, descending: true },
  ] as Array<Partial<SortOptions>>)("%j", (o) => {
    expect(sortLines(lines, options(o))).toEqual(reference(options(o)));
  });
});

describe("keys", () => {
  test.each([
    // text, tab size, start, end, key
    ["\tab", 4, 3, 4, "  "],
    ["\tab", 4, 4, 6, " ab"],
    ["ab\tcd", 4, 2, 5, "b  c"],
    ["abc", 4, 2, undefined, "bc"],
    ["a\u{1F600}b", 4, 2, 2, "\u{1F600}"],
  ] as Array<[string, number, number, number | undefined, string]>)("display columns of %j (tab %i) %i-%s", (text, tab, start, end, key) => {
    expect(displayColumnRange(text, tab, start, end)).toBe(key);
  });

  test("character columns count code points", () => {
    expect(extractKeys("\u{1F600}xyz", options({ key: "columns", start: 2, end: 3 }))).toEqual(["xy"]);
  });
});

describe("duplicates", () => {
  const base = options({ key: "field", delimiter: ",", start: 1, secondary: [{ start: 2 }], removeDuplicates: true });

  test('"all" joins keys without mixing them up: (a|b, c) and (a, b|c) are different', () => {
    expect(sortLines(["a|b,c", "a,b|c", "a|b,c"], base)).toEqual(["a,b|c", "a|b,c"]);
  });

  test('"any" drops a line that repeats only key 2 of an earlier kept line', () => {
    expect(sortLines(["a,1", "b,1", "c,2"], { ...base, duplicateMatch: "any", duplicateKeys: [1, 2] })).toEqual(["a,1", "c,2"]);
  });

  test("ignore case folds the keys checked for duplicates, with the locale too", () => {
    expect(sortLines(["A,1", "a,1"], { ...base, ignoreCase: true, useLocale: true })).toEqual(["A,1"]);
  });

  test("only the chosen keys decide", () => {
    expect(sortLines(["a,1", "a,2"], { ...base, duplicateKeys: [1] })).toEqual(["a,1"]);
  });
});

describe("the form", () => {
  const form = (f: Partial<SortForm>): SortForm => ({ ...defaultForm, ...f });
  const errorsOf = (f: Partial<SortForm>) => {
    const r = formOptions(form(f), 4);
    return r.ok ? {} : r.errors;
  };

  test.each([
    [{ key: "custom", delimiter: ";;" }, "delimiter", "Enter a single separator character."],
    [{ key: "field", start: "0" }, "start", "Enter a whole number from 1 to 2147483647."],
    [{ key: "columns", start: "3", end: "2" }, "end", "Enter an end column no smaller than the start column."],
    [{ key: "field", characters: "5-2" }, "characters", "Enter a character range such as 2-5 or 2-."],
    [{ key: "field", secondary: "1, 2, 3, 4" }, "secondary", "Enter up to three additional sort keys."],
    [{ key: "field", secondary: "2:x" }, "secondary", "Enter valid sort keys using the format shown below."],
    [{ key: "columns", secondary: "2:3" }, "secondary", "Enter valid sort keys using the format shown below."],
    [{ key: "field", secondary: "2", removeDuplicates: true, duplicateKeys: "1, 3" }, "duplicateKeys", "Enter the numbers of existing sort keys, separated by commas."],
  ] as Array<[Partial<SortForm>, keyof SortForm, string]>)("%j fails on %s", (f, field, message) => {
    expect(errorsOf(f)[field]).toBe(message);
  });

  test("hidden fields are not checked", () => {
    expect(errorsOf({ key: "line", start: "x", secondary: "nonsense", delimiter: "" })).toEqual({});
  });

  test("the choices map to options", () => {
    const r = formOptions(form({ key: "visual", start: "2", end: "5", order: "desc", numeric: true }), 8);
    expect(r.ok && r.options).toMatchObject({ key: "columns", start: 2, end: 5, visualTabSize: 8, descending: true, numeric: true });
    const f = formOptions(form({ key: "field", characters: "2-", secondary: "3, 4:2-5", removeDuplicates: true, duplicateKeys: "3,1,3" }), 4);
    expect(f.ok && f.options).toMatchObject({ key: "field", characters: { start: 2 }, secondary: [{ start: 3 }, { start: 4, characters: { start: 2, end: 5 } }], duplicateKeys: [3, 1] });
    expect(f.ok && f.options.delimiter).toBeUndefined();
  });

  test("the stored form keeps hidden fields; malformed entries read as defaults", () => {
    const f = form({ key: "line", delimiter: ";", secondary: "2, 3", numeric: true, duplicateMatch: "any" });
    expect(readForm(writeForm(f))).toEqual(f);
    expect(readForm("key=sideways&numeric=maybe&order=desc&start=" + "9".repeat(40))).toEqual({ ...defaultForm, order: "desc" });
    expect(readForm("%E0%A4%A&&==")).toEqual(defaultForm);
  });
});

describe("applying", () => {
  test("a rectangle of non-zero width opens the form on its visual columns, without further or duplicate keys", () => {
    expect(rectangleSpan({ anchorLine: 1, anchorColumn: 6, line: 3, column: 2 })).toEqual({ start: 3, end: 6 });
    expect(rectangleSpan({ anchorLine: 1, anchorColumn: 4, line: 3, column: 4 })).toBeUndefined();
    const f = formForSpan({ ...defaultForm, secondary: "2", duplicateKeys: "1", numeric: true }, { start: 3, end: 6 });
    expect(f).toEqual({ ...defaultForm, key: "visual", start: "3", end: "6", numeric: true });
  });

  test("two selections on neighbouring lines sort as one block, in one transaction", () => {
    const doc = "d\nc\nb\na\nz";
    const state = EditorState.create({
      doc,
      selection: EditorSelection.create([EditorSelection.range(2, 3), EditorSelection.range(4, 5)]),
      extensions: [EditorState.allowMultipleSelections.of(true)],
    });
    const spec = sortTransaction(state, defaultSortOptions);
    expect(state.update(spec!).state.doc.toString()).toBe("d\nb\nc\na\nz");
  });

  test("nothing selected sorts the whole document", () => {
    const state = EditorState.create({ doc: "b\na\n" });
    expect(state.update(sortTransaction(state, defaultSortOptions)!).state.doc.toString()).toBe("a\nb\n");
  });
});
