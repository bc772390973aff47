import { describe, expect, it } from "vitest";
import { parseSymbolRules } from "./rules";
import { importReport, importWordFile } from "./wordFile";

const perl = "/Regexp Type = Perl";
const messages = (result: ReturnType<typeof importWordFile>) => result.warnings.map((w) => [w.line, w.message]);
const finalNote = "Brightquill matches symbols with JavaScript regular expressions; the other editor's case-insensitive matching and comment stripping are not imported.";

describe("importWordFile", () => {
  it("imports only Perl-mode word files", () => {
    expect(messages(importWordFile("/L1\n/Regexp Type = Legacy\n/Function String = \"^(x)\"", "js"))).toEqual([
      [2, "Only wordfiles explicitly using Perl regular expressions can be imported. Legacy and other regex modes require translation."],
    ]);
    expect(importWordFile("/Function String = \"^(x)\"", "js").warnings[0]!.line).toBe(1);
    expect(importWordFile("no directives here", "js")).toEqual({ rules: [], warnings: [] });
    expect(messages(importWordFile(`${perl}\n/TGBegin "F"`, "a b"))).toEqual([[1, "Enter a valid target file extension."]]);
  });

  it("turns each top-level expression into a rule of its group, and Function Strings into Functions", () => {
    const text = [perl, '/Function String 1 = "^def (\\w+)"', '/Function String 6 = "^x(y)"', '/TGBegin "Classes"', '/TGFindStr = "^class (\\w+)"', '/TGFindStr = "^struct (\\w+)"', "/TGEnd"].join("\r\n");
    const result = importWordFile(text, ".PY");
    expect(result.rules).toEqual([
      { extension: "py", group: "Functions", pattern: "^def (\\w+)" },
      { extension: "py", group: "Classes", pattern: "^class (\\w+)" },
      { extension: "py", group: "Classes", pattern: "^struct (\\w+)" },
    ]);
    expect(messages(result)).toEqual([[3, "Unsupported or malformed Function String directive."], [1, finalNote]]);
    expect(typeof parseSymbolRules(JSON.stringify(result.rules))).not.toBe("string");
  });

  it("nests groups as subgroups between their boundaries", () => {
    const text = [
      perl,
      '/TGBegin "Functions"',
      '/TGFindStr = "function (\\w+)"',
      '/TGBegin "Parameters"',
      '/TGFindStr = "(\\w+)"',
      '/TGFindBStart = "\\("',
      '/TGFindBEnd = "\\)"',
      "/TGEnd",
      "/TGEnd",
    ].join("\n");
    const { rules } = importWordFile(text, "js");
    expect(rules).toEqual([
      { extension: "js", group: "Functions", pattern: "function (\\w+)", subgroups: [{ group: "Parameters", pattern: "(\\w+)", open: "\\(", close: "\\)" }] },
    ]);
  });

  it("warns, with its line, every directive it cannot translate", () => {
    const text = [
      perl,
      "/TGFindStr = \"x\"", // 2
      '/TGBegin "Open"', // 3
      '/TGFindStr = "a*+(b)"', // 4: possessive quantifier
      '/TGFindStr = "nocapture"', // 5
      '/TGFindBStart = "\\["', // 6
      "/TGFold", // 7
      "/TGEnd extra", // 8
    ].join("\n");
    expect(messages(importWordFile(text, "js"))).toEqual([
      [2, "TGFindStr is outside a group."],
      [7, "Unsupported Function List directive /TGFold."],
      [8, "Unexpected or malformed TGEnd directive."],
      [3, "Group is missing TGEnd."],
    ]);
    const closed = text.replace("/TGEnd extra", "/TGEnd");
    expect(messages(importWordFile(closed, "js"))).toEqual([
      [2, "TGFindStr is outside a group."],
      [7, "Unsupported Function List directive /TGFold."],
      [4, "Unsupported JavaScript regex syntax in symbol expression."],
      [5, "A top-level rule with boundaries cannot be imported."],
    ]);
    expect(messages(importWordFile([perl, '/TGBegin "G"', '/TGFindStr = "plain"', "/TGEnd"].join("\n"), "js"))).toEqual([
      [3, "Symbol expression needs a first capture group for the symbol name."],
    ]);
  });

  it("stops at 5,000 rules and says so once", () => {
    const lines = [perl, ...Array.from({ length: 5_002 }, (_, i) => `/Function String = "^f${i} (\\w+)"`)];
    const result = importWordFile(lines.join("\n"), "js");
    expect(result.rules).toHaveLength(5_000);
    expect(result.warnings.filter((w) => w.message === "Import stopped at the expanded symbol rule limit.")).toHaveLength(1);
  });
});

describe("importReport", () => {
  it("heads the report with what went into the draft and gives every warning its own line", () => {
    const warnings = [{ line: 4, message: "TGFindStr is outside a group." }, { line: 1_200, message: "Group is missing TGEnd." }];
    expect(importReport(0, warnings)).toEqual(["No rules imported.", "Line 4 · TGFindStr is outside a group.", "Line 1,200 · Group is missing TGEnd."]);
    expect(importReport(1, [])).toEqual(["Added 1 rule to the draft. Choose Apply to save."]);
    expect(importReport(5_000, warnings.slice(0, 1))).toEqual(["Added 5,000 rules to the draft. Choose Apply to save.", "Line 4 · TGFindStr is outside a group."]);
  });
});
