import { beforeAll, describe, expect, it } from "vitest";
import { pinCollationLocale } from "../text/collation";
import { encodingLabel, encodingLabels, encodingMenuOrder, encodings, rememberedEncoding } from "./encodings";

beforeAll(() => pinCollationLocale("en-US"));

describe("encoding labels", () => {
  it("label every wire name once", () => {
    expect(new Set(encodingLabels.map(([e]) => e))).toEqual(new Set(encodings));
    expect(encodingLabels).toHaveLength(17);
    expect(encodingLabel("windows1252")).toBe("ANSI 1252");
    expect(encodingLabel("utf16-be-no-bom")).toBe("UTF-16 BE without BOM");
    expect(encodingLabel("mystery")).toBe("mystery");
  });

  it("list UTF-8 and UTF-8 BOM first, then the rest by label", () => {
    expect(encodingMenuOrder().map(encodingLabel)).toEqual([
      "UTF-8",
      "UTF-8 BOM",
      "ANSI 1252",
      "Chinese Simplified (GBK)",
      "Chinese Traditional (Big5)",
      "Cyrillic (Windows-1251)",
      "DOS (IBM 437)",
      "EBCDIC (IBM 037)",
      "ISO-8859-1",
      "Japanese (Shift-JIS)",
      "Korean (EUC-KR)",
      "UTF-16 BE",
      "UTF-16 BE without BOM",
      "UTF-16 LE",
      "UTF-16 LE without BOM",
      "UTF-32 BE",
      "UTF-32 LE",
    ]);
  });

  it.each([
    ["utf16-le", undefined],
    ["utf8-bom", undefined],
    ["utf32-be", undefined],
    ["shift-jis", "shift-jis"],
    ["utf8", "utf8"],
    ["utf16-le-no-bom", "utf16-le-no-bom"],
    ["ibm037", "ibm037"],
    [null, undefined],
    ["bogus", undefined],
  ])("a tab whose clean encoding is %j reopens with %j", (clean, expected) => {
    expect(rememberedEncoding(clean)).toBe(expected);
  });
});
