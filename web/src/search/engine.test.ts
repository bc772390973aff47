import { SearchCursor, SearchQuery } from "@codemirror/search";
import { EditorState } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { Searcher } from "./engine";

// A small seeded generator, so a failure names a case that can be replayed.
function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const pick = <T>(r: () => number, list: readonly T[]) => list[Math.floor(r() * list.length)]!;

// Every ASCII punctuation character, for documents and queries alike.
const punctuation = [..."!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"];
// Punctuation that a regular expression must escape to mean itself (and "/", which it may).
const syntax = new Set([..."\\^$.*+?()[]{}|/"]);
const docChars = ["a", "a", "a", "b", "b", "A", "B", " ", "\n", "\r\n", "\t", "é", "É", "1", "😀", ...punctuation];
const plainPieces = ["a", "b", "A", "aa", "ab", " a", "a\\n", "\\\\", "é", "😀", "_1", "a-b", "--", "\\t", "\n", "b\na", ...punctuation];
const regexPieces = [
  "a", "b", "a+", "a*", "[ab]", "(a|b)", ".", "^", "$", "\\b", "b?", "é", "\\d", "(?<=a)b", "a(?=b)", "😀", "\\n", "\n", "[-a]", "[a\\-]", "[\\]^]",
  ...punctuation.map((c) => (syntax.has(c) ? `\\${c}` : c)),
];

function randomDoc(r: () => number): string {
  const length = Math.floor(r() * 40);
  let text = "";
  for (let i = 0; i < length; i++) text += pick(r, docChars);
  return text;
}

function randomQuery(r: () => number): SearchQuery {
  const regexp = r() < 0.5;
  const pieces = regexp ? regexPieces : plainPieces;
  let search = "";
  const n = 1 + Math.floor(r() * 3);
  for (let i = 0; i < n; i++) search += pick(r, pieces);
  return new SearchQuery({ search, regexp, caseSensitive: r() < 0.5, wholeWord: r() < 0.3 });
}

function libraryAll(state: EditorState, query: SearchQuery): [number, number][] {
  const out: [number, number][] = [];
  const cursor = query.getCursor(state);
  for (let step = cursor.next(); !step.done; step = cursor.next()) out.push([step.value.from, step.value.to]);
  return out;
}

describe("the engine equals the library's search", () => {
  test("every match of random queries over random small documents", () => {
    const r = random(20261226);
    let compared = 0;
    for (let round = 0; round < 3000; round++) {
      const state = EditorState.create({ doc: randomDoc(r) });
      const query = randomQuery(r);
      if (!query.valid) continue;
      // The library's multi-line cursor drops an empty match at the very start; both agree elsewhere.
      const searcher = Searcher.create(state, query)!;
      const ours = searcher.all()!.map((m): [number, number] => [m.from, m.to]);
      expect(ours, `${JSON.stringify(query.search)} regexp=${query.regexp} case=${query.caseSensitive} word=${query.wholeWord} in ${JSON.stringify(state.doc.toString())}`).toEqual(
        libraryAll(state, query),
      );
      compared++;
    }
    expect(compared).toBeGreaterThan(2000);
  });

  test("the next plain match from a position is the library's overlapping one", () => {
    const r = random(7);
    for (let round = 0; round < 2000; round++) {
      const doc = randomDoc(r);
      const state = EditorState.create({ doc });
      const query = new SearchQuery({ search: pick(r, plainPieces), caseSensitive: r() < 0.5 });
      const from = Math.floor(r() * (doc.length + 1));
      const cursor = new SearchCursor(state.doc, (query as unknown as { unquoted: string }).unquoted, from, doc.length,
        query.caseSensitive ? undefined : (x) => x.toLowerCase()).nextOverlapping();
      const found = Searcher.create(state, query)!.next(from);
      expect(found && [found.from, found.to], `${query.search} ${query.caseSensitive} ${from} ${JSON.stringify(doc)}`).toEqual(cursor.done ? null : [cursor.value.from, cursor.value.to]);
    }
  });
});

describe("navigation", () => {
  const state = EditorState.create({ doc: "aaa ab aaa" });
  const plain = Searcher.create(state, new SearchQuery({ search: "aa" }))!;

  test("plain matches overlap backwards and forwards", () => {
    expect(plain.next(1)).toMatchObject({ from: 1, to: 3 });
    expect(plain.previous(10)).toMatchObject({ from: 8, to: 10 });
    expect(plain.previous(3)).toMatchObject({ from: 1, to: 3 });
  });

  test("backward search finds a match far behind through growing windows", () => {
    const far = EditorState.create({ doc: `needle${"x".repeat(50_000)}` });
    const re = Searcher.create(far, new SearchQuery({ search: "ne+dle", regexp: true }))!;
    expect(re.previous(far.doc.length)).toMatchObject({ from: 0, to: 6 });
  });

  test("an empty match at the skipped position moves on", () => {
    const lines = EditorState.create({ doc: "a\nb\nc" });
    const caret = Searcher.create(lines, new SearchQuery({ search: "^", regexp: true }))!;
    expect(caret.next(0, 0)).toMatchObject({ from: 2, to: 2 });
    expect(caret.previous(2, 0, 2)).toMatchObject({ from: 0, to: 0 });
  });

  test("a filter restricts matches, and the limit stops a walk", () => {
    const some = Searcher.create(state, new SearchQuery({ search: "a" }), (from) => from >= 4)!;
    expect(some.count()).toBe(4);
    expect(some.all(0, state.doc.length, 3)).toBeNull();
  });
});

describe("plain text is escaped for the Unicode flag", () => {
  test.each(["foo-bar", "--flags", "2026-12-27", "a/b", "margin-left: 0;", ...punctuation])("%j finds itself, also without Match case", (text) => {
    const doc = `x ${text} y ${text.toUpperCase()}\n`;
    const state = EditorState.create({ doc });
    for (const caseSensitive of [true, false]) {
      const found = Searcher.create(state, new SearchQuery({ search: text, caseSensitive, literal: true }))?.all();
      expect(found?.[0]).toMatchObject({ from: 2, to: 2 + text.length });
      expect(found?.length).toBe(caseSensitive && text !== text.toUpperCase() ? 1 : 2);
    }
  });
});
