import { describe, expect, test } from "vitest";
import { chooseMode, editorMode, featureInEffect, lineNumbersInEffect, sidebarHidden, type EditorMode, type FeatureKind } from "./modes";

describe("the mode rule", () => {
  test("Coding counts only while Plain is off", () => {
    expect(editorMode({ plainTextMode: true, codingMode: true })).toBe("plain");
    expect(editorMode({ plainTextMode: false, codingMode: true })).toBe("coding");
    expect(editorMode({ plainTextMode: false, codingMode: false })).toBe("normal");
  });

  const modes: EditorMode[] = ["normal", "plain", "coding"];
  const table: Array<[FeatureKind, boolean, [boolean, boolean, boolean]]> = [
    ["code", true, [true, false, true]],
    ["code", false, [false, false, true]],
    ["activeLine", true, [true, false, true]],
    ["activeLine", false, [false, false, false]],
    ["panel", true, [true, true, true]],
    ["panel", false, [false, false, true]],
    ["own", true, [true, true, true]],
    ["own", false, [false, false, false]],
  ];
  test.each(table)("%s with its own setting %s in Normal, Plain, Coding", (kind, own, expected) => {
    expect(modes.map((mode) => featureInEffect(kind, mode, own))).toEqual(expected);
  });

  test.each([
    ["normal", true, false, true],
    ["normal", false, false, false],
    ["normal", true, true, false],
    ["coding", false, true, true],
    ["plain", true, false, false],
  ] as const)("line numbers in %s (shown %s, disabled %s) → %s", (mode, shown, disabled, expected) => {
    expect(lineNumbersInEffect(mode, shown, disabled)).toBe(expected);
  });

  test("the sidebar is hidden in Plain and shown in Coding whatever the setting", () => {
    expect([sidebarHidden("plain", false), sidebarHidden("coding", true), sidebarHidden("normal", true)]).toEqual([true, false, true]);
  });

  test("choosing the mode in force goes back to Normal", () => {
    expect(chooseMode("coding", "coding")).toEqual({ plainTextMode: false, codingMode: false });
    expect(chooseMode("coding", "plain")).toEqual({ plainTextMode: true, codingMode: false });
    expect(chooseMode("normal", "coding")).toEqual({ plainTextMode: false, codingMode: true });
  });
});
