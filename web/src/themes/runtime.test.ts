import { describe, expect, test } from "vitest";
import { labelPhrase, themeColors } from "./editor";
import { storedThemeId } from "./runtime";
import type { ColorKey } from "./colors";

describe("theme identifiers", () => {
  test.each([
    ["system", "system"],
    ["soft", "soft"],
    ["one-dark", "one-dark"],
    ["user:My theme.json", "user:My theme.json"],
    ["user:", "system"],
    ["user:a/b.json", "system"],
    ["user:a\\b.json", "system"],
    ["user:a\u0085b", "system"],
    ["One-Dark", "system"],
    ["1dark", "system"],
    [`user:${"x".repeat(256)}`, "system"],
    [42, "system"],
  ])("%j is read as %j", (id, read) => {
    expect(storedThemeId(id)).toBe(read);
  });
});

describe("the colour editor's theme colours", () => {
  const sheet = (values: Partial<Record<ColorKey, string>>) =>
    ({ base: "#000", text: "#fff", muted: "#888", accent: "#0f0", panel: "#111", ...values }) as Record<ColorKey, string>;

  test("unset keys get their defaults and are marked as not given by the theme", () => {
    const { colors, given } = themeColors({}, sheet({}));
    expect(colors.selection).toBe("#004200"); // base mixed 26% toward the accent
    expect(colors["find-match"]).toBe("#545400");
    expect(colors.invisible).toBe("#aaaaaa");
    expect(colors.status).toBe("#111111");
    expect(colors.cursor).toBe("#ffffff");
    expect(given.has("invisible")).toBe(false);
    expect(given.has("base")).toBe(true);
  });

  test("the theme's own colours come before the style sheet's", () => {
    const { colors, given } = themeColors({ base: "#102030", invisible: "#123456" }, sheet({}));
    expect(colors.base).toBe("#102030");
    expect(colors.gutter).toBe("#102030");
    expect(colors.invisible).toBe("#123456");
    expect(given.has("invisible")).toBe(true);
  });

  test.each([
    ["Dark", "the Dark theme"],
    ["My Theme", "the My Theme"],
    ["Nightheme", "the Nightheme theme"],
  ])("%s is named %s", (label, phrase) => {
    expect(labelPhrase(label)).toBe(phrase);
  });
});
