import { beforeAll, describe, expect, test } from "vitest";
import { pinCollationLocale } from "../../text/collation";
import { tableSlots } from "../../menus/model";
import { menuTables, menuTitles } from "../../menus/tables";
import { catalogue, catalogueGroups } from "./index";
import { failureOf, runLabel } from "./testing";

beforeAll(() => pinCollationLocale("en-US"));

test("every label is a distinct command identifier, none shared with a menu row", () => {
  const labels = catalogue.map((e) => e.label);
  expect(new Set(labels).size).toBe(labels.length);
  const rows = new Set(menuTitles.flatMap((t) => tableSlots(t)));
  expect(labels.filter((l) => rows.has(l))).toEqual([]);
  expect(catalogueGroups().slice(0, 3)).toEqual(["Case", "Lines", "Whitespace and characters"]);
  expect(menuTables.Advanced.some((r) => Array.isArray(r) && r[0] === "Text toolbox")).toBe(true);
});

describe("Case", () => {
  test.each([
    ["Title Case", "the lord of the rings", "The Lord of the Rings"],
    ["Title Case", "THE NASA FILE", "The Nasa File"],
    ["Title Case", "using iPhone apps\n  (of) mice  and men", "Using iPhone Apps\n  (Of) Mice  and Men"],
    ["dot.case", "parseHTTPResponse", "parse.http.response"],
    ["dot.case", "my_var-name", "my.var.name"],
    ["path/case", "fooBar baz_qux", "foo/bar baz/qux"],
    ["Train-Case", "XMLHttpRequest", "Xml-Http-Request"],
    ["Split identifiers into words", "getUserID2Fast, a.b/c", "get user id2 fast, a b c"],
    ["Capitalize each line", "  élan\n42 go\n", "  Élan\n42 Go\n"],
  ])("%s on %j", (label, input, expected) => {
    expect(runLabel(label, input)).toBe(expected);
  });
});

describe("Lines", () => {
  test.each([
    ["Sort lines ignoring case", "b\nB\na\nA", "", "A\na\nB\nb"],
    ["Remove lines containing…", "apple\nbanana\ncherry", "an", "apple\ncherry"],
    ["Keep only lines containing…", "apple\nbanana\ncherry", "an", "banana"],
    ["Remove lines matching regex…", "a1\nb\nc2", "\\d", "b"],
    ["Remove lines matching regex…", "a\nb", "", ""],
    ["Keep only lines matching regex…", "a1\nb\nc2", "\\d$", "a1\nc2"],
    ["Remove every Nth line…", "1\n2\n3\n4\n5", "2", "1\n3\n5"],
    ["Keep every Nth line…", "1\n2\n3\n4\n5", "2", "2\n4"],
    ["Join every N lines…", "1\n2\n3\n4\n5", "2", "1 2\n3 4\n5"],
    ["Duplicate each line", "a\nb", "", "a\na\nb\nb"],
    ["Remove line number prefixes", "1. a\n2. b\n3 c", "", "a\nb\nc"],
    ["Remove line number prefixes", "1. a\nx", "", "a\nx"],
    ["Remove line number prefixes", "1.5 a\n2\tb", "", "1.5 a\nb"],
    ["Remove duplicate lines ignoring case", "Apple\napple\nAPPLE\nb", "", "Apple\nb"],
    ["Keep only duplicated lines", "a\nb\na\nc\nb\na", "", "a\nb"],
    ["Keep only unique lines", "a\nb\na\nc", "", "b\nc"],
    ["Pad lines to the same length", "ab\n😀\nabc", "", "ab \n😀  \nabc"],
    ["Truncate lines…", "abcdef\n😀😀😀", "2", "ab\n😀😀"],
    ["Lines to SQL IN list", "12\n007\nO'Neil\n  \n-3.5", "", "(12, '007', 'O''Neil', -3.5)"],
    ["Reverse words in each line", "  one two  three  ", "", "  three two one"],
    ["Sort words in each line", "pear Apple banana", "", "Apple banana pear"],
    ["Remove duplicate words in each line", "the The cat the  dog", "", "the cat  dog"],
    ["Align lines on…", "a = 1\nlong_name=2\nnothing", "=", "a         = 1\nlong_name = 2\nnothing"],
  ])("%s on %j with %j", (label, input, answer, expected) => {
    expect(runLabel(label, input, answer)).toBe(expected);
  });

  test.each([
    ["Remove lines containing…", "", "Enter the text to look for."],
    ["Remove every Nth line…", "0", "Enter a number of 1 or more."],
    ["Keep every Nth line…", " ", "Enter a number of 1 or more."],
    ["Truncate lines…", "x", "Enter a number of 1 or more."],
    ["Align lines on…", "", "Enter the text to line up."],
    ["Align lines on…", ":", "No line contains that text."],
    ["Lines to SQL IN list", "", "Select some lines."],
  ])("%s with %j fails", (label, answer, message) => {
    expect(failureOf(label, label === "Lines to SQL IN list" ? " \n" : "a = 1", answer)).toBe(message);
  });

  test("an invalid expression names the engine's reason", () => {
    expect(failureOf("Remove lines matching regex…", "a", "(")).toMatch(/^That regular expression isn’t valid: ./);
  });

  test("N = 1 removes every line", () => {
    expect(runLabel("Remove every Nth line…", "a\nb", "1")).toBe("");
  });
});

describe("Whitespace and characters", () => {
  test.each([
    ["Trim both ends of each line", " a \n\u00a0b\t", "a\nb"],
    ["Collapse spaces", "\t  a  \t b   c", "\t  a b c"],
    ["Remove all whitespace", "a b\n\tc\u00a0d\ufeff", "abcd"],
    ["Remove invisible characters", "a\u200bb\u00a0c\u00add", "ab cd"],
    ["Reveal invisible characters", "a\u200bb\u202f", "a<U+200B>b<U+202F>"],
    ["Remove control characters", "a\u0001\tb\u007f\u009fc\n", "a\tbc\n"],
    ["Normalize Unicode (NFC)", "e\u0301", "é"],
    ["Simplify Unicode (NFKC)", "ﬁ①", "fi1"],
    ["Remove ANSI color codes", "\u001b[1;31mred\u001b[0m \u001b]0;title\u0007ok\u001b]8;;x\u001b\\", "red ok"],
    ["Remove non-ASCII characters", "aé😀b", "ab"],
    ["Remove punctuation", "Hi, “you”! (ok)", "Hi you ok"],
    ["Remove digits", "a1٢b", "ab"],
  ])("%s on %j", (label, input, expected) => {
    expect(runLabel(label, input)).toBe(expected);
  });
});
