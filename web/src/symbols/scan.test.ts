import { describe, expect, it } from "vitest";
import { parseSymbolRules } from "./rules";
import { scan, shebangExtension, symbolLimit, textLimit } from "./scan";

const pyRules = JSON.stringify([{ extension: ".PY", group: "Functions", pattern: String.raw`^\s*def\s+(\w+)` }]);
const names = (text: string, extension = "", rules = "[]") => scan(text, extension, rules).symbols.map((s) => s.name);

describe("built-in matching", () => {
  it.each([
    ["export async function load() {", ["load"]],
    ["pub(crate) fn run(x: u8) {}", ["run"]],
    ["  def method(self):", ["method"]],
    ["export default abstract class Shape {}", ["Shape"]],
    ["function* steps() {}", ["steps"]],
    ["const add = (a, b) => a + b;", ["add"]],
    ["let handler = async event => {}", ["handler"]],
    ["var old = function () {}", ["old"]],
    ["## Setup ##", ["Setup"]],
    ["   # Title", ["Title"]],
    ["    # code, not a heading", []],
    ["#NoSpace", []],
    ["const value = 3;", []],
  ])("%s", (line, expected) => {
    expect(names(line)).toEqual(expected);
  });

  it("gives one symbol a line, at the line start, counting CR LF as one character", () => {
    const { symbols } = scan("# A\r\n\r\nfunction f() {}\rclass C {}\n", "", "[]");
    expect(symbols.map((s) => [s.name, s.number, s.position])).toEqual([["A", 1, 0], ["f", 3, 5], ["C", 4, 21]]);
  });
});

describe("rules", () => {
  it("replace the built-in patterns for their extension, keyed in lower case without the dot", () => {
    const { symbols } = scan("def one():\nclass Two:\n    def three(self):\n", "py", pyRules);
    expect(symbols.map((s) => [s.name, s.group])).toEqual([["one", "Functions"], ["three", "Functions"]]);
    expect(names("class Two {}", "js", pyRules)).toEqual(["Two"]);
  });

  it("an untitled text takes the rules its shebang names", () => {
    expect(shebangExtension("#!/usr/bin/env -S python3 -u\n")).toBe("py");
    expect(names("#!/usr/bin/env -S python3 -u\ndef main():\n", "", pyRules)).toEqual(["main"]);
  });

  it.each([
    ["#!/bin/bash", "sh"],
    ["#! /usr/local/bin/node-20 --flag", "js"],
    ["#!/usr/bin/env python3.11", "py"],
    ["#!/usr/bin/fish", "fish"],
    ["#!/usr/bin/fish3", undefined],
    ["#!/opt/PWSH.EXE", "ps1"],
    ["#!/usr/bin/env", undefined],
    ["#!\"/bin/sh\"", undefined],
    ["# not a shebang", undefined],
  ])("shebang %s → %s", (line, key) => {
    expect(shebangExtension(`${line}\nrest`)).toBe(key);
  });

  it("nest symbols found between the boundaries inside their parent", () => {
    const rules = JSON.stringify([
      {
        extension: "js",
        group: "Functions",
        pattern: String.raw`function\s+(\w+)`,
        subgroups: [{ group: "Parameters", open: String.raw`\(`, close: String.raw`\)`, pattern: String.raw`(\w+)` }],
      },
    ]);
    const { symbols } = scan("function f(a, b) {}\nfunction g() {}\n", "js", rules);
    expect(symbols.map((s) => [s.name, s.group, s.id, s.parentId, s.number])).toEqual([
      ["f", "Functions", 1, undefined, 1],
      ["a", "Parameters", 3, 1, 1],
      ["b", "Parameters", 4, 1, 1],
      ["g", "Functions", 2, undefined, 2],
    ]);
    expect(symbols[1]!.position).toBe(11);
  });
});

describe("limits", () => {
  it("stops at 1,000 symbols", () => {
    const result = scan("function f() {}\n".repeat(1500), "", "[]");
    expect(result.symbols).toHaveLength(symbolLimit);
    expect(result.truncated).toBe(true);
  });

  it("reads the first 2 MiB less the line they cut", () => {
    const headings = `# h\n${"x".repeat(textLimit - 2)}# cut\n`;
    const cut = scan(headings, "", "[]");
    expect(cut.symbols.map((s) => s.name)).toEqual(["h"]);
    expect(cut.truncated).toBe(true);
  });
});

describe("parseSymbolRules", () => {
  const bad = (rule: object) => parseSymbolRules(JSON.stringify([rule]));
  it.each([
    ["{}", "Enter a JSON array of symbol rules."],
    [JSON.stringify([{ group: "G", pattern: "(x)" }]), "Rule 1 needs a file extension."],
    [JSON.stringify([{ extension: "a b", group: "G", pattern: "(x)" }]), "Rule 1 needs a file extension."],
  ])("%s", (json, message) => {
    expect(parseSymbolRules(json)).toBe(message);
  });
  it("names the rule and the subgroup at fault", () => {
    expect(bad({ extension: "js", group: " ", pattern: "(x)" })).toBe("Rule 1 needs a group name.");
    expect(bad({ extension: "js", group: "G", pattern: "" })).toBe("Rule 1 needs a capture pattern.");
    expect(bad({ extension: "js", group: "G", pattern: "(" })).toBe("Rule 1 has an invalid capture pattern.");
    expect(bad({ extension: "js", group: "G", pattern: "x" })).toBe("Rule 1 needs a capture group for the symbol name.");
    expect(bad({ extension: "js", group: "G", pattern: "(x)", subgroups: {} })).toBe("Rule 1 needs an array of subgroups.");
    const sub = (extra: object) => bad({ extension: "js", group: "G", pattern: "(x)", subgroups: [{ group: "S", pattern: "(y)", open: "a", close: "b", ...extra }] });
    expect(sub({ open: "" })).toBe("Rule 1, subgroup 1 needs a opening boundary pattern.");
    expect(sub({ close: "[" })).toBe("Rule 1, subgroup 1 has an invalid closing boundary pattern.");
    let deep: object = { group: "S", pattern: "(y)", open: "a", close: "b", subgroups: [{ group: "T", pattern: "(z)", open: "a", close: "b" }] };
    for (let i = 0; i < 15; i++) deep = { group: "S", pattern: "(y)", open: "a", close: "b", subgroups: [deep] };
    expect(bad({ extension: "js", group: "G", pattern: "(x)", subgroups: [deep] })).toMatch(/exceeds the 16-level subgroup limit\.$/);
    expect(parseSymbolRules("[")).toMatch(/JSON|Unexpected|end/i);
  });
});
