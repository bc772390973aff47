import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, expect, test } from "vitest";
import { settings } from "../settings/store";
import { insertText } from "../textTools/runner";
import { overstrikeEnd, overstrikeOn, setOverstrike } from "./overstrike";

afterEach(() => settings().remove("editor-behavior"));

test("overstrike replaces the following characters of the line only, and never acts while insert mode is locked", () => {
  const view = new EditorView({ state: EditorState.create({ doc: "ab\u{1F600}c\nxy", selection: { anchor: 1 } }) });
  expect(overstrikeEnd(view.state.doc, 1, "12")).toBe(4); // "b" and the astral character
  expect(overstrikeEnd(view.state.doc, 4, "123")).toBe(5); // stops at the line end
  setOverstrike(view, true);
  settings().setJson("editor-behavior", { lockInsertMode: true });
  expect(overstrikeOn(view)).toBe(false);
  insertText(view, "Z");
  expect(view.state.doc.toString()).toBe("aZb\u{1F600}c\nxy");
  settings().setJson("editor-behavior", { lockInsertMode: false });
  insertText(view, "Q");
  expect(view.state.doc.toString()).toBe("aZQ\u{1F600}c\nxy");
  view.destroy();
});
