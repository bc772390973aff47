import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import { beforeAll, describe, expect, test } from "vitest";
import { pinCollationLocale } from "../text/collation";
import { capitalize, identifierCase, invertCase, sentenceCase, type IdentifierStyle } from "./caseRules";
import * as tools from "./editTools";

beforeAll(() => pinCollationLocale("en-US"));

const stateWith = (doc: string, ranges: Array<[number, number]>) =>
  EditorState.create({
    doc,
    selection: EditorSelection.create(ranges.map(([a, h]) => EditorSelection.range(a, h))),
    extensions: EditorState.allowMultipleSelections.of(true),
  });
const after = (s: EditorState, spec: TransactionSpec | null) => (spec ? s.update(spec).state : s);

describe("Change case", () => {
  test.each([
    [capitalize, "hello wORLD o\u0301k", "Hello World O\u0301k"],
    [invertCase, "Hello 1ß", "hELLO 1SS"],
    [sentenceCase, "hello WORLD. i think i'm ok! yes\n \nnew para", "Hello world. I think I'm ok! Yes\n \nNew para"],
  ])("%o on %j", (fn, input, expected) => {
    expect(fn(input)).toBe(expected);
  });

  test.each([
    ["camel", "parse_HTTP-response value", "parseHttpResponse value"],
    ["pascal", "XMLHttpRequest", "XmlHttpRequest"],
    ["snake", "myVar2Name", "my_var2_name"],
    ["kebab", "ABCDef", "abc-def"],
    ["constant", "some-thing.else", "SOME_THING.ELSE"],
  ] as const)("%s of %j", (style, input, expected) => {
    expect(identifierCase(input, style as IdentifierStyle)).toBe(expected);
  });
});

describe("Sort lines", () => {
  test("natural order: numbers by value, case ignored first, then every difference, then code units", () => {
    expect(tools.sortAscending(["b", "a10", "a2", "B", "A2", "á2"])).toEqual(["a2", "A2", "á2", "a10", "b", "B"]);
    expect(tools.sortDescending(["a2", "a10", "b"])).toEqual(["b", "a10", "a2"]);
  });

  test("by length counts code points and keeps equal lengths in order", () => {
    expect(tools.sortByLength(["ccc", "😀", "bb", "a"])).toEqual(["😀", "a", "bb", "ccc"]);
    expect(tools.sortByLengthLongestFirst(["a", "bb", "c"])).toEqual(["bb", "a", "c"]);
  });

  test("shuffle is a permutation", () => {
    const lines = Array.from({ length: 50 }, (_, i) => String(i));
    expect([...tools.shuffle(lines)].sort()).toEqual([...lines].sort());
  });
});

describe("Clean up lines", () => {
  test.each([
    [tools.trimTrailing, ["a \t", " b\u00a0"], ["a", " b\u00a0"]],
    [tools.trimLeading, ["\t a", "\u00a0b"], ["a", "\u00a0b"]],
    [tools.collapseBlankLines, ["", " ", "a", "", "\t", "b"], ["", "a", "", "b"]],
    [tools.removeAdjacentDuplicates, ["a", "a", "b", "a"], ["a", "b", "a"]],
    [(l: string[]) => tools.removeDuplicates(l), ["a", "b", "a", "A"], ["a", "b", "A"]],
    [tools.removeEmptyLines, ["a", "", " "], ["a", " "]],
    [tools.removeBlankLines, ["a", "", " \t"], ["a"]],
  ])("%o", (fn, input, expected) => {
    expect(fn(input)).toEqual(expected);
  });
});

describe("Transform text", () => {
  test.each([
    ["<a href=\"x\">", "</a>"],
    ["« ", " »"],
    ["/** ", " */"],
    ["<!--", "-->"],
    ["([{", "}])"],
    ["“'", "'”"],
    ["**", "**"],
  ])("surround with %j closes with %j", (opener, closer) => {
    expect(tools.closerFor(opener)).toBe(closer);
  });

  test("surround keeps each range selecting its former text, carets included", () => {
    const s = after(stateWith("ab cd", [[0, 2], [3, 3]]), tools.surround(stateWith("ab cd", [[0, 2], [3, 3]]), "<b>"));
    expect(s.doc.toString()).toBe("<b>ab</b> <b></b>cd");
    expect(s.selection.ranges.map((r) => s.sliceDoc(r.from, r.to))).toEqual(["ab", ""]);
  });

  test("number lines counts exactly past 2^53", () => {
    expect(tools.numberLines(["a", ""], "#) #", "9007199254740992")).toEqual(["9007199254740992) #a", "9007199254740993) #"]);
  });

  test("failures", () => {
    expect(() => tools.splitAtSeparator("a", "")).toThrow("Enter a separator to split at.");
    expect(() => tools.closerFor("")).toThrow("Enter the text to put before the selection, such as ( or <b>.");
    expect(() => tools.checkStart("1.5")).toThrow("Enter a whole number to start from.");
    expect(() => tools.checkNumberFormat("n. ")).toThrow('Put # in the format where the number goes, such as "#. ".');
  });

  test("split trims the pieces; reverse keeps flags and combined characters", () => {
    expect(tools.splitAtSeparator(tools.withTabs("a \t b\tc"), tools.withTabs("\\t"))).toBe("a\nb\nc");
    expect(tools.reverseCharacters("a🇫🇷e\u0301")).toBe("e\u0301🇫🇷a");
  });

  test("line starts and ends skip blank lines", () => {
    expect(tools.addToLineEnds(["a", " ", "b"], "<", ">")).toEqual(["<a>", " ", "<b>"]);
  });
});

describe("Lines", () => {
  test.each([
    ["a\nb", [[0, 0]], "a b"],
    ["a \nb", [[0, 0]], "a b"],
    ["a\n\nb", [[0, 4]], "ab"],
    ["one\ntwo\nthree\nfour", [[1, 9]], "one two three\nfour"],
    ["ab\nc", [[0, 1]], "ab\nc"],
    ["a\nb\nc", [[0, 0], [2, 2]], "a b c"],
    ["last", [[2, 2]], "last"],
  ] as Array<[string, Array<[number, number]>, string]>)("join lines in %j", (doc, ranges, expected) => {
    const s = stateWith(doc, ranges);
    expect(after(s, tools.joinLines(s)).doc.toString()).toBe(expected);
  });

  test("a blank line below each caret's line, once per line", () => {
    const s = stateWith("ab\ncd", [[0, 0], [1, 1], [4, 4]]);
    const next = after(s, tools.insertBlankLineBelow(s));
    expect(next.doc.toString()).toBe("ab\n\ncd\n");
    expect(next.selection.ranges.map((r) => r.head)).toEqual([3, 7]);
  });
});

describe("Extract and links", () => {
  test("emails and links are distinct, in order, links trimmed", () => {
    expect(tools.extractEmails("a.b@x.org, (c+d@sub.x.io) a.b@x.org bad@x.c")).toBe("a.b@x.org\nc+d@sub.x.io");
    expect(tools.extractLinks("See https://x.org/a_(b)). and WWW.y.com/q?z=1, \"http://z.net\"")).toBe(
      "https://x.org/a_(b)\nWWW.y.com/q?z=1\nhttp://z.net",
    );
  });

  test("duplicate lines and word counts", () => {
    expect(tools.countDuplicateLines("b\na\nb\n" + "c\n".repeat(10))).toBe("10  c\n 2  b\n 1  a");
    expect(tools.countDuplicateLines("")).toBe("");
    expect(tools.wordFrequency("It's it IT, well-known 2x")).toBe("2  it\n1  it's\n1  well-known\n1  x");
  });

  test.each([
    ["go to https://x.org/a. now", 8, "https://x.org/a"],
    ["go to https://x.org/a. now", 21, "https://x.org/a"],
    ["go to https://x.org/a. now", 22, null],
    ["www.x.org", 0, "https://www.x.org"],
    ["write mailto:a@b.c", 10, "mailto:a@b.c"],
  ] as const)("the link at the caret in %j at %i", (doc, caret, link) => {
    expect(tools.linkAt(stateWith(doc, [[caret, caret]]))).toBe(link);
  });

  test("a selection must start with a link", () => {
    expect(tools.linkAt(stateWith(" http://a.b/c) x", [[0, 14]]))).toBe("http://a.b/c");
    expect(tools.linkAt(stateWith("see http://a.b", [[0, 14]]))).toBeNull();
  });
});
