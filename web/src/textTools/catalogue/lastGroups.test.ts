import { beforeAll, describe, expect, test } from "vitest";
import { pinCollationLocale } from "../../text/collation";
import { readSimpleCsv } from "../../text/csv";
import { syllables } from "./reportsGroup";
import { failureOf, runLabel } from "./testing";

beforeAll(() => pinCollationLocale("en-US"));

const precision = "This JSON has numbers too long or too precise to keep exactly. Use Format JSON or XML instead.";

describe("JSON and data", () => {
  test.each([
    ["Sort JSON keys", '{"b": 1, "a10": 2, "a2": {"y": [1.50, {"d": 0, "c": -0}], "x": "s\\n"}}', "", '{\n  "a2": {\n    "x": "s\\n",\n    "y": [\n      1.50,\n      {\n        "c": -0,\n        "d": 0\n      }\n    ]\n  },\n  "a10": 2,\n  "b": 1\n}'],
    ["Sort JSON keys", '{\n\t"k": {},\n\t"b": 1, "b": 0, "__proto__": []\n}\n', "", '{\n\t"__proto__": [],\n\t"b": 1,\n\t"b": 0,\n\t"k": {}\n}\n'],
    ["JSON to YAML", '{"a": "yes", "b": "10", "c": 10, "d": [1, {"e": null, "f": []}, [true]], "g": {}, "h": "plain text", "": "x: y"}', "", 'a: "yes"\nb: "10"\nc: 10\nd:\n  - 1\n  - e: null\n    f: []\n  - - true\ng: {}\nh: plain text\n"": "x: y"\n'],
    ["JSON to YAML", '"#tag"', "", '"#tag"\n'],
    ["Flatten JSON to paths", '{"a b": {"c": [1, {}]}, "$ok": "x", "n": null}', "", 'a b = 1'.replace("a b", '["a b"].c[0]') + '\n["a b"].c[1] = {}\n$ok = "x"\nn = null'],
    ["Flatten JSON to paths", "42", "", "(root) = 42"],
    ["JSON array to JSON Lines", '[{"a": 1}, [2, 3], "x"]', "", '{"a":1}\n[2,3]\n"x"'],
    ["JSON Lines to JSON array", '{"a":1}\n\n[2]\n', "", '[\n  {\n    "a": 1\n  },\n  [\n    2\n  ]\n]'],
    ["CSV to TSV", 'a,"b\tc",d\n\n"x\r\ny",""\n', "", "a\tb c\td\nx y\t"],
    ["TSV to CSV", "a\tb,c\r\n\nd\t\"e\"", "", 'a,"b,c"\nd,"""e"""'],
    ["Markdown table to CSV", "| Name | Note |\n|:---|---:|\n| a \\| b | x, y |\n| c |", "", 'Name,Note\na | b,"x, y"\nc'],
    ["Extract CSV column…", "id,Name\n1,ann\n2", " name ", "Name\nann\n"],
    ["Extract CSV column…", "a\tb\n1\t2", "2", "b\n2"],
    ["CSV to SQL INSERT…", "id,first name,note\n1,O'Neil,\n007,x", "people", `INSERT INTO people (id, "first name", note) VALUES (1, 'O''Neil', NULL);\nINSERT INTO people (id, "first name", note) VALUES ('007', 'x', NULL);`],
    ["JSON paths list", '{"a": [1, 2], "b": {}}', "", "a[0]\na[1]\nb"],
  ])("%s on %j", (label, input, answer, expected) => {
    expect(runLabel(label, input, answer)).toBe(expected);
  });

  test.each([
    ["Sort JSON keys", '{"a": 12345678901234567}', "", precision],
    ["Sort JSON keys", '{"a": 1e400}', "", precision],
    ["Sort JSON keys", '{"n": 0.1, "s": "12345678901234567", "e": 1E+2, "z": -0.0}', "", "ok"],
    ["Sort JSON keys", '{"a": 1,}', "", "Select valid JSON. A trailing comma is not allowed."],
    ["JSON array to JSON Lines", '{"a": 1}', "", "Select a JSON array."],
    ["JSON Lines to JSON array", "1\n\n{bad\n", "", "Line 2 isn’t valid JSON."],
    ["CSV to TSV", 'a,"b', "", "A quoted field isn’t closed."],
    ["Markdown table to CSV", "| a |\n| b |", "", "Select a Markdown table."],
    ["Extract CSV column…", "a,b\n1,2", "3", "There’s no such column."],
    ["Extract CSV column…", "a,b\n1,2", "c", "There’s no such column."],
    ["Extract CSV column…", "\n\n", "1", "Select CSV."],
    ["CSV to SQL INSERT…", "a,b", "t", "Select CSV with a header row and data rows."],
    ["CSV to SQL INSERT…", "a\n1", " ", "Enter a table name."],
  ])("%s on %j fails", (label, input, answer, message) => {
    expect(failureOf(label, input, answer)).toBe(message);
  });

  test("simple CSV: quotes only at a field's start, empty lines skipped, a quoted empty field kept", () => {
    expect(readSimpleCsv('a"b,"c""d"\r\n\r\n""\n,\n')).toEqual([['a"b', 'c"d'], [""], ["", ""]]);
  });
});

describe("Markdown", () => {
  test.each([
    ["Bulleted list", "  * one\n\n2. two\n- [x] three", "  - one\n\n- two\n- three"],
    ["Numbered list", "a\n\n  b\nc", "1. a\n\n  2. b\n3. c"],
    ["Task list", "- a\nb", "- [ ] a\n- [ ] b"],
    ["Remove list markers", "  - [ ] a\n3) b\n+ c\nd", "  a\nb\nc\nd"],
    ["Bold", "**bold**", "bold"],
    ["Bold", "**a** and **b**", "****a** and **b****"],
    ["Bold", "plain", "**plain**"],
    ["Italic", "_a_", "a"],
    ["Italic", "_snake_case_", "__snake_case__"],
    ["Italic", "_a__b_", "a__b"],
    ["Inline code", "`x`", "x"],
    ["Strikethrough", "gone", "~~gone~~"],
    ["Make link", " https://x.org ", "[](https://x.org)"],
    ["Make link", "the site", "[the site]()"],
    ["Raise heading level", "## two\n# one\nplain\n##nospace\n\n#######", "# two\n# one\n###### plain\n###### nospace\n\n###### "],
    ["Lower heading level", "###### six\n# one\nplain\n", "six\n## one\n# plain\n"],
    ["Block quote", "a\n\nb", "> a\n> \n> b"],
    ["Code block", "x = 1\n", "```\nx = 1\n```\n"],
    ["Code block", "x", "```\nx\n```"],
    ["Table of contents", "# Intro\n```\n# not\n```\n## Intro ##\n### C# & F#\n# Intro", "- [Intro](#intro)\n  - [Intro](#intro-1)\n    - [C# & F#](#c--f)\n- [Intro](#intro-2)"],
  ])("%s on %j", (label, input, expected) => {
    expect(runLabel(label, input)).toBe(expected);
  });

  test("no headings", () => {
    expect(failureOf("Table of contents", "text\n    # code?")).toBe("No Markdown headings found.");
  });
});

describe("Reports and Extract", () => {
  test.each([
    ["Character frequency", "abca\n b", "2  U+0061  a\n2  U+0062  b\n1  U+0020\n1  U+0063  c"],
    ["Line length statistics", "ab\n😀\n\nabc\nabc\n", "Lines: 5\nLongest: 3 characters (line 4, 5)\nShortest: 0 characters\nAverage: 1.8 characters\nLines over 80 characters: 0\nLines over 120 characters: 0"],
    ["Find non-ASCII characters", "aé\n😀x\u00a0", "Line 1, column 2: U+00E9 é\nLine 2, column 1: U+1F600 😀\nLine 2, column 4: U+00A0"],
    ["Find non-ASCII characters", "plain", ""],
    ["Find repeated words", "this is is fine\nThe the end, thethe", "Line 1, column 6: is is\nLine 2, column 1: The the"],
    ["Extract IP addresses", "10.0.0.1, 256.1.1.1 fe80::1 2001:db8:0:0:0:0:2:1 10.0.0.1 ::1 12:30", "10.0.0.1\nfe80::1\n2001:db8:0:0:0:0:2:1"],
    ["Extract numbers", "1,234.5 and 2 and 2 v1.2.3", "1,234.5\n2\n2"],
    ["Extract quoted strings", `say "a \\"b\\"" and 'c' and "a \\"b\\""`, 'a \\"b\\"\nc\na \\"b\\"'],
    ["Extract hashtags and mentions", "#one @two a@b.c x#y #one", "#one\n@two"],
  ])("%s on %j", (label, input, expected) => {
    expect(runLabel(label, input)).toBe(expected);
  });

  test("readability of plain sentences", () => {
    expect(runLabel("Readability", "The cat sat on the mat. It was happy!")).toBe(
      "Flesch reading ease: 108.3 (very easy)\nFlesch-Kincaid grade level: 0.0\nSentences: 2\nWords: 9\nSyllables: 10\nWords per sentence: 4.5",
    );
    expect(failureOf("Readability", "Hi there.")).toBe("Select some English sentences.");
  });

  test.each([
    ["the", 1],
    ["table", 2],
    ["wanted", 1],
    ["yellow", 2],
    ["beautiful", 4],
    ["happy", 2],
  ])("%s has %i syllables", (word, n) => {
    expect(syllables(word)).toBe(n);
  });
});

describe("Code and Generators", () => {
  test.each([
    ["Strip // and /* */ comments", 'a = "//x"; // note\nb = \'/*\'; /* gone\n */ c = `//`; url = http://x.org  \n', 'a = "//x";\nb = \'/*\';  c = `//`; url = http://x.org\n'],
    ["Backslashes to forward slashes", "a\\b", "a/b"],
    ["Forward slashes to backslashes", "a/b", "a\\b"],
    ["Double the backslashes", "a\\b", "a\\\\b"],
    ["Swap single and double quotes", `'a' "b"`, `"a" 'b'`],
    ["Comment box", "ab\nc", "/******\n * ab *\n * c  *\n *****/"],
  ])("%s on %j", (label, input, expected) => {
    expect(runLabel(label, input)).toBe(expected);
  });

  test.each([
    ["Insert number sequence…", "10 to 1 step 4", "10\n6\n2"],
    ["Insert number sequence…", "-2..1", "-2\n-1\n0\n1"],
    ["Insert number sequence…", " 0 TO 10 STEP 5 ", "0\n5\n10"],
    ["Insert separator line", " =5 ", "====="],
    ["Insert separator line", "😀2", "😀😀"],
  ])("%s with %j", (label, answer, expected) => {
    expect(runLabel(label, "", answer)).toBe(expected);
  });

  test.each([
    ["Insert number sequence…", "1-", "Enter a range such as 1-10, or 0 to 100 step 5."],
    ["Insert number sequence…", "1-10 step 0", "The step must be 1 or more."],
    ["Insert number sequence…", "0-100000", "That’s more than 100,000 numbers."],
    ["Insert separator line", "=1001", "Enter a character followed by a width up to 1000, such as =80."],
    ["Insert separator line", "==", "Enter a character followed by a width up to 1000, such as =80."],
  ])("%s with %j fails", (label, answer, message) => {
    expect(failureOf(label, "", answer)).toBe(message);
  });

  test("a random token is 64 lower-case hexadecimal digits, fresh each time", () => {
    const a = runLabel("Insert random hex token", "");
    expect(a).toMatch(/^[0-9a-f]{64}$/);
    expect(runLabel("Insert random hex token", "")).not.toBe(a);
  });
});
