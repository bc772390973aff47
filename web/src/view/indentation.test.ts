import { describe, expect, test } from "vitest";
import { fileExtension, readIndentationSettings, recordFor, storedRecord, wrapColumn } from "./indentation";

const py = { tabWidth: 8, indentWidth: 4, autoIndent: true, style: "spaces", wrap: true, wrapColumn: 80 };

describe("indentation records", () => {
  test("defaults come from the legacy keys when nothing is stored", () => {
    expect(readIndentationSettings(undefined, 3, true).defaults).toEqual({
      tabWidth: 3, indentWidth: 2, autoIndent: true, style: "tabs-and-spaces", wrap: true,
    });
    expect(readIndentationSettings(undefined, undefined, undefined).defaults.tabWidth).toBe(4);
  });

  test("a file without an extension always uses the defaults", () => {
    const settings = readIndentationSettings({ extensions: { py, makefile: py } }, undefined, undefined);
    expect(recordFor(settings, "Makefile")).toBe(settings.defaults);
    expect(recordFor(settings, ".bashrc")).toBe(settings.defaults);
    expect(recordFor(settings, "main.PY").style).toBe("spaces");
    expect(fileExtension("archive.tar.gz")).toBe("gz");
  });

  test.each([
    ["tab width 0", { ...py, tabWidth: 0 }],
    ["tab width 17", { ...py, tabWidth: 17 }],
    ["an unknown style", { ...py, style: "mixed" }],
    ["wrap column 0", { ...py, wrapColumn: 0 }],
    ["a fractional indent", { ...py, indentWidth: 2.5 }],
    ["a text flag", { ...py, autoIndent: "yes" }],
  ])("a record with %s is ignored", (_name, record) => {
    const settings = readIndentationSettings({ extensions: { py: record } }, undefined, undefined);
    expect(settings.extensions.has("py")).toBe(false);
  });

  test("a missing wrap flag takes the default's; a wrap column of 0 stores none", () => {
    const { wrap: _wrap, ...withoutWrap } = py;
    const settings = readIndentationSettings({ defaults: { ...py, wrap: true }, extensions: { py: withoutWrap } }, undefined, false);
    expect(settings.extensions.get("py")?.wrap).toBe(true);
    expect(storedRecord({ ...settings.defaults, wrapColumn: 0 })).not.toHaveProperty("wrapColumn");
  });

  test("the wrap column is the smaller of the record's and the limit", () => {
    expect(wrapColumn({ tabWidth: 4, indentWidth: 2, autoIndent: true, style: "tabs", wrap: true, wrapColumn: 80 }, 4096)).toBe(80);
    expect(wrapColumn({ tabWidth: 4, indentWidth: 2, autoIndent: true, style: "tabs", wrap: true, wrapColumn: 80 }, 60)).toBe(60);
    expect(wrapColumn({ tabWidth: 4, indentWidth: 2, autoIndent: true, style: "tabs", wrap: true }, 60)).toBe(60);
  });
});
