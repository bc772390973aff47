import { history, undo } from "@codemirror/commands";
import { EditorState, findClusterBreak, type TransactionSpec } from "@codemirror/state";
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { anyText, nonBmp } from "../testing/arbitraryText";
import { columnDelete, columnPaste, editTooLarge, pasteTooManyRows, typeOverRectangle } from "./edit";
import { rectangleField, columnModeField, rectangleOf, rectangleRows, rectangleTooLarge, selectRectangle, type Rectangle } from "./rectangle";

const make = (doc: string, tab = 4) => EditorState.create({ doc, extensions: [rectangleField, columnModeField, EditorState.tabSize.of(tab), EditorState.allowMultipleSelections.of(true)] });
const rect = (anchorLine: number, anchorColumn: number, line: number, column: number): Rectangle => ({ anchorLine, anchorColumn, line, column });
const run = (state: EditorState, spec: TransactionSpec | null) => (spec ? state.update(spec).state : state);
const withRect = (doc: string, r: Rectangle) => run(make(doc), selectRectangle(make(doc), r));

describe("typing over a rectangle", () => {
  it.each([
    // document, rectangle, character, result
    ["0123456789abcdefghij\nabcde", rect(1, 10, 2, 10), "x", "0123456789xabcdefghij\nabcde     x"],
    ["abcdef\nabcdef", rect(1, 1, 2, 4), "x", "axxxef\naxxxef"],
    ["a\tb\nabcdefgh", rect(1, 2, 2, 2), "x", "a x  b\nabxcdefgh"],
    ["a\tb\nabcdefgh", rect(1, 2, 2, 3), "x", "a x b\nabxdefgh"],
    ["ab\n\nab", rect(1, 1, 3, 1), "\u{1F600}", "a\u{1F600}b\n \u{1F600}\na\u{1F600}b"],
  ])("%j %j typing %j", (doc, r, character, result) => {
    const state = withRect(doc, r);
    expect(run(state, typeOverRectangle(state, r, character)).doc.toString()).toBe(result);
  });

  it("moves a column of carets right, and keeps a wider block selecting its new text", () => {
    let state = withRect("abc\nabc", rect(1, 1, 2, 1));
    state = run(state, typeOverRectangle(state, rectangleOf(state)!, "x"));
    expect(rectangleOf(state)).toEqual(rect(1, 2, 2, 2));
    state = run(state, typeOverRectangle(state, rectangleOf(state)!, "y"));
    expect(state.doc.toString()).toBe("axybc\naxybc");
    let wide = withRect("abcd\nabcd", rect(1, 1, 2, 3));
    wide = run(wide, typeOverRectangle(wide, rectangleOf(wide)!, "z"));
    expect(rectangleOf(wide)).toEqual(rect(1, 1, 2, 3));
    expect(wide.selection.ranges.map((r) => wide.sliceDoc(r.from, r.to))).toEqual(["zz", "zz"]);
  });

  /** One row typed over as the rules say: what lies before the left column, spaces up to it (or for a
   *  tab's cells before it), the characters, a straddling tab's cells after the right column, the rest. */
  function modelRow(text: string, left: number, right: number, tab: number, character: string) {
    let before = "";
    let after = "";
    let padLeft = 0;
    let padRight = 0;
    let column = 0;
    for (let i = 0; i < text.length; ) {
      const isTab = text[i] === "\t";
      const next = isTab ? i + 1 : findClusterBreak(text, i);
      const end = column + (isTab ? tab - (column % tab) : 1);
      if (end <= left) before += text.slice(i, next);
      else if (column >= right) after += text.slice(i, next);
      else {
        if (column < left) padLeft = left - column;
        if (end > right) padRight = end - right;
      }
      column = end;
      i = next;
    }
    if (column < left) padLeft = left - column;
    const typed = character.repeat(Math.max(1, right - left));
    return { text: before + " ".repeat(padLeft) + typed + " ".repeat(padRight) + after, start: before.length + padLeft, typed };
  }

  it("types into every row as the model does: short rows, tabs, CR LF, non-BMP characters, through the last line", () => {
    const documents = anyText({ maxLength: 60, extra: ["\t", "\t", "\u0301", "abcdefghij"] });
    fc.assert(
      fc.property(documents, fc.nat(), fc.nat(), fc.nat(14), fc.nat(14), fc.constantFrom("x", "#", "é", ...nonBmp), (doc, a, b, c1, c2, character) => {
        const lines = doc.split(/\r\n|\r|\n/);
        const anchorLine = 1 + (a % lines.length);
        const line = 1 + (b % lines.length);
        const r = rect(anchorLine, c1, line, c2);
        const start = EditorState.create({ doc, extensions: [rectangleField, columnModeField, history(), EditorState.tabSize.of(4), EditorState.allowMultipleSelections.of(true)] });
        const state = run(start, selectRectangle(start, r));
        const next = run(state, typeOverRectangle(state, r, character));
        const top = Math.min(anchorLine, line);
        const [left, right] = [Math.min(c1, c2), Math.max(c1, c2)];
        const rows = lines.map((text, i) => (i + 1 >= top && i + 1 <= Math.max(anchorLine, line) ? modelRow(text, left, right, 4, character) : { text, start: 0, typed: "" }));
        expect(next.doc.toString()).toBe(rows.map((row) => row.text).join("\n"));
        // The rows select their new text, or a column of carets moves on after it.
        const selected = next.selection.ranges.map((range) => [range.from - next.doc.lineAt(range.from).from, range.to - next.doc.lineAt(range.to).from]);
        const wanted = rows.slice(top - 1, Math.max(anchorLine, line)).map((row) => (right > left ? [row.start, row.start + row.typed.length] : [row.start + row.typed.length, row.start + row.typed.length]));
        expect(selected).toEqual(wanted);
        expect(next.selection.main.from).toBe(next.doc.line(line).from + wanted[line - top]![0]!);
        expect(rectangleOf(next)).toEqual(right > left ? r : { ...r, anchorColumn: c1 + 1, column: c2 + 1 });
        // One undo step gives back the document and the rectangle's rows.
        let undone = next;
        undo({ state: next, dispatch: (tr) => (undone = tr.state) });
        expect(undone.doc.toString()).toBe(start.doc.toString());
        expect(undone.selection.eq(state.selection)).toBe(true);
      }),
      { numRuns: 400 },
    );
  });

  it("refuses a build whose left padding alone passes the limit", () => {
    const state = withRect("a\nb", rect(1, 2_000_000_000, 2, 2_000_000_000));
    expect(typeOverRectangle(state, rect(1, 2_000_000_000, 2, 2_000_000_000), "x")).toBeNull();
  });

  it("forgets the rectangle on a change that is not a column edit", () => {
    const state = withRect("abc\nabc", rect(1, 1, 2, 2));
    expect(rectangleOf(state.update({ changes: { from: 0, insert: "q" } }).state)).toBeUndefined();
    expect(rectangleOf(state.update({ selection: { anchor: 0 } }).state)).toBeUndefined();
    expect(rectangleOf(state.update({ selection: state.selection }).state)).toBeDefined();
  });
});

describe("column paste", () => {
  const paste = (doc: string, r: Rectangle, text: string, repeat = true, overstrike = false) => {
    const state = withRect(doc, r);
    return run(state, columnPaste(state, r, text, { overstrike, repeat })).doc.toString();
  };

  it.each([
    ["three lines at a caret create lines at the end", "ab\ncd", rect(1, 1, 1, 1), "1\n2\n3", true, false, "a1b\nc2d\n 3"],
    ["one line fills every row", "ab\nab\nab\nab\nab", rect(1, 1, 5, 1), "x", true, false, "axb\naxb\naxb\naxb\naxb"],
    ["one line goes to the first row only without repetition", "ab\nab\nab\nab\nab", rect(1, 1, 5, 1), "x", false, false, "axb\nab\nab\nab\nab"],
    ["CR LF and a final break split as lines", "ab\nab", rect(1, 2, 2, 2), "1\r\n2\r\n", true, false, "ab1\nab2"],
    ["a block's cells are replaced", "abcd\nabcd", rect(1, 1, 2, 3), "X\nY", true, false, "aXd\naYd"],
    ["overstrike pads the cells the text leaves", "abcd\nabcd", rect(1, 1, 2, 3), "X\nY", true, true, "aX d\naY d"],
    ["overstrike writes over what follows", "abcdef", rect(1, 1, 1, 1), "XY", true, true, "aXYdef"],
    ["an empty line beyond the end appends only a break", "ab", rect(1, 0, 1, 0), "x\n\n", true, false, "xab\n"],
  ])("%s", (_name, doc, r, text, repeat, overstrike, result) => {
    expect(paste(doc, r, text, repeat, overstrike)).toBe(result);
  });

  it("refuses 10,002 lines and an edit over the limit", () => {
    const state = withRect("a", rect(1, 0, 1, 0));
    expect(() => columnPaste(state, rect(1, 0, 1, 0), "x\n".repeat(10_002), { overstrike: false, repeat: true })).toThrow(pasteTooManyRows);
    expect(columnPaste(state, rect(1, 0, 1, 0), "x\n".repeat(10_001), { overstrike: false, repeat: true })).not.toBeNull();
    expect(() => columnPaste(state, rect(1, 20_000_000, 1, 20_000_000), "x", { overstrike: false, repeat: true })).toThrow(editTooLarge);
  });
});

describe("column delete", () => {
  it.each([
    ["never overstrike closes the gap", false, "ad\na"],
    ["always overstrike blanks the cells", true, "a  d\na  "],
  ])("%s", (_name, overstrike, result) => {
    const r = rect(1, 1, 2, 3);
    const state = withRect("abcd\nab", r);
    const next = run(state, columnDelete(state, r, overstrike));
    expect(next.doc.toString()).toBe(result);
    expect(rectangleOf(next)).toEqual(rect(1, 1, 2, 1));
  });
});

describe("rectangle rows", () => {
  it("takes cells, a straddled tab as spaces, and pads short rows", () => {
    const state = withRect("a\tbc\nxy\nabcdefg", rect(1, 2, 3, 5));
    expect(rectangleRows(state, rect(1, 2, 3, 5))).toEqual(["  b", "   ", "cde"]);
  });

  it("refuses more than the limit before building", () => {
    const state = make("a\nb");
    expect(() => rectangleRows(state, rect(1, 0, 2, 10_000_000))).toThrow(rectangleTooLarge);
  });
});
