import { beforeAll, describe, expect, it } from "vitest";
import { pinCollationLocale } from "../../text/collation";
import { normalizePatterns, readTabColors, tabColor } from "./colors";
import { dropIndex, neighbourIndex, sameList, showsCloseButton, sortedByModified, sortedTabs, switcherCandidates, type CloseButtons, type TabLayoutName } from "./order";

beforeAll(() => pinCollationLocale("en-US"));

describe("tab colour rules", () => {
  const colors = (patterns: string) => readTabColors({ enabled: true, rules: [{ patterns, color: "#AA00CC" }] });
  it.each<[string, string, string | null, string | undefined]>([
    ["*.MD matches Notes.md", "*.MD", "Notes.md", "#aa00cc"],
    ["final sigma matches sigma", "λόγος.txt", "ΛΌΓΟΣ.TXT", "#aa00cc"],
    ["? is one character", "a?.txt", "ab.txt", "#aa00cc"],
    ["? is not two", "a?.txt", "abc.txt", undefined],
    ["? is one code point, not one UTF-16 unit", "?.txt", "😀.txt", "#aa00cc"],
    ["the whole name must match", "*.md", "notes.md.bak", undefined],
    ["a later pattern of the rule", "*.c; Makefile", "makefile", "#aa00cc"],
    ["* in the middle backtracks", "a*b*c", "aXbYbZc", "#aa00cc"],
    ["untitled tabs are never coloured", "Untitled*", null, undefined],
  ])("%s", (_what, patterns, name, expected) => {
    const tab = { name: name ?? "Untitled 1", path: name === null ? null : `/d/${name}` };
    expect(tabColor(colors(patterns), tab)).toBe(expected);
  });

  it("counts only when enabled is exactly true", () => {
    const rules = [{ patterns: "*", color: "#123456" }];
    expect(tabColor(readTabColors({ enabled: "true", rules }), { name: "a", path: "/a" })).toBeUndefined();
    expect(tabColor(readTabColors({ enabled: true, rules }), { name: "a", path: "/a" })).toBe("#123456");
  });

  it("normalises patterns and refuses 33 patterns, slashes and empty texts", () => {
    expect(normalizePatterns("  *.html;;*.css ;Makefile ")).toBe("*.html; *.css; Makefile");
    expect(normalizePatterns(Array.from({ length: 32 }, (_, i) => `${i}.x`).join(";"))).toBeDefined();
    expect(normalizePatterns(Array.from({ length: 33 }, (_, i) => `${i}.x`).join(";"))).toBeUndefined();
    for (const bad of ["src/*.c", "a\\b", " ; ", "a\nb", "x".repeat(256)]) expect(normalizePatterns(bad)).toBeUndefined();
    expect(normalizePatterns("x".repeat(255))).toBeDefined();
  });

  it("drops bad rules when read and reads an unreadable record as off", () => {
    const read = readTabColors({
      enabled: true,
      rules: [{ patterns: "*.c", color: "#ABCDEF" }, { patterns: "src/*.c", color: "#000000" }, { patterns: "*.h", color: "red" }, 7],
    });
    expect(read).toEqual({ enabled: true, rules: [{ patterns: "*.c", color: "#abcdef" }] });
    expect(readTabColors("nonsense")).toEqual({ enabled: false, rules: [] });
    expect(readTabColors({ enabled: true })).toEqual({ enabled: false, rules: [] });
    const many = Array.from({ length: 70 }, () => ({ patterns: "*", color: "#000000" }));
    expect(readTabColors({ enabled: true, rules: many }).rules).toHaveLength(64);
  });
});

describe("close buttons by placement and layout", () => {
  const layouts: TabLayoutName[] = ["scroll", "multi", "list"];
  it.each<[CloseButtons, boolean[], boolean[]]>([
    // [active tab per layout], [inactive tab per layout]
    ["all", [true, true, true], [true, true, true]],
    ["strip", [true, true, false], [true, true, false]],
    ["active", [true, true, true], [false, false, false]],
    ["none", [false, false, false], [false, false, false]],
  ])("%s", (placement, active, inactive) => {
    expect(layouts.map((l) => showsCloseButton(placement, l, true))).toEqual(active);
    expect(layouts.map((l) => showsCloseButton(placement, l, false))).toEqual(inactive);
  });
});

describe("where a dragged tab lands", () => {
  it.each<[string, number, number, boolean, number]>([
    ["over the right neighbour's right half: after it", 0, 1, true, 1],
    ["over the right neighbour's left half: stays", 0, 1, false, 0],
    ["over the left neighbour's left half: before it", 2, 1, false, 1],
    ["over the left neighbour's right half: stays", 2, 1, true, 2],
    ["to the end", 0, 3, true, 3],
    ["to the start", 3, 0, false, 0],
  ])("%s", (_what, from, over, after, expected) => {
    expect(dropIndex(from, over, after)).toBe(expected);
  });
});

describe("sorting tabs", () => {
  const tab = (name: string, path: string | null = `/x/${name}`) => ({ name, path });
  const names = (tabs: { name: string }[]) => tabs.map((t) => t.name);
  it("by extension: b.c before a.txt, Makefile and .gitignore with an empty extension", () => {
    expect(names(sortedTabs([tab("a.txt"), tab("b.c"), tab(".gitignore"), tab("Makefile")], "extension"))).toEqual([
      ".gitignore", "Makefile", "b.c", "a.txt",
    ]);
  });
  it("by name: numbers by value, case ignored, stable for equal names", () => {
    const first = tab("File2.txt", "/a/File2.txt");
    const second = tab("file2.txt", "/b/file2.txt");
    expect(sortedTabs([tab("file10.txt"), first, tab("file1.txt"), second], "name")).toEqual([
      tab("file1.txt"), first, second, tab("file10.txt"),
    ]);
  });
  it("by path: untitled tabs first with an empty path", () => {
    expect(names(sortedTabs([tab("b", "/z/b"), tab("Untitled 1", null), tab("a", "/y/a")], "path"))).toEqual(["Untitled 1", "a", "b"]);
  });
  it("by modification date: newest first, tabs without a time after the rest in their order", () => {
    const times: Record<string, number | undefined> = { a: 10, b: undefined, c: 30, d: undefined, e: 20 };
    const tabs = ["a", "b", "c", "d", "e"].map((n) => tab(n));
    expect(names(sortedByModified(tabs, (t) => times[t.name]))).toEqual(["c", "e", "a", "b", "d"]);
  });
  it("the modification-date sort is abandoned when the list changed while waiting", () => {
    const [a, b] = [tab("a"), tab("b")];
    expect(sameList([a, b], ["/x/a", "/x/b"], [a, b])).toBe(true);
    expect(sameList([a, b], ["/x/a", "/x/b"], [b, a])).toBe(false);
    expect(sameList([a, b], ["/x/a", "/x/b"], [a])).toBe(false);
    expect(sameList([a, b], ["/x/a", "/x/old"], [a, b])).toBe(false);
  });
});

describe("tab navigation", () => {
  it("switcher candidates: active, then recently used still open, then the rest, each once", () => {
    const [a, b, c, d] = ["a", "b", "c", "d"];
    expect(switcherCandidates([a, b, c, d], c, [c, a, "gone", a])).toEqual([c, a, b, d]);
    expect(switcherCandidates([a, b], null, [])).toEqual([a, b]);
  });
  it.each<[number, number, 1 | -1, number]>([
    [3, 0, 1, 1],
    [3, 2, 1, 0],
    [3, 0, -1, 2],
    [3, -1, 1, 0],
    [0, -1, 1, -1],
  ])("of %i tabs from %i by %i is %i", (count, active, step, expected) => {
    expect(neighbourIndex(count, active, step)).toBe(expected);
  });
});
