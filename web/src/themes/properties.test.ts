// Properties of the theme readers over drawn inputs: lenient JSON as VS Code
// writes it, the program's theme files, VS Code colour themes and .vsix
// packages, whole and damaged.

import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { anyCharacter, anyText, jsonValue, lineBreaks } from "../testing/arbitraryText";
import { isBaseTheme } from "./builtins";
import { colorKeys } from "./colors";
import { convertColorTheme, notColorTheme } from "./convert";
import { notThemeFile, readThemeFile, themeFileText } from "./files";
import { parseLenientJson } from "./lenient";
import { zip } from "../testing/zipArchive";
import { damaged, noThemes, notVsix, readThemePackage, ThemePackage, tooManyThemes, unreadablePacking } from "./vsix";

const normalColor = /^#[0-9a-f]{6}(?:[0-9a-f]{2})?$/;
const plain = (value: unknown) => JSON.parse(JSON.stringify(value)) as unknown;

/** What may stand between two tokens: white space, line comments to a line break or the end, block comments. */
const gap = fc
  .array(
    fc.oneof(
      fc.constantFrom(" ", "\t", ...lineBreaks),
      fc.tuple(anyText(), fc.constantFrom(...lineBreaks)).map(([t, end]) => `//${t.replace(/[\r\n]/g, "")}${end}`),
      anyText().map((t) => `/*${t.replaceAll("*/", "* /")}*/`),
    ),
    { maxLength: 3 },
  )
  .map((parts) => parts.join(""));

/** JSON text of `value` with a drawn gap at every token boundary and trailing commas where drawn. */
function decorated(value: unknown, gaps: readonly string[], commas: readonly boolean[]): string {
  let g = 0;
  let c = 0;
  const nextGap = () => gaps[g++ % gaps.length]!;
  const comma = () => commas[c++ % commas.length]!;
  const print = (v: unknown): string => {
    if (Array.isArray(v)) {
      if (v.length === 0) return `[${nextGap()}]`;
      const items = v.map((item) => `${nextGap()}${print(item)}${nextGap()}`).join(",");
      return `[${items}${comma() ? `,${nextGap()}` : ""}]`;
    }
    if (v !== null && typeof v === "object") {
      const entries = Object.entries(v);
      if (entries.length === 0) return `{${nextGap()}}`;
      const members = entries.map(([k, item]) => `${nextGap()}${JSON.stringify(k)}${nextGap()}:${nextGap()}${print(item)}${nextGap()}`).join(",");
      return `{${members}${comma() ? `,${nextGap()}` : ""}}`;
    }
    return JSON.stringify(v);
  };
  return `${nextGap()}${print(value)}${nextGap()}`;
}

describe("lenient JSON", () => {
  test("reads any JSON value as JSON does", () => {
    fc.assert(
      fc.property(jsonValue(), fc.constantFrom(undefined, 2, "\t"), (value, indent) => {
        const text = JSON.stringify(value, null, indent);
        expect(parseLenientJson(text)).toEqual(JSON.parse(text));
      }),
    );
  });

  test("reads it the same with comments, trailing commas, any line breaks and a leading byte-order mark", () => {
    fc.assert(
      fc.property(
        jsonValue(),
        fc.array(gap, { minLength: 1, maxLength: 12 }),
        fc.array(fc.boolean(), { minLength: 1, maxLength: 12 }),
        fc.boolean(),
        (value, gaps, commas, bom) => {
          const text = decorated(value, gaps, commas);
          expect(parseLenientJson(bom ? `\uFEFF${text}` : text)).toEqual(plain(value));
        },
      ),
      { numRuns: 300 },
    );
  });

  test("any other text is read or refused as JSON.parse refuses it", () => {
    const tokens = ["//", "/*", "*/", '"', "\\", ",", "{", "}", "[", "]", ":", "\uFEFF", "1", "true", "null"];
    fc.assert(
      fc.property(fc.array(fc.oneof(anyCharacter(), fc.constantFrom(...tokens)), { maxLength: 50 }), (parts) => {
        try {
          parseLenientJson(parts.join(""));
        } catch (error) {
          expect(error).toBeInstanceOf(SyntaxError);
        }
      }),
      { numRuns: 500 },
    );
  });
});

const colorText = fc.oneof(
  fc.stringMatching(/^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/),
  anyText({ maxLength: 9 }),
  fc.constantFrom(" #abc ", "#ABCDEF", "#12345", "red", ""),
);
const colorMap = fc.dictionary(fc.oneof(fc.constantFrom(...colorKeys), anyText({ maxLength: 8 })), fc.oneof(colorText, jsonValue(1)), { maxKeys: 12 });

describe("theme files", () => {
  test("a written theme file reads back as the theme, its colours normalised", () => {
    const base = fc.constantFrom("dark", "light", "soft", "contrast" as const);
    fc.assert(
      fc.property(base, colorMap, fc.option(anyText({ maxLength: 90 }), { nil: undefined }), (b, colors, name) => {
        const text = themeFileText(b, colors as never, name);
        let read;
        try {
          read = readThemeFile(text);
        } catch (error) {
          expect(error).toBe("The theme file has no colors Brightquill can use.");
          return;
        }
        expect(read.base).toBe(b);
        for (const [key, color] of Object.entries(read.colors)) {
          expect(colorKeys).toContain(key);
          expect(color).toMatch(normalColor);
        }
        expect(themeFileText(read.base, read.colors, name)).toBe(text);
        const trimmed = name?.trim();
        expect(read.name).toBe(trimmed ? [...trimmed].slice(0, 80).join("") : undefined);
      }),
      { numRuns: 300 },
    );
  });

  test("any text gives a theme with a known base and normalised colours, or one of the two refusals", () => {
    const anyFile = fc.oneof(
      anyText({ maxLength: 60 }),
      fc.record({ brightQuillTheme: fc.oneof(fc.constant(1), jsonValue(1)), base: fc.oneof(anyText({ maxLength: 8 }), jsonValue(1)), name: jsonValue(1), colors: fc.oneof(colorMap, jsonValue(2)) }, { requiredKeys: [] }).map((v) => JSON.stringify(v)),
    );
    fc.assert(
      fc.property(anyFile, (text) => {
        try {
          const read = readThemeFile(text);
          expect(isBaseTheme(read.base)).toBe(true);
          expect(Object.keys(read.colors).length).toBeGreaterThan(0);
          for (const color of Object.values(read.colors)) expect(color).toMatch(normalColor);
        } catch (error) {
          expect([notThemeFile, "The theme file has no colors Brightquill can use."]).toContain(error);
        }
      }),
      { numRuns: 500 },
    );
  });
});

describe("VS Code colour themes", () => {
  const sourceKeys = ["editor.background", "editor.foreground", "foreground", "sideBar.background", "focusBorder", "editor.selectionBackground", "statusBar.foreground", "diffEditor.insertedTextBackground"];
  const scope = fc.oneof(fc.constantFrom("keyword", "keyword.control", "string", "comment", "entity.name.function", "source.js keyword", "a-b", "-x", "(x)"), anyText({ maxLength: 10 }));
  const rule = fc.record(
    { scope: fc.oneof(scope, fc.array(scope, { maxLength: 3 }), jsonValue(1)), settings: fc.oneof(fc.record({ foreground: colorText, background: colorText }, { requiredKeys: [] }), jsonValue(1)) },
    { requiredKeys: [] },
  );
  const theme = fc.oneof(
    fc.record(
      {
        name: fc.oneof(anyText({ maxLength: 90 }), jsonValue(1)),
        type: fc.oneof(fc.constantFrom("dark", "light", "hc", "HC-Light", "vs"), anyText({ maxLength: 6 })),
        colors: fc.oneof(fc.dictionary(fc.oneof(fc.constantFrom(...sourceKeys), anyText({ maxLength: 6 })), colorText, { maxKeys: 8 }), jsonValue(1)),
        tokenColors: fc.oneof(fc.array(rule, { maxLength: 5 }), jsonValue(1)),
      },
      { requiredKeys: [] },
    ),
    jsonValue(2),
  );

  test("any theme object converts to a known base and normalised interface colours, or is refused with a sentence", () => {
    fc.assert(
      fc.property(theme, fc.array(theme, { maxLength: 2 }), fc.option(anyText({ maxLength: 8 }), { nil: undefined }), (object, included, kind) => {
        try {
          const converted = convertColorTheme(object, included, kind);
          expect(isBaseTheme(converted.base)).toBe(true);
          for (const [key, color] of Object.entries(converted.colors)) {
            expect(colorKeys).toContain(key);
            expect(color).toMatch(normalColor);
          }
          if (converted.name !== undefined) expect([...converted.name].length).toBeLessThanOrEqual(80);
        } catch (error) {
          expect([notColorTheme, "This file has no theme colors Brightquill can use."]).toContain(error);
        }
      }),
      { numRuns: 500 },
    );
  });
});

const encode = (text: string) => new TextEncoder().encode(text);
const sentences = [notVsix, damaged, unreadablePacking, noThemes, tooManyThemes];

describe(".vsix packages", () => {
  const entryName = fc.oneof(anyText({ maxLength: 12 }), fc.constantFrom("extension/package.json", "extension/t.json", "extension/a/../t.json"));
  const entry = fc.record({ name: entryName, data: anyText({ maxLength: 60 }).map(encode), method: fc.constantFrom(0 as const, 8 as const) });

  test("every entry reads back whole, a later entry of a name replacing an earlier one", async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(entry, { maxLength: 6 }), async (entries) => {
        const archive = new ThemePackage(zip(entries));
        const last = new Map(entries.map((e) => [e.name, e.data]));
        for (const [name, data] of last) expect(await archive.read(name)).toEqual(data);
        expect(archive.has("extension/missing")).toBe(last.has("extension/missing"));
      }),
      { numRuns: 100 },
    );
  });

  const themeEntry = fc.record(
    {
      label: fc.oneof(fc.constantFrom("%dark%", "%missing%", "%__proto__%", " Night ", ""), anyText({ maxLength: 10 }), jsonValue(1)),
      uiTheme: fc.oneof(fc.constantFrom("vs", "vs-dark", "hc-black"), jsonValue(1)),
      path: fc.oneof(fc.constantFrom("./t.json", "t.json", "./a/../t.json", "../t.json", "./missing.json", "./broken.json"), anyText({ maxLength: 10 })),
    },
    { requiredKeys: [] },
  );
  const manifest = fc.oneof(
    fc.array(themeEntry, { maxLength: 8 }).map((themes) => JSON.stringify({ contributes: { themes } })),
    jsonValue(3).map((v) => JSON.stringify(v)),
    anyText({ maxLength: 40 }),
  );

  test("a package gives one theme per distinct path and label, or one of the package sentences", async () => {
    await fc.assert(
      fc.asyncProperty(manifest, fc.boolean(), async (manifestText, deflate) => {
        const bytes = zip([
          { name: "extension/package.json", data: encode(manifestText), method: deflate ? 8 : 0 },
          { name: "extension/package.nls.json", data: encode('{"dark": "Dark+", "light": 3}'), method: 0 },
          { name: "extension/t.json", data: encode('// theme\n{"type": "dark", "colors": {"editor.background": "#102030",},}'), method: deflate ? 8 : 0 },
          { name: "extension/broken.json", data: encode("{"), method: deflate ? 8 : 0 },
        ]);
        try {
          const themes = await readThemePackage(bytes);
          expect(themes.length).toBeGreaterThan(0);
          const entries = (JSON.parse(manifestText) as { contributes: { themes: unknown[] } }).contributes.themes;
          expect(themes.length).toBeLessThanOrEqual(entries.length);
          for (const t of themes) expect(isBaseTheme(t.base)).toBe(true);
        } catch (error) {
          const theirs = [...sentences, notColorTheme, "This file has no theme colors Brightquill can use.", "This is not a VS Code or Brightquill theme file."];
          const missing = typeof error === "string" && /^The theme file .* is missing\.$/s.test(error);
          expect(missing || theirs.includes(error as string)).toBe(true);
        }
      }),
      { numRuns: 200 },
    );
  });

  test("a damaged package is refused with a package sentence, never another error", async () => {
    const good = zip([
      { name: "extension/package.json", data: encode(JSON.stringify({ contributes: { themes: [{ label: "T", path: "./t.json" }] } })) },
      { name: "extension/t.json", data: encode('{"colors": {"editor.background": "#102030"}}') },
    ]);
    const damage = fc.oneof(
      fc.nat(good.length).map((cut) => good.slice(0, cut)),
      fc.array(fc.tuple(fc.nat(good.length - 1), fc.integer({ min: 0, max: 255 })), { minLength: 1, maxLength: 6 }).map((changes) => {
        const bytes = good.slice();
        for (const [at, value] of changes) bytes[at] = value;
        return bytes;
      }),
      fc.uint8Array({ maxLength: 80 }),
    );
    await fc.assert(
      fc.asyncProperty(damage, async (bytes) => {
        try {
          const themes = await readThemePackage(bytes);
          for (const t of themes) expect(isBaseTheme(t.base)).toBe(true);
        } catch (error) {
          expect(typeof error).toBe("string");
        }
      }),
      { numRuns: 500 },
    );
  });
});
