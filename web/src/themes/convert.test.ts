import { describe, expect, test } from "vitest";
import { convertColorTheme, readColorThemeWithIncludes, resolveInclude } from "./convert";

describe("converting a colour theme", () => {
  test("interface colours come from their first present source and gaps are filled from base and text", () => {
    const t = convertColorTheme({ name: "  Mine ", type: "dark", colors: { "editor.background": "#202020", foreground: "#e0e0e0", "tab.border": "#ff0000", "editorLineNumber.foreground": "#808080" } }, []);
    expect(t.name).toBe("Mine");
    expect(t.base).toBe("dark");
    expect(t.colors).toMatchObject({
      base: "#202020", text: "#e0e0e0", edge: "#ff0000", muted: "#808080", "gutter-text": "#808080",
      panel: "#2a2a2a", control: "#313131", hover: "#3d3d3d", // 5%, 9%, 15% toward the text
    });
  });

  test("a translucent background is composed over black for a dark theme", () => {
    expect(convertColorTheme({ type: "dark", colors: { "editor.background": "#ffffff80" } }, []).colors.base).toBe("#808080");
  });

  test("selection and the like keep their alpha; the rest is composed over the base", () => {
    const t = convertColorTheme({ type: "light", colors: { "editor.background": "#ffffff", "editor.selectionBackground": "#0000ff40", focusBorder: "#00000080" } }, []);
    expect(t.colors.selection).toBe("#0000ff40");
    expect(t.colors.accent).toBe("#7f7f7f");
  });

  test("token rules: plain selectors only, the longest prefix wins, later wins a tie", () => {
    const t = convertColorTheme({
      type: "dark",
      colors: { "editor.background": "#000000" },
      tokenColors: [
        { settings: { foreground: "#111111", background: "#222222" } },
        { scope: "source.js keyword", settings: { foreground: "#aa0000" } },
        { scope: ["keyword"], settings: { foreground: "#bb0000" } },
        { scope: "keyword.control, (bad), a|b", settings: { foreground: "#cc0000" } },
        { scope: "keyword.control", settings: { foreground: "#dd0000" } },
        { scope: "meta.function-call", settings: { foreground: "#00aa00" } },
        { scope: "string-", settings: { foreground: "#0000aa" } },
        { scope: "comment", settings: { fontStyle: "italic" } },
      ],
    }, []);
    expect(t.colors["syntax-keyword"]).toBe("#dd0000");
    expect(t.colors["syntax-function"]).toBe("#00aa00");
    expect(t.colors["syntax-string"]).toBeUndefined();
    expect(t.colors["syntax-comment"]).toBeUndefined();
  });

  test("the default foreground and background stand in for text and base", () => {
    const t = convertColorTheme({ tokenColors: [{ settings: { foreground: "#dddddd", background: "#101010" } }] }, []);
    expect(t.base).toBe("dark");
    expect(t.colors.base).toBe("#101010");
    expect(t.colors.text).toBe("#dddddd");
  });

  test.each([
    [{ type: "hc-black" }, undefined, "contrast"],
    [{ type: "VS" }, undefined, "light"],
    [{ type: "light" }, "vs-dark", "dark"],
    [{}, undefined, "light"], // a light background without a type
  ])("type %j with interface kind %s gives %s", (extra, kind, base) => {
    expect(convertColorTheme({ ...extra, colors: { "editor.background": "#f0f0f0" } }, [], kind).base).toBe(base);
  });

  test("included objects come first so the theme's own values win", () => {
    const t = convertColorTheme({ colors: { "editor.background": "#000000" } }, [{ colors: { "editor.background": "#ffffff", "editor.foreground": "#aaaaaa" }, type: "light" }]);
    expect(t.colors.base).toBe("#000000");
    expect(t.colors.text).toBe("#aaaaaa");
    expect(t.base).toBe("light");
  });

  test.each([
    ["text", "This is not a VS Code color theme."],
    [{ colors: { x: "red" } }, "This file has no theme colors Brightquill can use."],
  ])("%j fails", (value, message) => {
    expect(() => convertColorTheme(value, [])).toThrow(message);
  });
});

describe("includes", () => {
  test.each([
    ["/t/themes/a.json", "./b.json", "/t/themes/b.json"],
    ["/t/themes/a.json", "..\\common\\\\c.json", "/t/common/c.json"],
    ["extension/package.json", "./themes/x.json", "extension/themes/x.json"],
    ["extension/package.json", "../../x.json", undefined],
  ])("%s includes %s as %s", (from, include, to) => {
    expect(resolveInclude(from, include)).toBe(to);
  });

  test("the chain stops after 8 includes, outermost first", async () => {
    const files = new Map<string, string>();
    for (let i = 0; i < 12; i++) {
      files.set(`/t/${i}.json`, JSON.stringify({ include: `./${i + 1}.json`, colors: { [`k${i}`]: "#000", "editor.background": `#0000${(i + 16).toString(16)}` } }));
    }
    const read: string[] = [];
    const theme = await readColorThemeWithIncludes("/t/0.json", async (path) => {
      read.push(path);
      return files.get(path);
    });
    expect(read).toEqual(Array.from({ length: 9 }, (_, i) => `/t/${i}.json`));
    expect(theme.colors.base).toBe("#000010");
  });

  test("a missing first file names its path; a broken include only ends the chain", async () => {
    await expect(readColorThemeWithIncludes("/t/x.json", async () => undefined)).rejects.toBe("The theme file /t/x.json is missing.");
    await expect(readColorThemeWithIncludes("/t/x.json", async () => "{")).rejects.toBe("This is not a VS Code or Brightquill theme file.");
    const theme = await readColorThemeWithIncludes("/t/x.json", async (p) =>
      p === "/t/x.json" ? '{"include": "y.json", "colors": {"editor.background": "#123456"}}' : "{ broken",
    );
    expect(theme.colors.base).toBe("#123456");
  });
});
