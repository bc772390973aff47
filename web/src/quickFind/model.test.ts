import { EditorState } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { Searcher } from "../search/engine";
import { committedQuery, plainCommit, quickStep, SlicedCounter, statusText, suggestions, withHistoryEntry } from "./model";

const searcher = (doc: string, search: string, regexp = false) =>
  Searcher.create(EditorState.create({ doc }), { search, regexp, caseSensitive: false, wholeWord: false, literal: true })!;

const plain = { regexp: false, caseSensitive: false, wholeWord: false };

describe("incremental steps", () => {
  test("typing 'ab' after 'a' refines from the origin, not from the previous match", () => {
    const doc = "xx a ab a ab";
    const origin = 2;
    const first = quickStep(searcher(doc, "a"), 1, true, origin, { from: origin, to: origin }, true).found!;
    expect(first).toMatchObject({ from: 3, to: 4 });
    const refined = quickStep(searcher(doc, "ab"), 1, true, origin, first, true).found!;
    expect(refined).toMatchObject({ from: 5, to: 7 });
  });

  test("Enter moves on from the selected match; without wrap the end reports no match", () => {
    const s = searcher("ab ab", "ab");
    expect(quickStep(s, 1, false, 0, { from: 0, to: 2 }, true).found).toMatchObject({ from: 3, to: 5 });
    expect(quickStep(s, 1, false, 0, { from: 3, to: 5 }, false)).toEqual({ found: null, wrapped: false });
    expect(quickStep(s, 1, false, 0, { from: 3, to: 5 }, true)).toMatchObject({ found: { from: 0, to: 2 }, wrapped: true });
    expect(quickStep(s, -1, false, 0, { from: 3, to: 5 }, true).found).toMatchObject({ from: 0, to: 2 });
  });
});

test("the status sentence: options, the cut at 57 characters, wrapping and the document ends", () => {
  const long = "x".repeat(70);
  expect(statusText(long, plain, 2, undefined)).toBe(`Find "${"x".repeat(57)}…" · 2 matches`);
  expect(statusText("x".repeat(60), plain, 1, undefined)).toBe(`Find "${"x".repeat(60)}" · 1 match`);
  expect(statusText("a", { regexp: true, caseSensitive: true, wholeWord: true }, 1234, "wrapped")).toBe(
    'Find "a" (regex, match case, whole word) · 1,234 matches · Search wrapped',
  );
  expect(statusText("a", { ...plain, wholeWord: true }, 1, "wrapped")).toBe('Find "a" (whole word) · 1 match');
  expect(statusText("a", plain, 3, "end")).toBe('Find "a" · 3 matches · End of document');
  expect(statusText("a", plain, 3, "start")).toBe('Find "a" · 3 matches · Start of document');
});

test("suggestions: prefix matches first, then those containing the text, never the text itself, at most 8", () => {
  const history = ["Bar", "foo", "xfoo", "food", "FOO", "afoo", "foo1", "foo2", "foo3", "foo4", "foo5", "foo6", "foo7"];
  expect(suggestions(history, "foo")).toEqual(["food", "foo1", "foo2", "foo3", "foo4", "foo5", "foo6", "foo7"]);
  expect(suggestions(["xfoo", "food", "afoo"], "FOO")).toEqual(["food", "xfoo", "afoo"]);
  expect(suggestions(history, "")).toEqual(history.slice(0, 8));
  expect(withHistoryEntry(["a", "b"], "b")).toEqual(["b", "a"]);
  expect(withHistoryEntry(["a"], "")).toEqual(["a"]);
  expect(withHistoryEntry(Array.from({ length: 50 }, (_, i) => `e${i}`), "new")).toHaveLength(50);
});

test("a newer count makes the older answer void; the cache answers the same document and term", () => {
  const queue: (() => void)[] = [];
  const counter = new SlicedCounter(-1, (next) => void queue.push(next));
  const state = EditorState.create({ doc: "a ".repeat(500) });
  const on = (search: string) => Searcher.create(state, { search, regexp: false, caseSensitive: false, wholeWord: false, literal: true })!;
  const answers: string[] = [];
  counter.count(on("a"), "a", (n) => answers.push(`old ${n}`));
  expect(queue.length).toBe(1);
  counter.count(on("a "), "a ", (n) => answers.push(`new ${n}`));
  while (queue.length) queue.shift()!();
  expect(answers).toEqual(["new 500"]);
  counter.count(on("a "), "a ", (n) => answers.push(`cached ${n}`));
  expect(answers).toEqual(["new 500", "cached 500"]);
  const other = EditorState.create({ doc: "a ".repeat(500) });
  expect(counter.cached(other.doc, "a ")).toBeUndefined();
});

test("a count that waits for a pause scans nothing until then, and the next key voids it", () => {
  const queue: { next: () => void; ms: number }[] = [];
  const counter = new SlicedCounter(100, (next, ms) => void queue.push({ next, ms }));
  const state = EditorState.create({ doc: "ab ".repeat(100) });
  const on = (search: string) => Searcher.create(state, { search, regexp: false, caseSensitive: false, wholeWord: false, literal: true })!;
  const answers: string[] = [];
  counter.count(on("a"), "a", (n) => answers.push(`a ${n}`), 100);
  counter.count(on("ab"), "ab", (n) => answers.push(`ab ${n}`), 100);
  expect(answers).toEqual([]);
  expect(queue.map((q) => q.ms)).toEqual([100, 100]);
  while (queue.length) queue.shift()!.next();
  expect(answers).toEqual(["ab 100"]);
  counter.count(on("ab"), "ab", (n) => answers.push(`cached ${n}`), 100);
  expect(answers).toEqual(["ab 100", "cached 100"]);
});

describe("the query a close commits", () => {
  test.each([
    ["plain text keeps its flags", "a.c", "a.c", false, { ...plain, caseSensitive: true }, true,
      { search: "a.c", regexp: false, caseSensitive: true, wholeWord: false, literal: true, special: false }],
    ["plain text with markers turns Special characters on", "^t", "\t", true, plain, true,
      { search: "^t", regexp: false, caseSensitive: false, wholeWord: false, literal: true, special: true }],
    ["a native regular expression stays one, resolved", "a.c^t", "a.c\t", true, { ...plain, regexp: true }, true,
      { search: "a.c\t", regexp: true, caseSensitive: false, wholeWord: false, literal: true, special: false }],
    ["another dialect's expression goes over as plain text", "a.c", "a.c", false, { regexp: true, caseSensitive: true, wholeWord: true }, false,
      { search: "a.c", regexp: false, caseSensitive: false, wholeWord: false, literal: true, special: false }],
  ] as const)("%s", (_name, raw, resolved, markers, flags, native, expected) => {
    expect(committedQuery(raw, resolved, markers, flags, native)).toEqual(expected);
  });

  test("Open Find takes the text as a literal plain query", () => {
    expect(plainCommit("x^t", true)).toEqual({ search: "x^t", regexp: false, caseSensitive: false, wholeWord: false, literal: true, special: true });
  });
});
