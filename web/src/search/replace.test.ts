import { SearchQuery } from "@codemirror/search";
import { EditorState } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { effectiveQuery, parseColumns, columnText, ScopedSearch, badColumnsText } from "./query";
import { collectEdits, freshBudget, preserveCase, replacementFor, tooManyEditsText } from "./replace";

describe("preserve case", () => {
  test.each([
    ["HELLO", "world", "WORLD"],
    ["Hello", "world", "World"],
    ["hello", "WORLD", "world"],
    ["hELLo", "world", "wORLd"],
    ["HeLLo", "planet", "planet"],
    ["123", "Planet", "Planet"],
  ])("%s with %s gives %s", (matched, replacement, expected) => {
    expect(preserveCase(replacement, matched)).toBe(expected);
  });
});

function search(doc: string, query: SearchQuery, columns?: { start: number; end?: number }) {
  const state = EditorState.create({ doc });
  return ScopedSearch.create(state, effectiveQuery(query, true), columns)!;
}

describe("replacement expansion", () => {
  test.each([
    ["$12", "a2b"],
    ["$3", "$3"],
    ["$&$&", "abab"],
    ["[$$]", "[$]"],
    ["\\t$1", "\ta"],
  ])("(a)(b) with %s gives %s", (replace, expected) => {
    const s = search("ab", new SearchQuery({ search: "(a)(b)", regexp: true, replace }));
    const found = s.all()!;
    expect(found).toHaveLength(1);
    expect(replacementFor(s.effective, found[0]!, false) + (replace === "$12" ? "b" : "")).toBe(expected);
  });

  test("a plain replacement is used as typed (after the panel's escapes)", () => {
    const s = search("x", new SearchQuery({ search: "x", replace: "$1\\n" }));
    expect(replacementFor(s.effective, s.all()![0]!, false)).toBe("$1\n");
  });

  test("matches already reading as their replacement make no edit; the edit limit refuses the whole run", () => {
    const s = search("cat Cat cat", new SearchQuery({ search: "cat", replace: "cat", caseSensitive: true }));
    expect(collectEdits(s, false, freshBudget())).toEqual([]);
    const budget = { edits: 2, inserted: 100 };
    expect(() => collectEdits(search("a a a", new SearchQuery({ search: "a", replace: "b" })), false, budget)).toThrow(tooManyEditsText);
  });
});

describe("column ranges", () => {
  test.each([
    ["4", { start: 4, end: 4 }, "4"],
    ["4-12", { start: 4, end: 12 }, "4-12"],
    [" 4 - 12 ", { start: 4, end: 12 }, "4-12"],
    ["4-", { start: 4 }, "4-"],
  ])("%j reads as %j", (text, range, form) => {
    expect(parseColumns(text)).toEqual(range);
    expect(columnText(parseColumns(text)!)).toBe(form);
  });

  test.each(["0", "5-3", "a", "4--5", "-4"])("%j is refused", (text) => {
    expect(() => parseColumns(text)).toThrow(badColumnsText);
  });

  test("empty clears the range", () => {
    expect(parseColumns("  ")).toBeUndefined();
  });

  test("a match counts only inside the columns; a tab reaches the next stop (tab size 4)", () => {
    const s = search("abcabc\n\tabc\nab", new SearchQuery({ search: "abc" }), { start: 4, end: 6 });
    expect(s.all()!.map((m) => m.from)).toEqual([3]);
    expect(search("abcabc\n\tabc\nab", new SearchQuery({ search: "abc" }), { start: 4, end: 7 }).all()!.map((m) => m.from)).toEqual([3, 8]);
    const open = search("abcabc\n\tabc\nab", new SearchQuery({ search: "b" }), { start: 2 });
    expect(open.all()!.map((m) => m.from)).toEqual([1, 4, 9, 13]);
    expect(search("\tabc", new SearchQuery({ search: "a" }), { start: 5, end: 5 }).all()!.map((m) => m.from)).toEqual([1]);
    expect(search("\tabc", new SearchQuery({ search: "a" }), { start: 2, end: 4 }).all()!.map((m) => m.from)).toEqual([]);
  });

  test("'^' with a column range advances line by line", () => {
    const s = search("one\ntwo\nthree", new SearchQuery({ search: "^", regexp: true }), { start: 1 });
    const first = s.next(0)!;
    const second = s.next(first.from, first.from)!;
    const third = s.next(second.from, second.from)!;
    expect([first.from, second.from, third.from]).toEqual([0, 4, 8]);
  });
});
