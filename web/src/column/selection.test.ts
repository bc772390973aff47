import { javascript } from "@codemirror/lang-javascript";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { expandedSelection, linesSelection, textRangeSelection, wordSelection, type RangeShape } from "./selection";

const make = (doc: string, anchor = 0, head = anchor, extensions = [EditorState.tabSize.of(4)]) =>
  EditorState.create({ doc, selection: EditorSelection.single(anchor, head), extensions: [...extensions, EditorState.allowMultipleSelections.of(true)] });

describe("Select text range", () => {
  const answers = (startLine: string, startColumn: string, endLine: string, endColumn: string, shape: RangeShape = "auto") => ({ startLine, startColumn, endLine, endColumn, shape });
  const state = make("a\tbcd\nefgh\nij");

  it.each([
    ["same columns without column mode: continuous text", answers("1", "2", "2", "2"), false, { range: [1, 7] }],
    ["same columns in column mode: a rectangle", answers("1", "2", "2", "2"), true, { rectangle: { anchorLine: 1, anchorColumn: 1, line: 2, column: 1 } }],
    ["different columns: a rectangle", answers("3", "5", "1", "2"), false, { rectangle: { anchorLine: 3, anchorColumn: 4, line: 1, column: 1 } }],
    ["forced continuous: a column inside a tab goes after it", answers("1", "3", "3", "9", "linear"), false, { range: [2, 13] }],
    ["a line past the end", answers("1", "1", "4", "1"), false, { error: "Enter line numbers from 1 to 3." }],
    ["a column of 0", answers("1", "0", "2", "1"), false, { error: "Enter positive whole numbers for both columns." }],
    ["a column far in virtual space is allowed", answers("1", "2000000000", "2", "1"), false, { rectangle: { anchorLine: 1, anchorColumn: 1999999999, line: 2, column: 0 } }],
  ])("%s", (_name, given, columnMode, expected) => {
    const result = textRangeSelection(state, given, columnMode);
    if ("range" in result) expect({ range: [result.range.anchor, result.range.head] }).toEqual(expected);
    else expect(result).toEqual(expected);
  });

  it("refuses a rectangle over more than 10,001 rows", () => {
    const tall = make("\n".repeat(10_001));
    expect(textRangeSelection(tall, answers("1", "1", "10002", "2"), false)).toEqual({ error: "A rectangular selection can cover up to 10,001 rows." });
  });
});

describe("Select word and Select lines", () => {
  it("takes the word at each head, and whole lines without a line the range only reaches", () => {
    const state = make("one two\nthree\nfour", 5);
    expect(wordSelection(state).main).toMatchObject({ from: 4, to: 7 });
    expect(linesSelection(make("one two\nthree\nfour", 2, 8)).main).toMatchObject({ from: 0, to: 8 });
    expect(linesSelection(make("one two\nthree\nfour", 10, 15)).main).toMatchObject({ from: 8, to: 18 });
  });
});

describe("Expand selection", () => {
  it("grows out of f(\"a b\") step by step to the whole text", () => {
    const doc = 'f("a b");';
    let state = make(doc, 3, 3, [javascript()]);
    ensureSyntaxTree(state, state.doc.length, 5000);
    const steps: string[] = [];
    for (let next = expandedSelection(state); next; next = expandedSelection(state)) {
      state = state.update({ selection: next }).state;
      ensureSyntaxTree(state, state.doc.length, 5000);
      steps.push(state.sliceDoc(state.selection.main.from, state.selection.main.to));
    }
    expect(steps).toEqual(["a", "a b", '"a b"', '("a b")', 'f("a b")', 'f("a b");']);
  });

  it("keeps a backward range backward", () => {
    const state = make("alpha beta", 8, 6);
    const next = expandedSelection(state)!;
    expect([next.main.anchor, next.main.head]).toEqual([10, 6]);
  });
});
