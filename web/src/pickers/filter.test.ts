import { describe, expect, test } from "vitest";
import { filterEntries, keepSelection, moveSelection, positionText, type PickerEntry } from "./filter";

const entry = (label: string, extra: Partial<PickerEntry> = {}): PickerEntry => ({ label, action: () => undefined, ...extra });
const labels = (list: PickerEntry[]) => list.map((e) => e.label);

describe("filtering and ranking", () => {
  const entries = [
    entry("Save All"),
    entry("Save a Copy As…"),
    entry("Open…", { detail: "File · Ctrl+O" }),
    entry("Save As…"),
    entry("Close saved tabs"),
    entry("Quick save as draft"),
    entry("Pinned thing", { pinned: true }),
  ];
  test.each<[string, string[]]>([
    ["save as", ["Pinned thing", "Save As…", "Quick save as draft", "Save a Copy As…"]],
    ["  SAVE  ", ["Pinned thing", "Save All", "Save a Copy As…", "Save As…", "Close saved tabs", "Quick save as draft"]],
    ["ctrl+o", ["Pinned thing", "Open…"]],
    ["save all", ["Pinned thing", "Save All"]],
    ["", ["Pinned thing", "Save All", "Save a Copy As…", "Open…", "Save As…", "Close saved tabs", "Quick save as draft"]],
    ["nothing like it", ["Pinned thing"]],
  ])("%j", (filter, expected) => {
    expect(labels(filterEntries(entries, filter))).toEqual(expected);
  });

  test("an always-listed entry stays last whatever the filter", () => {
    const list = [entry("Clipboard"), entry("Open another file…", { detail: "Choose a file on disk", alwaysListed: true }), entry("notes.txt")];
    expect(labels(filterEntries(list, "notes"))).toEqual(["notes.txt", "Open another file…"]);
    expect(labels(filterEntries(list, "no such entry"))).toEqual(["Open another file…"]);
    expect(labels(filterEntries(list, ""))).toEqual(["Clipboard", "notes.txt", "Open another file…"]);
  });

  test("a sort choice orders the kept entries, reversed for Descending", () => {
    const byLength = { label: "Length", compare: (a: PickerEntry, b: PickerEntry) => a.label.length - b.label.length };
    const list = [entry("ccc"), entry("a"), entry("bb")];
    expect(labels(filterEntries(list, "", { choice: byLength, descending: false }))).toEqual(["a", "bb", "ccc"]);
    expect(labels(filterEntries(list, "", { choice: byLength, descending: true }))).toEqual(["ccc", "bb", "a"]);
  });

  test("the selection stays on its entry, else goes to the first unpinned", () => {
    const pinned = entry("p", { pinned: true });
    const b = entry("b");
    expect(keepSelection([pinned, entry("a"), b], b)).toBe(2);
    expect(keepSelection([pinned, entry("a")], b)).toBe(1);
    expect(keepSelection([pinned], undefined)).toBe(0);
    expect(keepSelection([], undefined)).toBe(-1);
  });
});

describe("paging over 250 entries", () => {
  test("Page Down selects entry 101, Down on entry 250 wraps to entry 1", () => {
    expect(moveSelection(0, 250, "pageDown")).toBe(100);
    expect(moveSelection(100, 250, "pageDown")).toBe(200);
    expect(moveSelection(230, 250, "pageDown")).toBe(230);
    expect(moveSelection(249, 250, "down")).toBe(0);
    expect(moveSelection(0, 250, "up")).toBe(249);
    expect(moveSelection(150, 250, "pageUp")).toBe(0);
    expect([positionText(0, 250), positionText(100, 250), positionText(249, 250)]).toEqual(["1–100 of 250", "101–200 of 250", "201–250 of 250"]);
  });
});
