import { SearchQuery } from "@codemirror/search";
import { EditorState } from "@codemirror/state";
import { afterEach, describe, expect, test } from "vitest";
import { setDialect, setSearchFlag } from "./options";
import { effectiveQuery, queryNeedsClipboard, ScopedSearch, stockQueryApplies } from "./query";

afterEach(() => {
  setDialect("native");
  setSearchFlag("special", false);
});

const matches = (doc: string, query: SearchQuery, replacing = false, clipboard?: string) => {
  const search = ScopedSearch.create(EditorState.create({ doc }), effectiveQuery(query, replacing, clipboard), undefined)!;
  return search.all()!.map((m) => doc.slice(m.from, m.to));
};

describe("the effective query", () => {
  test("a tessera or unix expression runs translated, as a literal query with its translated replacement", () => {
    setDialect("tessera");
    const query = new SearchQuery({ search: "^(%a+^)", regexp: true, replace: "^1!" });
    const effective = effectiveQuery(query, true);
    expect([effective.query.search, effective.query.literal, effective.replacement]).toEqual(["(^a+)", true, "$1!"]);
    expect(matches("aa\nba\naaa", query)).toEqual(["aa", "aaa"]);
    expect(stockQueryApplies(query)).toBe(false);
    setDialect("unix");
    expect(matches("a1 b22", new SearchQuery({ search: "\\d+", regexp: true }))).toEqual(["1", "22"]);
  });

  test("special markers resolve only with the box on and Regex off; ^c reads the clipboard first", () => {
    const query = new SearchQuery({ search: "a^tb" });
    expect(matches("a\tb a^tb", query)).toEqual(["a^tb"]);
    setSearchFlag("special", true);
    expect(matches("a\tb a^tb", query)).toEqual(["a\tb"]);
    expect(matches("x^y", new SearchQuery({ search: "x^^y" }))).toEqual(["x^y"]);
    const clip = new SearchQuery({ search: "[^c]" });
    expect(queryNeedsClipboard(clip, false)).toBe(true);
    expect(matches("[one] [two]", clip, false, "two")).toEqual(["[two]"]);
    expect(() => effectiveQuery(clip, false, undefined)).toThrow("The clipboard has no text for ^c.");
    expect(queryNeedsClipboard(new SearchQuery({ search: "[^c]", regexp: true }), false)).toBe(false);
  });
});
