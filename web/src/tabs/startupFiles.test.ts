import { Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { cleanReason, failureReport, startupPosition } from "./startupFiles";

describe("start-up failure reasons", () => {
  it.each<[string, string]>([
    ["No such file or directory (os error 2)", "can't find it"],
    ["Couldn't open /x/a.txt: Permission denied (os error 13)", "access denied"],
    ["Operation not permitted (os error 1)", "access denied"],
    ["Device or resource busy (os error 16)", "another program is using it"],
    ["Text file busy (os error 26)", "another program is using it"],
    // Windows numbers mean other things here and keep their own text.
    ["Input/output error (os error 5)", "Input/output error"],
    ["Broken pipe (os error 32)", "Broken pipe"],
    ["Couldn't open /x/b.bin: Is a directory (os error 21)", "Is a directory"],
    ["Select a regular file.", "Select a regular file"],
    ["File changed while opening. Open it again.", "File changed while opening. Open it again"],
  ])("%j reads %j", (error, reason) => {
    expect(cleanReason(error)).toBe(reason);
  });

  it("reports one failure or several with each reason capitalised and closed", () => {
    expect(failureReport([])).toBeUndefined();
    expect(failureReport([{ path: "/a", reason: "can't find it" }])).toEqual({
      title: "Couldn't open the file",
      text: "Brightquill couldn't open this file:\n\n/a\nCan't find it.",
    });
    expect(failureReport([{ path: "/a", reason: "can't find it" }, { path: "/b/*.log", reason: "no file matches it" }])).toEqual({
      title: "Couldn't open the files",
      text: "Brightquill couldn't open these 2 files:\n\n/a\nCan't find it.\n\n/b/*.log\nNo file matches it.",
    });
  });
});

describe("start-up caret position", () => {
  const doc = Text.of(["first line", "a😀b", "third"]);
  it.each<[string, number | null, number | null, number]>([
    ["line 2 column 1", 2, null, 11],
    ["line 3 column 3", 3, 3, doc.line(3).from + 2],
    ["a line past the end goes to the end", 9999, 1, doc.length],
    ["a column past the line's end goes to its end", 1, 99, 10],
    ["a column inside a surrogate pair goes one back", 2, 3, doc.line(2).from + 1],
    ["only a column: the caret's line", null, 4, 3],
  ])("%s", (_what, line, column, expected) => {
    expect(startupPosition(doc, 1, line, column)).toBe(expected);
  });
});
