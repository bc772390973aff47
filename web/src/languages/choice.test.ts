import { describe, expect, it } from "vitest";
import { languageForName, languageOfTab, sortedLanguages } from "./choice";

describe("languageForName", () => {
  it.each([
    ["Dockerfile", "Dockerfile"],
    ["notes.MD", "Markdown"],
    ["a.py", "Python"],
    ["main.c", "C"],
    ["x.tar.JSON", "JSON"],
    ["CMakeLists.txt", "CMake"],
    ["readme", undefined],
    ["Makefile", undefined],
    ["a.unknownext", undefined],
  ])("%s → %s", (name, language) => {
    expect(languageForName(name)?.name).toBe(language);
  });
});

describe("languageOfTab", () => {
  const mib = 1024 * 1024;
  it.each([
    ["automatic, small", { name: "a.js", size: 10 }, "JavaScript"],
    ["automatic, 3 MiB", { name: "a.js", size: 3 * mib }, undefined],
    ["automatic, exactly 2 MiB", { name: "a.js", size: 2 * mib }, "JavaScript"],
    ["plain text chosen", { name: "a.js", size: 10, syntax: "" }, undefined],
    ["a language chosen for a large file", { name: "a.js", size: 3 * mib, syntax: "JavaScript" }, "JavaScript"],
    ["a language chosen over the name", { name: "a.txt", size: 10, syntax: "Python" }, "Python"],
  ])("%s", (_, tab, language) => {
    expect(languageOfTab(tab)?.name).toBe(language);
  });
});

it("lists languages by name, ignoring case and accents, numbers by value", () => {
  const names = sortedLanguages().map((l) => l.name);
  const compare = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });
  expect([...names].sort((a, b) => compare.compare(a, b))).toEqual(names);
  expect(names.indexOf("C")).toBeLessThan(names.indexOf("C++"));
});
