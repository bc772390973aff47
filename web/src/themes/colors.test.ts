import { describe, expect, test } from "vitest";
import { compose, contrastRatio, mix, normalizeColor, normalizeColorMap, readComputedColor } from "./colors";

describe("colour values", () => {
  test.each([
    ["#ABCDEFFF", "#abcdef"],
    ["#abc", "#aabbcc"],
    ["  #AbC  ", "#aabbcc"],
    ["#11223344", "#11223344"],
    ["abc", undefined],
    ["#12", undefined],
    ["#12345", undefined],
    ["#ggg", undefined],
    [12, undefined],
  ])("%s normalises to %s", (input, output) => {
    expect(normalizeColor(input)).toBe(output);
  });

  test("a colour map keeps only the 26 keys with valid colours", () => {
    expect(normalizeColorMap({ base: "#FFF", text: "red", nonsense: "#000", accent: "#00000000" })).toEqual({
      base: "#ffffff",
      accent: "#00000000",
    });
    expect(normalizeColorMap(["#fff"])).toEqual({});
  });

  test("composing and mixing round each channel", () => {
    expect(compose("#ffffff80", "#000000")).toBe("#808080");
    expect(compose("#ff000000", "#123456")).toBe("#123456");
    expect(compose("#00ff00", "#123456ff")).toBe("#00ff00");
    expect(mix("#000000", "#ffffff", 0.35)).toBe("#595959");
    expect(mix("#102030", "#102030", 0.5)).toBe("#102030");
  });

  test("contrast follows WCAG and composes a translucent background over white first", () => {
    expect(contrastRatio("#000000", "#ffffff")).toBeCloseTo(21, 5);
    expect(contrastRatio("#ffffff", "#ffffff")).toBeCloseTo(1, 5);
    expect(contrastRatio("#777777", "#ffffff")).toBeCloseTo(4.48, 2);
    // A fully transparent background is white; a half-transparent text is mixed over it.
    expect(contrastRatio("#000000", "#00000000")).toBeCloseTo(21, 5);
    expect(contrastRatio("#00000080", "#ffffff")).toBeCloseTo(contrastRatio("#7f7f7f", "#ffffff"), 1);
  });

  test.each([
    ["rgb(229, 237, 246)", "#e5edf6"],
    ["rgba(1, 2, 3, 0.5)", "#010203"],
    ["color(srgb 1 0.5 0 / 0.26)", "#ff8000"],
    ["color(srgb 0.0666667 0.0823529 0.113725)", "#11151d"],
    ["#11151d80", "#11151d"],
    ["", undefined],
    ["transparent", undefined],
  ])("computed %s reads as %s", (input, output) => {
    expect(readComputedColor(input)).toBe(output);
  });
});
