import { EditorState, Text } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { applyChange, bookmarkedStarts, emptySet, mapSet, neighbour, unbookmarkedRemovals, type BookmarkSet } from "./model";
import { readRecord, stampMatches, writeRecord, type LayoutRecord } from "./record";
import { clampPage, pageCount, readColumns, shownColumns, viewerStatus } from "./entries";

const text = (s: string) => Text.of(s.split("\n"));

function edited(doc: string, set: BookmarkSet, change: { from: number; to: number; insert?: string }) {
  const state = EditorState.create({ doc });
  const tr = state.update({ changes: change });
  return { set: mapSet(set, tr.changes, tr.state.doc), doc: tr.state.doc };
}

describe("bookmarks through edits", () => {
  test("deleting a bookmarked line moves its bookmark to the line that takes its place", () => {
    const d = text("a\nb\nc\nd");
    const set = applyChange(emptySet, { kind: "toggle", position: 2 }, d);
    const { set: after, doc } = edited("a\nb\nc\nd", set, { from: 2, to: 4 });
    expect(after.manual).toEqual([2]);
    expect(doc.lineAt(2).text).toBe("c");
  });

  test("joining two bookmarked lines keeps one bookmark with the first line's name", () => {
    const d = text("one\ntwo\nthree");
    let set = applyChange(emptySet, { kind: "toggle", position: 4 }, d);
    set = applyChange(set, { kind: "toggle", position: 8 }, d);
    set = applyChange(set, { kind: "name", position: 4, name: "first" }, d);
    set = applyChange(set, { kind: "name", position: 8, name: "second" }, d);
    const { set: after } = edited("one\ntwo\nthree", set, { from: 7, to: 8 });
    expect(after.manual).toEqual([4]);
    expect([...after.names]).toEqual([[4, "first"]]);
  });

  test("an anchor follows its caret; search bookmarks snap to line starts without repeats", () => {
    const d = text("0123456789\nxy");
    let set = applyChange(emptySet, { kind: "toggle", position: 7 }, d);
    set = applyChange(set, { kind: "addSearch", lines: [11, 0, 11] }, d);
    expect(set.search).toEqual([0, 11]);
    const { set: after } = edited("0123456789\nxy", set, { from: 0, to: 0, insert: "ab" });
    expect(after.manual).toEqual([0]);
    expect([...after.anchors]).toEqual([[0, 9]]);
    expect(after.search).toEqual([0, 13]);
  });

  test("naming a search bookmark makes it a user bookmark, which Clear search bookmarks keeps", () => {
    const d = text("a\nb");
    let set = applyChange(emptySet, { kind: "addSearch", lines: [2] }, d);
    set = applyChange(set, { kind: "name", position: 2, name: "kept" }, d);
    set = applyChange(set, { kind: "clearSearch" }, d);
    expect(bookmarkedStarts(set)).toEqual([2]);
  });

  test("next and previous wrap", () => {
    const set: BookmarkSet = { ...emptySet, manual: [4, 10], search: [20] };
    expect(neighbour(set, 4, 1)).toBe(10);
    expect(neighbour(set, 20, 1)).toBe(4);
    expect(neighbour(set, 4, -1)).toBe(20);
    expect(neighbour(emptySet, 0, 1)).toBeUndefined();
  });
});

test.each([
  ["a\nb\nc", "b"],
  ["a\nb\nc\n", "b\n"],
  ["b\nc", "b"],
  ["a\nb", "b"],
])("Delete all unbookmarked lines of %j with 'b' bookmarked leaves %j", (doc, expected) => {
  const d = text(doc);
  const line = d.toJSON().indexOf("b") + 1;
  const state = EditorState.create({ doc });
  expect(state.update({ changes: unbookmarkedRemovals(d, [line]) }).state.doc.toString()).toBe(expected);
});

describe("stored records", () => {
  const doc = text("one\ntwo\nthree");
  const base = { stamp: "12:SystemTime { intervals: 5 }|ab", encoding: "utf8", folds: [], written: 1 };

  test("the stamp rule: equal, or a stored stamp without '|' equal to the part before it", () => {
    expect(stampMatches("a|b", "a|b")).toBe(true);
    expect(stampMatches("a", "a|b")).toBe(true);
    expect(stampMatches("a|c", "a|b")).toBe(false);
    expect(stampMatches("b", "a|b")).toBe(false);
    expect(readRecord(JSON.stringify({ ...base, bookmarks: { manual: [4], search: [] } }), doc, "12:SystemTime { intervals: 6 }|ab", "utf8")).toBeUndefined();
    expect(readRecord(JSON.stringify({ ...base, bookmarks: { manual: [4], search: [] } }), doc, base.stamp, "utf16le")).toBeUndefined();
  });

  test("each piece is checked on its own; bad ones are left out", () => {
    const stored = {
      ...base,
      bookmarks: {
        manual: [4, 5, -1, 1.5, "8", 8, 99],
        search: [0, 3],
        names: [{ position: 4, name: "two" }, { position: 8, name: "  " }, { position: 0, name: "search only" }, "x"],
        anchors: [{ position: 4, caret: 6 }, { position: 8, caret: 2 }, { position: 8, caret: 8 }],
      },
      folds: [{ from: 1, to: 5 }, { from: 5, to: 5 }, { from: 2, to: 100 }],
    };
    const restored = readRecord(JSON.stringify(stored), doc, base.stamp, "utf8")!;
    expect(restored.bookmarks.manual).toEqual([4, 8]);
    expect(restored.bookmarks.search).toEqual([0]);
    expect([...restored.bookmarks.names]).toEqual([[4, "two"]]);
    expect([...restored.bookmarks.anchors]).toEqual([[4, 6]]);
    expect(restored.folds).toEqual([{ from: 1, to: 5 }]);
  });

  test("without the two lists only the folds come back; unreadable text is ignored", () => {
    const restored = readRecord(JSON.stringify({ ...base, bookmarks: { manual: "x" }, folds: [{ from: 0, to: 3 }] }), doc, base.stamp, "utf8")!;
    expect(bookmarkedStarts(restored.bookmarks)).toEqual([]);
    expect(restored.folds).toEqual([{ from: 0, to: 3 }]);
    expect(readRecord("{not json", doc, base.stamp, "utf8")).toBeUndefined();
  });

  test("only a full store drops the oldest records, then the write is tried once more", () => {
    const items = new Map<string, string>();
    let room = 3;
    const storage = {
      get length() {
        return items.size;
      },
      key: (i: number) => [...items.keys()][i] ?? null,
      getItem: (k: string) => items.get(k) ?? null,
      removeItem: (k: string) => void items.delete(k),
      setItem(k: string, v: string) {
        if (!items.has(k) && items.size >= room) throw new DOMException("full", "QuotaExceededError");
        items.set(k, v);
      },
    };
    const record = (written: number): LayoutRecord => ({ ...base, written, bookmarks: { manual: [], search: [], names: [], anchors: [] } });
    writeRecord(storage, "brightquill-file-bookmarks:/new", record(1));
    writeRecord(storage, "brightquill-file-bookmarks:/old", record(0));
    items.set("brightquill-other", "kept");
    writeRecord(storage, "brightquill-file-bookmarks:/newest", record(5));
    expect([...items.keys()].sort()).toEqual(["brightquill-file-bookmarks:/new", "brightquill-file-bookmarks:/newest", "brightquill-other"]);
    room = 0;
    expect(() => writeRecord(storage, "brightquill-file-bookmarks:/x", record(6))).toThrow();
  });
});

describe("the viewer", () => {
  test("250 bookmarks make three pages", () => {
    expect(pageCount(250)).toBe(3);
    expect(viewerStatus(250, 0)).toBe("250 bookmarks · Page 1 of 3");
    expect(viewerStatus(1500, 0)).toBe("1,500 bookmarks · Page 1 of 15");
    expect(viewerStatus(0, 0)).toBe("No bookmarks");
    expect(clampPage(9, 250)).toBe(2);
  });

  test("Line text alone stays shown after All open files is turned off; File alone falls back to Line", () => {
    const config = readColumns({ order: ["name", "file", "line", "column", "text"], visible: ["file", "text"] });
    expect(shownColumns(config, true)).toEqual(["file", "text"]);
    expect(shownColumns(config, false)).toEqual(["text"]);
    expect(shownColumns(readColumns({ order: ["text", "name", "file", "line", "column"], visible: ["file"] }), false)).toEqual(["line"]);
  });

  test.each([
    [{ order: ["name", "file", "line", "column"], visible: ["name"] }],
    [{ order: ["name", "file", "line", "column", "column"], visible: ["name"] }],
    [{ order: ["name", "file", "line", "column", "text"], visible: [] }],
    [{ order: ["name", "file", "line", "column", "text"], visible: ["name", "name"] }],
    [null],
  ])("a stored configuration %j falls back to the default", (stored) => {
    expect(readColumns(stored)).toEqual({ order: ["name", "file", "line", "column", "text"], visible: ["name", "file", "line", "column", "text"] });
  });
});
