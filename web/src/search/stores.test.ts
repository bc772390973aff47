import { beforeEach, describe, expect, test } from "vitest";
import { settings } from "../settings/store";
import { addToHistory, HistoryWalk, readHistory } from "./history";
import { readFavorites, textForBox, writeFavorites } from "./favorites";
import { readSavedSearches, storeSavedSearch, tooManySavedText, type SavedSearch } from "./savedSearches";

beforeEach(() => {
  for (const key of ["find-history", "replace-history", "search-favorites", "saved-searches"]) settings().remove(key);
});

describe("histories", () => {
  test("the same text twice keeps one entry, first; an overlong or empty text is not added; the 51st pushes out the oldest", () => {
    addToHistory("find", "a");
    addToHistory("find", "b");
    addToHistory("find", "a");
    expect(readHistory("find")).toEqual(["a", "b"]);
    addToHistory("find", "x".repeat(2049));
    addToHistory("find", "");
    expect(readHistory("find")).toEqual(["a", "b"]);
    addToHistory("find", "y".repeat(2048));
    expect(readHistory("find")[0]).toHaveLength(2048);
    for (let i = 0; i < 50; i++) addToHistory("replace", `t${i}`);
    addToHistory("replace", "t50");
    const list = readHistory("replace");
    expect(list).toHaveLength(50);
    expect([list[0], list[49]]).toEqual(["t50", "t1"]);
  });

  test("stored entries that are not strings or too long are dropped; unreadable JSON reads as empty", () => {
    settings().setText("find-history", JSON.stringify(["a", 5, "b", "z".repeat(2049), null]));
    expect(readHistory("find")).toEqual(["a", "b"]);
    settings().setText("find-history", "[oops");
    expect(readHistory("find")).toEqual([]);
  });

  test("Up walks to older entries, Down back, and past the newest the typed text returns", () => {
    settings().setJson("find-history", ["new", "old"]);
    const walk = new HistoryWalk("find");
    expect(walk.step(-1, "typed")).toBeUndefined();
    expect([walk.step(1, "typed"), walk.step(1, "new"), walk.step(1, "old")]).toEqual(["new", "old", undefined]);
    expect([walk.step(-1, "old"), walk.step(-1, "new"), walk.step(-1, "typed")]).toEqual(["new", "typed", undefined]);
  });
});

describe("favorites", () => {
  test("blank names are stored as Untitled favorite; entries without string fields are dropped", () => {
    writeFavorites([{ name: "  ", text: "a" }, { name: "n", text: "b" }]);
    expect(readFavorites()).toEqual([{ name: "Untitled favorite", text: "a" }, { name: "n", text: "b" }]);
    settings().setText("search-favorites", JSON.stringify([{ name: "x", text: 1 }, { name: "y", text: "ok" }, "z"]));
    expect(readFavorites()).toEqual([{ name: "y", text: "ok" }]);
  });

  test("a one-line box gets each line break as backslash and n", () => {
    expect(textForBox("a\r\nb\rc\nd", false)).toBe("a\\nb\\nc\\nd");
    expect(textForBox("a\r\nb", true)).toBe("a\r\nb");
  });
});

describe("saved searches", () => {
  const saved = (name: string, search = "x", dialect: SavedSearch["dialect"] = "native", regexp = false): SavedSearch => ({
    name,
    query: { search, replace: "", caseSensitive: false, regexp, wholeWord: false, literal: false },
    dialect,
  });

  test("an entry whose expression does not compile for its dialect is not listed", () => {
    settings().setJson("saved-searches", [
      saved("ok", "a+", "native", true),
      saved("bad", "(", "native", true),
      saved("bad tessera", "^(a", "tessera", true),
      saved("plain paren", "(", "native", false),
      { name: 5, query: { search: "a" } },
      { name: "odd dialect", query: { search: "a" }, dialect: "perl" },
    ]);
    expect(readSavedSearches().map((s) => [s.name, s.dialect])).toEqual([
      ["ok", "native"],
      ["plain paren", "native"],
      ["odd dialect", "native"],
    ]);
  });

  test("a 101st search under a new name is refused; under an existing name at 100 it replaces in place", () => {
    for (let i = 0; i < 100; i++) storeSavedSearch(saved(`s${i}`));
    expect(() => storeSavedSearch(saved("new"))).toThrow(tooManySavedText);
    storeSavedSearch(saved("s5", "changed"));
    const list = readSavedSearches();
    expect(list).toHaveLength(100);
    expect(list[5]!.query.search).toBe("changed");
  });
});
