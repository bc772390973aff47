import { history, undo } from "@codemirror/commands";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { reformatSpec } from "./commands";

const stateAt = (doc: string, ranges: Array<[number, number]>) =>
  EditorState.create({
    doc,
    selection: EditorSelection.create(ranges.map(([a, h]) => EditorSelection.range(a, h))),
    extensions: [EditorState.allowMultipleSelections.of(true), history()],
  });

describe("reformat on the editor", () => {
  const doc = "one two\nthree four\n\nfive six seven\n";

  it("reformats the paragraph around the caret only, as one undo step", () => {
    const state = stateAt(doc, [[9, 9]]);
    const next = state.update(reformatSpec(state, { alignment: "left", rightMargin: 9 })!).state;
    expect(next.doc.toString()).toBe("one two\nthree\nfour\n\nfive six seven\n");
    let undone = next;
    undo({ state: next, dispatch: (tr) => (undone = tr.state) });
    expect(undone.doc.toString()).toBe(doc);
  });

  it("does nothing on a blank caret line or when the paragraph already fits", () => {
    expect(reformatSpec(stateAt(doc, [[19, 19]]), { alignment: "left", rightMargin: 9 })).toBeNull();
    expect(reformatSpec(stateAt(doc, [[25, 25]]), { alignment: "left", rightMargin: 80 })).toBeNull();
  });

  it("reformats each selected range on its own", () => {
    const state = stateAt(doc, [[0, 7], [20, 34]]);
    const next = state.update(reformatSpec(state, { alignment: "right", rightMargin: 10 })!).state;
    expect(next.doc.toString()).toBe("   one two\nthree four\n\n  five six\n     seven\n");
  });
});
