import { EditorState, Text } from "@codemirror/state";
import { expect, test } from "vitest";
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
