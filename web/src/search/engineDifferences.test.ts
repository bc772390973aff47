import { SearchQuery } from "@codemirror/search";
import { EditorState } from "@codemirror/state";
import { expect, test } from "vitest";
import { Searcher } from "./engine";
import fixture from "./engineDifferences.json";

// The same table runs on the backend's engine (native/tests/search/engine_differences_test.cpp).
test.each(fixture.cases.map((c) => [c.name, c] as const))("%s", (_name, c) => {
  const state = EditorState.create({ doc: c.text });
  const searcher = Searcher.create(state, new SearchQuery({ search: c.pattern, regexp: c.regexp, caseSensitive: c.caseSensitive, wholeWord: c.wholeWord }));
  const found = searcher ? searcher.all()!.map((m) => c.text.slice(m.from, m.to)) : "invalid";
  expect(found).toEqual(c.editor);
});
