import { EditorState, Text } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { ScopedSearch } from "../search/query";
import { SearchQuery } from "@codemirror/search";
import { deletionRanges, filterTextLines, foldRun, hiddenLineCount, hiddenRuns, lineAt, LineCollector, lineStarts, mergeRuns, runRange } from "./runs";

const doc = (lines: string[]) => Text.of(lines);

describe("hidden runs", () => {
  test.each([
    ["show", [2, 5], 6, [{ first: 1, last: 1 }, { first: 3, last: 4 }, { first: 6, last: 6 }]],
    ["show", [1, 2, 3], 3, []],
    ["show", [], 3, [{ first: 1, last: 3 }]],
    ["hide", [2, 3, 5], 6, [{ first: 2, last: 3 }, { first: 5, last: 5 }]],
    ["hide", [], 4, []],
  ] as const)("%s mode of lines %j in %i", (mode, matching, count, runs) => {
    expect(hiddenRuns(matching, count, mode)).toEqual(runs);
  });

  test("a run reaching the end, and an empty last line whose break alone is hidden", () => {
    const d = doc(["a", "b", "a", ""]);
    const starts = lineStarts(d);
    expect(runRange(d, starts, { first: 2, last: 2 })).toEqual({ from: 2, to: 4 });
    expect(runRange(d, starts, { first: 3, last: 4 })).toEqual({ from: 4, to: 6 });
    // Hiding the matching lines of "a|b|a|" with the empty last line matching: only the break before it.
    expect(runRange(d, starts, { first: 4, last: 4 })).toEqual({ from: 5, to: 6 });
  });

  test("an empty line shown after a hidden run stays shown: the block stops at the end of the run's own lines", () => {
    const d = doc(["keep", "", "keep", "", "", "drop"]);
    const starts = lineStarts(d);
    expect(runRange(d, starts, { first: 1, last: 1 })).toEqual({ from: 0, to: 4 });
    expect(runRange(d, starts, { first: 3, last: 3 })).toEqual({ from: 6, to: 10 });
    expect(runRange(d, starts, { first: 4, last: 4 })).toEqual({ from: 11, to: 11 });
    const e = doc(["a", "", ""]);
    expect(runRange(e, lineStarts(e), { first: 3, last: 3 })).toEqual({ from: 3, to: 3 });
  });

  test("a match over lines 3 to 5 covers each of them once", () => {
    const d = doc(["x", "y", "start", "mid", "end", "z"]);
    const state = EditorState.create({ doc: d });
    const search = ScopedSearch.create(state, { query: new SearchQuery({ search: "start\\nmid\\nend", regexp: true }), pieces: undefined, replacement: "" }, undefined)!;
    const collector = new LineCollector(lineStarts(d));
    search.visit(0, d.length, (m) => collector.add(m.from, m.to));
    expect(collector.lines).toEqual([3, 4, 5]);
    expect(lineAt(lineStarts(d), 0)).toBe(1);
    expect(lineAt(lineStarts(d), d.length)).toBe(6);
  });
});

test("Delete hidden lines: a fold from line 10 to the middle of line 14 hides lines 11 to 13", () => {
  const d = doc(Array.from({ length: 20 }, (_, i) => `line ${i + 1}`));
  const fold = { from: d.line(10).to, to: d.line(14).from + 3 };
  expect(foldRun(d, fold)).toEqual({ first: 11, last: 13 });
  expect(foldRun(d, { from: d.line(10).to, to: d.line(14).to })).toEqual({ first: 11, last: 14 });
  const runs = mergeRuns([foldRun(d, fold)!, { first: 14, last: 15 }, { first: 19, last: 20 }]);
  expect(runs).toEqual([{ first: 11, last: 15 }, { first: 19, last: 20 }]);
  expect(hiddenLineCount(runs)).toBe(7);
  const after = EditorState.create({ doc: d }).update({ changes: deletionRanges(d, runs) }).state.doc;
  expect(after.toJSON()).toEqual([...Array.from({ length: 10 }, (_, i) => `line ${i + 1}`), "line 16", "line 17", "line 18"]);
});

test("Filter lines… takes every matching line (no g flag skipping lines) and reports a bad expression", () => {
  expect(filterTextLines("ab\nab\nab\ncd", "a")).toEqual(["ab", "ab", "ab"]);
  expect(() => filterTextLines("x", "(")).toThrow();
});
