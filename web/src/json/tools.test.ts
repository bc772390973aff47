import { describe, expect, test } from "vitest";
import { deleteEntry, duplicateEntry, checkedText, matchStatus, searchJson } from "./edits";
import { applyReplacements, layoutChanges, mapThrough, spanReplacement } from "./layout";
import { pointerAt, resolvePointer } from "./pointer";
import { printSorted, readJson } from "./reader";
import { entries, errorText, parseJson, rootValue } from "./syntax";

const layout = (text: string, unit: string | null) => {
  const parsed = parseJson(text);
  expect(parsed.error).toBeNull();
  return applyReplacements(text, layoutChanges(parsed, unit));
};

describe("Format JSON and Minify JSON", () => {
  test.each([
    ['{"a":[],"b":{}}', "  ", '{\n  "a": [],\n  "b": {}\n}'],
    ['[1,[2,{"x":null}]]\n\n', "  ", '[\n  1,\n  [\n    2,\n    {\n      "x": null\n    }\n  ]\n]\n'],
    ['{\n  "n": 1.0,\n  "big": 1e400,\n  "s": "\\u00e9"\n}\n', null, '{"n":1.0,"big":1e400,"s":"\\u00e9"}'],
    // A leading byte-order mark stays and the tokens after it are read.
    ['\ufeff { "a" : [ 1 ] } ', null, '\ufeff{"a":[1]}'],
    ["\ufeff[ ]", "    ", "\ufeff[]"],
  ])("%j", (text, unit, expected) => {
    expect(layout(text, unit)).toBe(expected);
  });

  test("only the whitespace runs that differ are replaced", () => {
    const text = '{\n  "a": 1,\n  "b":2}';
    expect(layoutChanges(parseJson(text), "  ")).toEqual([
      { from: 18, to: 18, insert: " " },
      { from: 19, to: 19, insert: "\n" },
    ]);
  });

  test("many runs on one long line go in as one span, positions mapped as the runs map them", () => {
    const text = '{"a":[1,2],"b":"x"}';
    const changes = layoutChanges(parseJson(text), "  ");
    const span = spanReplacement(text, changes);
    const formatted = applyReplacements(text, changes);
    expect(applyReplacements(text, [span])).toBe(formatted);
    for (const token of ['"a"', "2", '"x"', "}"]) {
      expect(formatted.slice(mapThrough(changes, text.indexOf(token)), mapThrough(changes, text.indexOf(token)) + token.length)).toBe(token);
    }
  });

  test("errors give the position; a bare byte-order mark is not an error before valid JSON", () => {
    const parsed = parseJson('{"a":\n  [1,}');
    expect(errorText(parsed.text, parsed.error!)).toBe("Invalid JSON at line 2, column 6.");
    expect(parseJson("\ufeff[]").error).toBeNull();
    expect(parseJson("").error).not.toBeNull();
  });
});

describe("Sort keys", () => {
  test.each([
    ['{"b":1,"a":{"d":2,"c":3}}', '{\n  "a": {\n    "c": 3,\n    "d": 2\n  },\n  "b": 1\n}'],
    // Decoded keys in code-unit order ("B" before "a"); equal keys keep their order.
    ['{"a":1,"B":2,"\\u0061":3,"a":[],"":{}}', '{\n  "": {},\n  "B": 2,\n  "a": 1,\n  "\\u0061": 3,\n  "a": []\n}'],
    ["[1.50,{},[],true]", "[\n  1.50,\n  {},\n  [],\n  true\n]"],
  ])("%j", (text, expected) => {
    expect(printSorted(readJson(text), "  ")).toBe(expected);
  });
});

describe("JSON Pointers", () => {
  const text = '{"a/b":{"x~":[10,20]},"01":true,"list":["p","q"]}';
  const parsed = parseJson(text);

  test.each([
    [text.indexOf("10"), "/a~1b/x~0/0"],
    [text.indexOf("20") + 1, "/a~1b/x~0/1"],
    [text.indexOf('"x~"') + 1, "/a~1b/x~0"],
    [text.indexOf("true"), "/01"],
    [text.indexOf('"q"'), "/list/1"],
    [0, ""],
    [text.length, ""],
  ])("the pointer at %i is %j, and it selects that value again", (pos, pointer) => {
    expect(pointerAt(parsed, pos)).toBe(pointer);
    const { from, to } = resolvePointer(parsed, pointer);
    expect(pointerAt(parsed, from)).toBe(pointer);
    expect(to).toBeGreaterThan(from);
  });

  test.each([
    ["/a~2b", "Use ~0 for a tilde and ~1 for a slash in a key."],
    ["/a~", "Use ~0 for a tilde and ~1 for a slash in a key."],
    ["a", "Start the JSON Pointer with /, or leave it empty for the root."],
    ["/list/01", "No value at that JSON Pointer."],
    ["/list/2", "No value at that JSON Pointer."],
    ["/01/x", "No value at that JSON Pointer."],
    ["/1", "No value at that JSON Pointer."],
  ])("%j fails", (pointer, message) => {
    expect(() => resolvePointer(parsed, pointer)).toThrow(message);
  });

  test("the key named 01 and a duplicated key", () => {
    expect(text.slice(...Object.values(resolvePointer(parsed, "/01")))).toBe("true");
    const twice = parseJson('{"k":1,"k":2}');
    expect(() => resolvePointer(twice, "/k")).toThrow("That JSON Pointer names a duplicate key.");
    expect(() => pointerAt(twice, 5)).toThrow("A duplicate key prevents creating a unique JSON Pointer.");
  });

  test("a byte-order mark shifts every position by one", () => {
    const withMark = parseJson('\ufeff{"a":[1]}');
    expect(pointerAt(withMark, 7)).toBe("/a/0");
    expect(resolvePointer(withMark, "/a/0")).toEqual({ from: 7, to: 8 });
  });
});

describe("the inspector's edits", () => {
  const entryAt = (text: string, index: number) => {
    const parsed = parseJson(text);
    const container = rootValue(parsed)!;
    return { parsed, entry: { node: [...entries(container)][index]!, container } };
  };
  const edited = (text: string, index: number, edit: typeof deleteEntry) => {
    const { parsed, entry } = entryAt(text, index);
    return applyReplacements(text, [edit(parsed, entry)]);
  };

  test.each([
    ['{"a":1,"b":2}', 1, '{"a":1}'],
    ['{"a":1,"b":2}', 0, '{"b":2}'],
    ['{\n  "a": 1,\n  "b": 2\n}', 0, '{\n  "b": 2\n}'],
    ['{\n  "a": 1,\n  "b": 2\n}', 1, '{\n  "a": 1\n}'],
    ["[ 1 ]", 0, "[]"],
  ])("deleting entry %#", (text, index, expected) => {
    expect(edited(text, index, deleteEntry)).toBe(expected);
  });

  test.each([
    ['{"a":1,"b":[2]}', 1, '{"a":1,"b":[2], "b":[2]}'],
    ['[\n    {"x": 1}\n]', 0, '[\n    {"x": 1},\n    {"x": 1}\n]'],
  ])("duplicating entry %#", (text, index, expected) => {
    expect(edited(text, index, duplicateEntry)).toBe(expected);
    const { parsed, entry } = entryAt(text, index);
    const { select, ...change } = duplicateEntry(parsed, entry);
    expect(applyReplacements(text, [change]).slice(select.from, select.to)).toBe(text.slice(entry.node.from, entry.node.to));
  });

  test.each([
    [' "new" ', "key", { text: '"new"' }],
    ["12", "key", { error: "Enter a JSON string in double quotes for the key." }],
    ["[1]", "value", { error: "Enter a JSON string, number, true, false, or null." }],
    ["[1]", "any", { text: "[1]" }],
    ["tru", "value", { error: "Invalid JSON at line 1, column 1." }],
  ] as const)("the field %j as a %s", (field, wanted, expected) => {
    expect(checkedText(field, wanted)).toEqual(expected);
  });

  test("search matches decoded keys and strings and other scalars' text, in order", () => {
    const parsed = parseJson('{"Caf\\u00e9":"CAFÉ au lait","n":[1.50,"x"],"café":null}');
    expect(searchJson(parsed, "café").map((h) => [h.kind, h.preview])).toEqual([
      ["Key", '"Caf\\u00e9"'],
      ["Value", '"CAFÉ au lait"'],
      ["Key", '"café"'],
    ]);
    expect(searchJson(parsed, "1.5").map((h) => h.preview)).toEqual(["1.50"]);
    const many = parseJson(JSON.stringify(Array.from({ length: 300 }, () => "hit")));
    expect(searchJson(many, "HIT")).toHaveLength(101);
    expect([matchStatus(1), matchStatus(3), matchStatus(101)]).toEqual(["1 match", "3 matches", "Showing the first 100 matches."]);
  });
});
