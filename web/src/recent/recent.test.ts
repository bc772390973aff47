import { beforeEach, describe, expect, it } from "vitest";
import { settings } from "../settings/store";
import { goToEntries } from "./goToFile";
import { addRecent, favoriteFiles, recentPaths, toggleFavorite, withRecent } from "./lists";

beforeEach(() => {
  for (const name of ["recent", "recent-folders", "favorite-files"]) settings().remove(name);
});

describe("recent lists", () => {
  it("keeps the twelve most recent of thirteen files, the first one dropped", () => {
    for (let i = 1; i <= 13; i++) addRecent(`/w/f${i}.txt`);
    const list = recentPaths("recent");
    expect(list).toHaveLength(12);
    expect(list[0]).toBe("/w/f13.txt");
    expect(list).not.toContain("/w/f1.txt");
  });

  it("moves a path opened again to the front without duplicating it; only equal texts count as equal", () => {
    expect(withRecent(["/a", "/b", "/c"], "/c")).toEqual(["/c", "/a", "/b"]);
    expect(withRecent(["/a", "/b/"], "/b")).toEqual(["/b", "/a", "/b/"]);
  });

  it("reads only the texts of a stored list", () => {
    settings().setText("recent", JSON.stringify(["/a", 3, null, "/b", { path: "/c" }]));
    expect(recentPaths("recent")).toEqual(["/a", "/b"]);
    settings().setText("recent", "not json");
    expect(recentPaths("recent")).toEqual([]);
  });

  it("keeps each list apart", () => {
    addRecent("/w/folder", "recent-folders");
    expect(recentPaths("recent")).toEqual([]);
    expect(recentPaths("recent-folders")).toEqual(["/w/folder"]);
  });
});

describe("favourites", () => {
  it("admits fifty and refuses the fifty-first; toggling a favourite removes it", () => {
    for (let i = 1; i <= 50; i++) expect(toggleFavorite(`/w/${i}`)).toBe("File added to favorites.");
    expect(() => toggleFavorite("/w/51")).toThrow("Remove a favorite before adding another.");
    expect(favoriteFiles()).toHaveLength(50);
    expect(toggleFavorite("/w/7")).toBe("File removed from favorites.");
    expect(favoriteFiles()).not.toContain("/w/7");
    expect(favoriteFiles()[0]).toBe("/w/1");
  });
});

describe("Go to file entries", () => {
  const none = { activate: () => undefined, open: () => undefined, dialog: () => undefined };
  it("lists untitled tabs first, each normalised path once in the order met, the open dialog last", () => {
    const tabs = [
      { name: "a.txt", path: "/w/a.txt" },
      { name: "Untitled 1", path: null },
    ];
    const entries = goToEntries(tabs, ["/w//a.txt", "/w/b.txt"], ["/w/b.txt", "/w/sub/c.txt", "/w/A.txt"], none);
    expect(entries.map((e) => [e.label, e.detail])).toEqual([
      ["Untitled 1", undefined],
      ["a.txt", "/w/a.txt"],
      ["b.txt", "/w/b.txt"],
      ["c.txt", "/w/sub/c.txt"],
      ["A.txt", "/w/A.txt"],
      ["Open file from disk…", undefined],
    ]);
  });
});
