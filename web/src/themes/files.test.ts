import { beforeAll, describe, expect, test } from "vitest";
import { pinCollationLocale } from "../text/collation";
import { buildUserThemes, hasMarker, readThemeFile, themeFileText } from "./files";
import { parseLenientJson } from "./lenient";

beforeAll(() => pinCollationLocale("en-US"));

describe("lenient JSON", () => {
  test.each([
    ['{"a": 1, // note\n "b": [1, 2, ], }', { a: 1, b: [1, 2] }],
    ['/* head */ {"a": /* inner */ 1}', { a: 1 }],
    ['\uFEFF{"a": 1}', { a: 1 }],
    ['/* c */\uFEFF{"a": 1}', { a: 1 }],
    ['{"url": "http://x//y", "c": "/* no */"}', { url: "http://x//y", c: "/* no */" }],
    ['{"s": "a, }", "t": "q\\" // x"}', { s: "a, }", t: 'q" // x' }],
    ['[1, 2,\n\t]', [1, 2]],
    ["[,]", []],
    ['{"a": 1} /* open', { a: 1 }],
    ['{"a": 1, // a line that ends in a lone carriage return\r "b": 2}', { a: 1, b: 2 }],
  ])("%j parses", (text, value) => {
    expect(parseLenientJson(text)).toEqual(value);
  });

  test.each(["{a: 1}", "\uFEFF\uFEFF{}", "[1,,]", '{"a": 1 /* open'])("%j is refused", (text) => {
    expect(() => parseLenientJson(text)).toThrow();
  });
});

describe("theme files", () => {
  test("a file is read with a known base, a trimmed name and its usable colours", () => {
    expect(readThemeFile('{"brightQuillTheme": 1, "name": "  Sepia  ", "base": "sepia", "colors": {"base": "#ABC", "x": "#fff", "text": "red"}}')).toEqual({
      name: "Sepia",
      base: "dark",
      colors: { base: "#aabbcc" },
    });
    expect(readThemeFile(`{"brightQuillTheme": 1, "name": "${"n".repeat(90)}", "base": "soft", "colors": {"text": "#000"}}`).name).toBe("n".repeat(80));
  });

  test.each([
    ["not json", "This is not a Brightquill theme file."],
    ["[]", "This is not a Brightquill theme file."],
    ['{"brightQuillTheme": 2, "colors": {}}', "This is not a Brightquill theme file."],
    ['{"brightQuillTheme": 1}', "This is not a Brightquill theme file."],
    ['{"brightQuillTheme": 1, "colors": {"base": "blue"}}', "The theme file has no colors Brightquill can use."],
  ])("%s fails with its message", (text, message) => {
    expect(() => readThemeFile(text)).toThrow(message);
  });

  test("written files have their keys in order, normalised colours and a final line break", () => {
    const text = themeFileText("light", { text: "#FFF", base: "#000000ff" }, "Mine");
    expect(text).toBe('{\n  "brightQuillTheme": 1,\n  "name": "Mine",\n  "base": "light",\n  "colors": {\n    "base": "#000000",\n    "text": "#ffffff"\n  }\n}\n');
    expect(readThemeFile(text)).toEqual({ name: "Mine", base: "light", colors: { base: "#000000", text: "#ffffff" } });
    expect(themeFileText("dark", {})).not.toContain('"name"');
  });

  test("the folder's files become sorted user themes and the broken ones are named", () => {
    const list = buildUserThemes([
      { file: "nice.json", text: '{"colors": {"editor.background": "#101010"}}' },
      { file: "b.brightquill-theme", text: '{"brightQuillTheme": 1, "name": "Zed", "colors": {"text": "#fff"}}' },
      { file: "A.JSON", text: '{"brightQuillTheme": 1, "colors": {"text": "#fff"}}' },
      { file: "broken.json", text: "{" },
      { file: "marker.json", text: '{"brightQuillTheme": "yes", "colors": {"text": "#fff"}}' },
    ]);
    expect(list.themes.map((t) => [t.id, t.name])).toEqual([
      ["user:A.JSON", "A"],
      ["user:nice.json", "nice"],
      ["user:b.brightquill-theme", "Zed"],
    ]);
    expect(list.broken).toEqual(["broken.json", "marker.json"]);
    expect(hasMarker('{"brightQuillTheme": null}')).toBe(true);
  });
});
