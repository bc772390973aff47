import type { Chunk } from "@codemirror/merge";
import { EditorState, Text, type ChangeSpec } from "@codemirror/state";
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { anyCharacter } from "../testing/arbitraryText";
import { LazyChunks, manyRanges, type ChunkRules } from "./chunks";
import { lineChangeField, resetCleanText } from "./lineChanges";

const rules: ChunkRules = { scanLimit: 500, timeout: 35, coarseLargeEdits: true };

/** The chunks turn `base` into `doc`: in order, and the text between their changes is equal on both sides. */
function describesDiff(chunks: readonly Chunk[], base: Text, doc: Text): boolean {
  const a = base.toString();
  const b = doc.toString();
  let posA = 0;
  let posB = 0;
  for (const chunk of chunks) {
    if (chunk.fromA < posA || chunk.fromB < posB) return false;
    for (const change of chunk.changes) {
      const fromA = chunk.fromA + change.fromA;
      const fromB = chunk.fromB + change.fromB;
      if (fromA < posA || fromB < posB || a.slice(posA, fromA) !== b.slice(posB, fromB)) return false;
      posA = chunk.fromA + change.toA;
      posB = chunk.fromB + change.toB;
    }
  }
  return a.slice(posA) === b.slice(posB);
}

/** The gutter's rule, the plain way, for every position: a range per chunk, the whole line for a deletion. */
function naiveMarks(chunks: readonly Chunk[], doc: Text): boolean[] {
  const marked = new Array<boolean>(doc.length + 1).fill(false);
  for (const chunk of chunks) {
    const from = Math.min(chunk.fromB, doc.length);
    const range = chunk.fromB === chunk.toB ? doc.lineAt(from) : { from, to: Math.min(chunk.toB, doc.length) };
    for (let at = range.from; at < range.to; at++) marked[at] = true;
    if (range.from === range.to) marked[range.from] = true;
  }
  return marked;
}

/** Lines of the document that a chunk marks. */
const markedLines = (diff: LazyChunks, doc: Text) => Array.from({ length: doc.lines }, (_, i) => i + 1).filter((n) => diff.marks(doc.line(n).from, doc));

// Pieces of every character class, and whole words so edits also meet equal text.
const piece = fc.oneof(anyCharacter(), fc.constantFrom("alpha", "beta", "\n"));
const text = fc.array(piece, { maxLength: 900, size: "max" }).map((parts) => parts.join(""));

/** Off the middle of a surrogate pair, as the editor's own edits stay. */
const whole = (text: string, at: number) => (at > 0 && at < text.length && /[\ud800-\udbff]/.test(text[at - 1]!) ? at + 1 : at);

/** Non-overlapping edits of `text`, many or few, as one change. */
const edits = (text: string) =>
  fc.array(fc.tuple(fc.nat(text.length), fc.nat(3), fc.array(piece, { maxLength: 3 })), { maxLength: 1200, size: "max" }).map((list) => {
    const sorted = list
      .map(([from, size, insert]) => ({ from: whole(text, from), to: whole(text, Math.min(text.length, from + size)), insert: insert.join("") }))
      .sort((x, y) => x.from - y.from);
    const out: { from: number; to: number; insert: string }[] = [];
    for (const e of sorted) if (!out.length || e.from >= out[out.length - 1]!.to + 1) out.push(e);
    return out;
  });

describe("chunks kept up to date from edits", () => {
  test("after edits of few or many ranges, asked after each or once at the end, the chunks describe the base against the document", () => {
    fc.assert(
      fc.property(
        text.chain((base) => fc.tuple(fc.constant(base), edits(base), fc.boolean())),
        ([baseText, list, askEach]) => {
          const base = Text.of(baseText.split("\n"));
          let state = EditorState.create({ doc: base });
          let diff = LazyChunks.between(base, base, rules);
          // The generated edit, then two small ones.
          const steps: ((doc: Text) => ChangeSpec)[] = [() => list, () => ({ from: 0, insert: "#" }), (doc) => ({ from: Math.min(1, doc.length), to: Math.min(2, doc.length) })];
          for (const step of steps) {
            const tr = state.update({ changes: step(state.doc) });
            state = tr.state;
            diff = diff.after(tr.changes, state.doc);
            if (askEach) expect(describesDiff(diff.chunks(state.doc), base, state.doc)).toBe(true);
          }
          const chunks = diff.chunks(state.doc);
          expect(describesDiff(chunks, base, state.doc)).toBe(true);
          const expected = naiveMarks(chunks, state.doc);
          expect(expected.map((_, at) => diff.marks(at, state.doc))).toEqual(expected);
        },
      ),
      { numRuns: 100 },
    );
  }, 60_000);

  test("chunks asked once after 500 typed edits equal those asked after every edit", () => {
    const base = Text.of(Array.from({ length: 400 }, (_, i) => `line ${i}`));
    let state = EditorState.create({ doc: base });
    let lazy = LazyChunks.between(base, base, rules);
    let eager = LazyChunks.between(base, base, rules);
    for (let i = 0; i < 500; i++) {
      const line = state.doc.line(1 + ((i * 37) % 400));
      const tr = state.update({ changes: i % 5 === 4 ? { from: line.from, to: Math.min(line.to, line.from + 1) } : { from: line.to, insert: String(i % 10) } });
      state = tr.state;
      lazy = lazy.after(tr.changes, state.doc);
      eager = eager.after(tr.changes, state.doc);
      void eager.chunks(state.doc);
    }
    const spans = (chunks: readonly Chunk[]) => chunks.map((c) => [c.fromA, c.toA, c.fromB, c.toB]);
    expect(spans(lazy.chunks(state.doc))).toEqual(spans(eager.chunks(state.doc)));
  }, 60_000);
});

describe("a Replace All of many ranges marks exactly the replaced lines", () => {
  const lines = Array.from({ length: 3000 }, (_, i) => `row ${i} ${i % 3 === 0 ? "needle" : "plain"} words`);
  const clean = Text.of([...lines, ""]);
  const replaceAll = (state: EditorState) => {
    const flat = state.doc.toString();
    const changes: ChangeSpec[] = [];
    for (let at = flat.indexOf("needle"); at >= 0; at = flat.indexOf("needle", at + 1)) changes.push({ from: at, to: at + 6, insert: "pin" });
    expect(changes.length).toBeGreaterThan(manyRanges);
    return state.update({ changes, userEvent: "input.replace.all" }).state;
  };
  const expected = lines.flatMap((_, i) => (i % 3 === 0 ? [i + 1] : []));

  test.each([
    ["with the marks shown before and after", true, false],
    ["with the marks hidden until after it", false, false],
    ["shown again by the switch, which keeps the same clean text", false, true],
  ])("%s", (_name, shownBefore, switched) => {
    let state = EditorState.create({ doc: clean, extensions: [lineChangeField] });
    // A typed edit first, as a user makes before replacing.
    state = state.update({ changes: { from: state.doc.line(2).to, insert: "!" } }).state;
    if (shownBefore) void state.field(lineChangeField).unsaved;
    state = replaceAll(state);
    if (switched) state = state.update({ effects: resetCleanText.of(clean) }).state;
    const value = state.field(lineChangeField);
    expect(markedLines(value.unsavedDiff, state.doc)).toEqual([...expected.slice(0, 1), 2, ...expected.slice(1)]);
    expect(value.unsaved.length).toBe(expected.length);
  });
});
