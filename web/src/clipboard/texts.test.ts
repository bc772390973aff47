import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { withLineEnding } from "../text/lineBreaks";
import { copiedText, cutRemoval, historyLabel, slotDetail } from "./texts";

const state = (doc: string, ranges: Array<[number, number]>) =>
  EditorState.create({
    doc,
    selection: EditorSelection.create(ranges.map(([a, h]) => EditorSelection.range(a, h))),
    extensions: EditorState.allowMultipleSelections.of(true),
  });

describe("copy and cut", () => {
  test.each([
    ["selected ranges joined with line feeds", "ab\ncd", [[0, 1], [3, 5]], true, "a\ncd"],
    ["three carets on two lines copy those lines once each", "one\ntwo\nthree", [[0, 0], [2, 2], [5, 5]], true, "one\ntwo\n"],
    ["nothing selected with the setting off copies nothing", "one", [[1, 1]], false, null],
  ] as Array<[string, string, Array<[number, number]>, boolean, string | null]>)("%s", (_name, doc, ranges, line, expected) => {
    expect(copiedText(state(doc, ranges), line)).toBe(expected);
  });

  test("copied text carries the tab's line ending", () => {
    expect(withLineEnding("a\nb\n", "\r\n")).toBe("a\r\nb\r\n");
    expect(withLineEnding("a\nb", "\n")).toBe("a\nb");
  });

  test.each([
    ["the selection goes", "abc", [[1, 2]], "ac"],
    ["a caret's line goes with its break", "one\ntwo\nthree", [[5, 5]], "one\nthree"],
    ["the last line goes with the break before it", "one\ntwo", [[5, 5]], "one"],
  ] as Array<[string, string, Array<[number, number]>, string]>)("cut: %s", (_name, doc, ranges, expected) => {
    const s = state(doc, ranges);
    expect(s.update(cutRemoval(s)).state.doc.toString()).toBe(expected);
  });
});

describe("picker rows", () => {
  test.each([
    ["  a\n\tb  c ", " a b c "],
    [" \n\t ", "(Whitespace)"],
    ["x".repeat(200), "x".repeat(110)],
    ["\u{1F600}".repeat(120), "\u{1F600}".repeat(110)],
  ])("history entry %j is listed as %j", (text, label) => expect(historyLabel(text)).toBe(label));

  test("a numbered clipboard shows its first 80 characters, or Empty", () => {
    expect(slotDetail("")).toBe("Empty");
    expect(slotDetail(`a\nb${"c".repeat(100)}`)).toBe(`a b${"c".repeat(77)}`);
  });
});
