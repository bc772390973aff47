import { EditorState, Text } from "@codemirror/state";
import { expect, test } from "vitest";
import { coarseChunks } from "./chunks";
import { lineChangeField, setCleanText } from "./lineChanges";

test("unsaved chunks follow edits, and a save turns them into chunks of the last save", () => {
  let state = EditorState.create({ doc: "alpha\nbeta\ngamma\n", extensions: [lineChangeField] });
  state = state.update({ changes: { from: 6, insert: "new " } }).state;
  expect(state.field(lineChangeField).unsaved.length).toBe(1);
  state = state.update({ effects: setCleanText.of(state.doc) }).state;
  expect(state.field(lineChangeField).unsaved.length).toBe(0);
  expect(state.field(lineChangeField).saved.length).toBe(1);
  // A second save with no edit keeps them.
  state = state.update({ effects: setCleanText.of(Text.of(state.doc.toString().split("\n"))) }).state;
  expect(state.field(lineChangeField).saved.length).toBe(1);
});

test.each([
  ["a changed middle line", "a\nb\nc", "a\nX\nc", [2, 4, 2, 4]],
  ["a line added at the end", "a\nb", "a\nb\nc", [4, 4, 4, 6]],
  ["every line replaced", "a\nb", "x", [0, 4, 0, 2]],
  ["a first line removed", "a\nb\nc", "b\nc", [0, 2, 0, 0]],
] as const)("a large edit marks the differing lines as one chunk: %s", (_name, base, doc, expected) => {
  const [chunk, ...rest] = coarseChunks(Text.of(base.split("\n")), Text.of(doc.split("\n")));
  expect(rest).toEqual([]);
  expect([chunk!.fromA, chunk!.toA, chunk!.fromB, chunk!.toB]).toEqual(expected);
});

test("an edit over a million characters is marked without a diff, and undoing it clears the marks", () => {
  const lines = Array.from({ length: 120_000 }, (_, i) => `line ${i}`);
  const clean = Text.of([...lines, ""]);
  let state = EditorState.create({ doc: clean, extensions: [lineChangeField] });
  const middle = lines.slice(1, -1).reverse();
  const changed = Text.of([lines[0]!, ...middle, lines[lines.length - 1]!, ""]);
  const edit = state.update({ changes: { from: 0, to: clean.length, insert: changed } });
  state = edit.state;
  const [chunk, ...rest] = state.field(lineChangeField).unsaved;
  expect(rest).toEqual([]);
  expect([chunk!.fromB, chunk!.toB]).toEqual([state.doc.line(2).from, state.doc.line(lines.length).from]);
  state = state.update({ changes: edit.changes.invert(clean) }).state;
  expect(state.field(lineChangeField).unsaved).toEqual([]);
});
