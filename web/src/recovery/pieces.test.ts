// The piece plan of long drafts: the pieces always spell the new text, and an
// edit rewrites only the pieces around it, for documents edited through the
// editor (sharing tree nodes) and for texts read back from the store.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { Text } from "@codemirror/state";
import { anyCharacter } from "../testing/arbitraryText";
import { pieceChars, planPieces, storedDocument, storedString, type PiecePlan, type StoredPieces } from "./pieces";

const docOf = (text: string) => Text.of(text.split("\n"));

/** Pieces as a store would hold them: id to text. */
class Pieces {
  private next = 1;
  readonly texts = new Map<number, string>();
  newId = () => this.next++;
  /** Puts the plan's new pieces; answers the stored text. */
  put(doc: Text, plan: PiecePlan): StoredPieces {
    for (const p of plan.added) this.texts.set(p.id, doc.sliceString(p.from, p.to));
    return storedDocument(doc, plan.pieces);
  }
  spell(plan: PiecePlan): string {
    return plan.pieces.map((p) => this.texts.get(p.id) ?? `<missing piece ${p.id}>`).join("");
  }
}

/** A text of many short lines of every character class (repeated, so the document's tree has many leaves). */
const longText = fc
  .tuple(fc.array(anyCharacter([..."abcdefgh"]), { maxLength: 400 }), fc.integer({ min: 1, max: 12 }))
  .map(([parts, times]) => parts.join("").repeat(times));

/** An edit somewhere, or at the start of a line (where the document's tree nodes begin). */
const edit = fc.record({
  at: fc.double({ min: 0, max: 1, noNaN: true }),
  lineStart: fc.boolean(),
  remove: fc.nat(40),
  insert: fc.array(anyCharacter(), { maxLength: 30 }).map((p) => p.join("").replace(/\r\n?/g, "\n")),
});

function applyEdit(doc: Text, e: { at: number; lineStart: boolean; remove: number; insert: string }): Text {
  const at = Math.floor(e.at * doc.length);
  const from = e.lineStart ? doc.lineAt(at).from : at;
  const to = Math.min(doc.length, from + e.remove);
  return doc.replace(from, to, docOf(e.insert));
}

describe("piece plan", () => {
  it("spells the edited text through any edits, against the stored document or its text read back", async () => {
    await fc.assert(
      fc.asyncProperty(longText, fc.array(edit, { minLength: 1, maxLength: 12 }), fc.integer({ min: 1, max: 24 }), async (start, edits, size) => {
        const store = new Pieces();
        let doc = docOf(start.replace(/\r\n?/g, "\n"));
        let stored = store.put(doc, await planPieces(doc, undefined, store.newId, undefined, size));
        for (const [i, e] of edits.entries()) {
          doc = applyEdit(doc, e);
          // Every other round the base is the text as read back, without the document's tree.
          const base = i % 2 === 0 ? stored : storedString(stored.slice(0, stored.length), stored.pieces);
          const plan = await planPieces(doc, base, store.newId, undefined, size);
          stored = store.put(doc, plan);
          expect(store.spell(plan)).toBe(doc.toString());
          expect(plan.pieces.every((p) => p.length > 0 && p.length <= size)).toBe(true);
          expect(plan.pieces.reduce((n, p) => n + p.length, 0)).toBe(doc.length);
        }
      }),
      { numRuns: 300 },
    );
  });

  it("rewrites only the pieces around an edit, and pieces do not wear down under many small ones", async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(edit, { minLength: 1, maxLength: 60 }), async (edits) => {
        const size = 64;
        const store = new Pieces();
        let doc = docOf("line of text\n".repeat(300));
        let stored = store.put(doc, await planPieces(doc, undefined, store.newId, undefined, size));
        for (const e of edits) {
          doc = applyEdit(doc, e);
          const plan = await planPieces(doc, stored, store.newId, undefined, size);
          stored = store.put(doc, plan);
          expect(plan.written).toBeLessThanOrEqual(e.insert.length + 2 * size);
        }
        expect(stored.pieces.length).toBeLessThanOrEqual(Math.ceil((4 * doc.length) / size) + 2);
      }),
    );
  });

  it("keeps no stored piece past an edit at the first character of a tree leaf", async () => {
    const doc = docOf("ab\n".repeat(100));
    const firstLeaf = doc.children?.[0];
    if (!firstLeaf) throw new Error("the document must be a tree of leaves");
    const leafStart = firstLeaf.length + 1;
    for (const size of [1, 2, 3]) {
      for (const insert of ["Z", "", "a"]) {
        const store = new Pieces();
        const stored = store.put(doc, await planPieces(doc, undefined, store.newId, undefined, size));
        const edited = doc.replace(leafStart, leafStart + (insert === "" ? 1 : 0), docOf(insert));
        const plan = await planPieces(edited, stored, store.newId, undefined, size);
        store.put(edited, plan);
        expect(store.spell(plan)).toBe(edited.toString());
      }
    }
  });

  it.each([
    ["a keystroke in the middle of one long line", (t: Text) => t.replace(150_000, 150_000, docOf("x"))],
    ["a keystroke at the start", (t: Text) => t.replace(0, 0, docOf("x"))],
    ["a keystroke at the end", (t: Text) => t.replace(t.length, t.length, docOf("x"))],
    ["a deleted line break", (t: Text) => t.replace(99_999, 100_000, docOf(""))],
  ])("writes one piece or two for %s of a long document, read back or not", async (_name, change) => {
    for (const text of ["x".repeat(300_000), "a line of text in a long file\n".repeat(10_000)]) {
      const store = new Pieces();
      const doc = docOf(text);
      const stored = store.put(doc, await planPieces(doc, undefined, store.newId));
      const edited = change(doc);
      for (const base of [stored, storedString(text, stored.pieces)]) {
        const plan = await planPieces(edited, base, store.newId);
        expect(plan.written).toBeLessThanOrEqual(2 * pieceChars + 1);
        store.put(edited, plan);
        expect(store.spell(plan)).toBe(edited.toString());
      }
    }
  });

  it("keeps every piece of an unchanged text and gives the page turns while it compares a long one", async () => {
    const text = "y".repeat(1_000_000);
    const store = new Pieces();
    const doc = docOf(text);
    const stored = store.put(doc, await planPieces(doc, undefined, store.newId));
    expect(await planPieces(doc, stored, store.newId)).toMatchObject({ added: [], written: 0 });
    let turns = 0;
    const pause = () => {
      turns++;
      return undefined;
    };
    const again = await planPieces(docOf(text), storedString(text, stored.pieces), store.newId, pause);
    expect(again).toMatchObject({ added: [], written: 0, pieces: stored.pieces });
    expect(turns).toBeGreaterThanOrEqual(10);
  });
});
