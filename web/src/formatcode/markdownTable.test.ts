import { describe, expect, it } from "vitest";
import { alignTable, notATableText, tableCells } from "./markdownTable";

describe("alignTable", () => {
  it("pads the columns and keeps both colons of a centred delimiter cell", () => {
    expect(alignTable(["|a|long header|", "|:-:|-:|", "|1|2|"])).toEqual([
      "| a   | long header |",
      "| :-: | ----------: |",
      "| 1   | 2           |",
    ]);
  });

  it("does not split at an escaped pipe, not even a trailing one", () => {
    expect(tableCells("| a \\| b | c \\|")).toEqual(["a \\| b", "c \\|"]);
    expect(tableCells("a \\| b | c \\|")).toEqual(["a \\| b", "c \\|"]);
    expect(alignTable(["x | y", "--- | :--", "p \\| q | r"])).toEqual(["| x      | y   |", "| ------ | :-- |", "| p \\| q | r   |"]);
  });

  it("counts code points and fills missing cells", () => {
    expect(alignTable(["| é😀 | b |", "|---|---|", "| c |"])).toEqual(["| é😀  | b   |", "| --- | --- |", "| c   |     |"]);
  });

  it.each([[["| a |"]], [["| a |", "| b |"]], [["| a |", "| -x- |"]]])("refuses %j", (lines) => {
    expect(() => alignTable(lines)).toThrow(notATableText);
  });
});
