import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, test } from "vitest";
import { persistentSelectionOn } from "../editor/persistentSelection";
import { persistentSelection, togglePersistentSelection } from "./persistentSelection";

let view: EditorView | undefined;
afterEach(() => view?.destroy());

function make(doc: string, caret: number): EditorView {
  view = new EditorView({
    state: EditorState.create({ doc, selection: EditorSelection.cursor(caret), extensions: persistentSelection }),
    parent: document.body,
  });
  return view;
}

const key = (v: EditorView, k: string, extra: KeyboardEventInit = {}) =>
  v.contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...extra }));

describe("persistent selection", () => {
  test("Down twice selects from the anchor to two lines below", () => {
    const v = make("one\ntwo\nthree\nfour", 1);
    togglePersistentSelection(v);
    expect(persistentSelectionOn(v.state)).toBe(true);
    // A navigation move that collapses the selection is rewritten from the anchor.
    v.dispatch({ selection: EditorSelection.cursor(5), userEvent: "select" });
    v.dispatch({ selection: EditorSelection.cursor(9), userEvent: "select" });
    expect([v.state.selection.main.anchor, v.state.selection.main.head]).toEqual([1, 9]);
    expect(persistentSelectionOn(v.state)).toBe(true);
  });

  test("the navigation keys run their extending form", () => {
    const v = make("one\ntwo\nthree", 0);
    togglePersistentSelection(v);
    key(v, "ArrowRight");
    key(v, "ArrowRight");
    expect([v.state.selection.main.anchor, v.state.selection.main.head]).toEqual([0, 2]);
    key(v, "Escape");
    expect(persistentSelectionOn(v.state)).toBe(false);
  });

  test("typing ends the mode, and so does a selection with another anchor", () => {
    const v = make("abc", 1);
    togglePersistentSelection(v);
    v.dispatch(v.state.replaceSelection("x"));
    expect(persistentSelectionOn(v.state)).toBe(false);
    togglePersistentSelection(v);
    v.dispatch({ selection: EditorSelection.single(0, 3) });
    expect(persistentSelectionOn(v.state)).toBe(false);
    togglePersistentSelection(v);
    v.dispatch({ selection: EditorSelection.create([EditorSelection.cursor(0), EditorSelection.cursor(2)]), userEvent: "select" });
    expect(persistentSelectionOn(v.state)).toBe(false);
  });

  test("Ctrl+click sets a new anchor at the clicked position", () => {
    const v = make("one\ntwo\nthree", 0);
    togglePersistentSelection(v);
    // The page has no layout here: the click lands on position 4.
    v.posAtCoords = (() => 4) as EditorView["posAtCoords"];
    v.contentDOM.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, ctrlKey: true }));
    expect([v.state.selection.main.anchor, v.state.selection.main.head]).toEqual([4, 4]);
    key(v, "ArrowRight");
    expect([v.state.selection.main.anchor, v.state.selection.main.head]).toEqual([4, 5]);
    expect(persistentSelectionOn(v.state)).toBe(true);
  });

  test("turning it on keeps only the main range", () => {
    const v = make("abcdef", 0);
    v.dispatch({ selection: EditorSelection.create([EditorSelection.range(0, 1), EditorSelection.range(3, 5)], 1) });
    togglePersistentSelection(v);
    expect(v.state.selection.ranges.length).toBe(1);
    expect(v.state.selection.main.anchor).toBe(3);
  });
});
