import { history, undo } from "@codemirror/commands";
import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { insertAtCarets, insertTextAtSelection, lineBlockTransform, selectionTransform, textTransform } from "./apply";
import { removeEmptyLines, sortAscending } from "./editTools";

/** A state over the text; "[" and "]" mark each selection range (anchor, head), "|" a caret. */
function stateOf(marked: string): EditorState {
  const ranges: Array<{ anchor: number; head: number }> = [];
  let text = "";
  let open = -1;
  for (const ch of marked) {
    if (ch === "|") ranges.push({ anchor: text.length, head: text.length });
    else if (ch === "[") open = text.length;
    else if (ch === "]") ranges.push({ anchor: open, head: text.length });
    else text += ch;
  }
  return EditorState.create({
    doc: text,
    selection: ranges.length ? EditorSelection.create(ranges.map((r) => EditorSelection.range(r.anchor, r.head))) : undefined,
    extensions: [EditorState.allowMultipleSelections.of(true), history()],
  });
}

const apply = (state: EditorState, spec: TransactionSpec | null) => (spec ? state.update(spec).state : state);
const lines = (fn: (l: string[]) => string[]) => (s: EditorState) => apply(s, lineBlockTransform(s, fn));

describe("line blocks", () => {
  test("a selection from mid line 3 to the start of line 6 hands lines 3 to 5", () => {
    const seen: string[][] = [];
    const s = stateOf("l1\nl2\nl[3\nl4\nl5\n]l6\nl7");
    lineBlockTransform(s, (l) => (seen.push(l), l));
    expect(seen).toEqual([["l3", "l4", "l5"]]);
  });

  test("nothing to remove makes no transaction", () => {
    expect(lineBlockTransform(stateOf(""), () => [])).toBeNull();
  });

  test("selections on lines 2 and 3 are two blocks", () => {
    const seen: string[][] = [];
    lineBlockTransform(stateOf("a\n[b]\n[c]\nd"), (l) => (seen.push(l), l));
    expect(seen).toEqual([["b"], ["c"]]);
    const merged: string[][] = [];
    lineBlockTransform(stateOf("a\n[b]\n[c]\nd"), (l) => (merged.push(l), l), { countEmpty: false, mergeAdjacent: true });
    expect(merged).toEqual([["b", "c"]]);
  });

  test.each([
    ["removing empty lines keeps the final line break", "a\n\nb\n", removeEmptyLines, "a\nb\n"],
    ["a block whose lines all go takes the break after it", "x\n[a\nb]\ny", () => [], "x\ny"],
    ["at the end of the document the break before it goes", "x\n[a\nb]", () => [], "x"],
    ["a final block with a trailing break goes with that break", "x\n[a\nb\n]", () => [], "x\n"],
    ["two touching removals join", "[a]\n[b]", () => [], ""],
    ["an empty document stays as it is", "", () => [], ""],
    ["the whole document sorted", "b\na\nc", sortAscending, "a\nb\nc"],
    ["lines reordered in place by the function", "b\na\n", (l: string[]) => l.sort(), "a\nb\n"],
    ["result lines holding breaks become lines", "[a\nb]\nc", (l: string[]) => [l.join("\r\n"), "x\ry"], "a\nb\nx\ny\nc"],
  ] as const)("%s", (_name, marked, fn, expected) => {
    expect(lines(fn as (l: string[]) => string[])(stateOf(marked)).doc.toString()).toBe(expected);
  });
});

test("a result that spells the same text changes nothing", () => {
  for (const fn of [(l: string[]) => l.slice(), (l: string[]) => [l.join("\n")]]) expect(lineBlockTransform(stateOf("a\nb\n"), fn)).toBeNull();
  expect(lineBlockTransform(stateOf("a\nb"), (l) => l, { countEmpty: false, mergeAdjacent: false, keepsLines: true })).toBeNull();
});

test("a line block change is one undo step", () => {
  const s = stateOf("c\nb\na\n");
  const next = apply(s, lineBlockTransform(s, sortAscending));
  expect(next.doc.toString()).toBe("a\nb\nc\n");
  expect(next.doc.lines).toBe(4);
  let undone = next;
  undo({ state: next, dispatch: (tr) => (undone = tr.state) });
  expect(undone.doc.toString()).toBe("c\nb\na\n");
});

describe("text transforms", () => {
  test("the whole document: only the changed middle, a caret at 0 stays, one undo step", () => {
    const s = stateOf("|one two three");
    const next = apply(s, textTransform(s, (t) => t.replace("three", "four")));
    expect(next.doc.toString()).toBe("one two four");
    expect(next.selection.main.head).toBe(0);
    let undone = next;
    undo({ state: next, dispatch: (tr) => (undone = tr.state) });
    expect(undone.doc.toString()).toBe("one two three");
  });

  test("selected ranges change on their own and keep their direction", () => {
    const s = EditorState.create({
      doc: "abc def",
      selection: EditorSelection.create([EditorSelection.range(3, 0), EditorSelection.range(4, 7)]),
      extensions: EditorState.allowMultipleSelections.of(true),
    });
    const next = apply(s, selectionTransform(s, true));
    expect(next.doc.toString()).toBe("ABC DEF");
    expect(next.selection.ranges.map((r) => [r.anchor, r.head])).toEqual([[3, 0], [4, 7]]);
    expect(selectionTransform(stateOf("abc|"), true)).toBeNull();
  });
});

describe("insertion", () => {
  test.each([
    ["three ranges, three lines: one line each", "[a] [b] [c]", "x\ny\nz\n", false, "x y z"],
    ["two ranges, three lines: the whole text everywhere", "| |", "p\r\nq\rr", false, "p\nq\nr p\nq\nr"],
    ["one range takes the whole text", "[abc]", "1\n2\n3", false, "1\n2\n3"],
    ["overwrite replaces as many code points, never past the line end", "|😀b\nc", "xy", true, "xy\nc"],
    ["overwrite of one character before an emoji", "|a😀", "x", true, "x😀"],
    ["overwrite counts a surrogate pair once", "|abc", "😀", true, "😀bc"],
  ] as const)("%s", (_name, marked, text, overwrite, expected) => {
    const s = stateOf(marked);
    const next = apply(s, insertTextAtSelection(s, text, overwrite));
    expect(next.doc.toString()).toBe(expected);
  });

  test("every caret gets a fresh value and ends after it", () => {
    let n = 0;
    const s = stateOf("| |");
    const next = apply(s, insertAtCarets(s, () => String(++n * 10)));
    expect(next.doc.toString()).toBe("10 20");
    expect(next.selection.ranges.map((r) => r.head)).toEqual([2, 5]);
  });
});
