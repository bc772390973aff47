// A long draft text as the recovery store keeps it: a list of pieces of at
// most `pieceChars` characters, in order. A new version of the text is planned
// against a version already stored: the stored pieces that lie wholly inside
// the part both versions share at their start or at their end are kept, and
// only the span between is cut into new pieces. After a keystroke that is one
// piece, however long the document.

import type { Text } from "@codemirror/state";

/** Longest piece, in UTF-16 units; a text no longer than this is stored whole. */
export const pieceChars = 1 << 15;

export interface Piece {
  readonly id: number;
  readonly length: number;
}

/** A version of a text already stored (or being stored) as pieces. */
export interface StoredPieces {
  readonly pieces: readonly Piece[];
  readonly length: number;
  /** The stored text between two offsets. */
  slice(from: number, to: number): string;
  /** The document it was stored from, when known: the tree nodes a later version shares with it are skipped unread. */
  readonly doc?: Text;
}

export interface PiecePlan {
  pieces: Piece[];
  /** The new pieces, as ranges of the planned document. */
  added: Array<{ id: number; from: number; to: number }>;
  /** Characters the new pieces hold. */
  written: number;
}

/** Gives the page a turn when the present slice of work has used its time; undefined while it has not. */
export type Pause = () => Promise<void> | undefined;

const noPause: Pause = () => undefined;

/** The pieces of a stored document, reading it through its own text. */
export function storedDocument(doc: Text, pieces: readonly Piece[]): StoredPieces {
  return { pieces, length: doc.length, doc, slice: (from, to) => doc.sliceString(from, to) };
}

/** The pieces of a stored text known only as a string (one read back from the store). */
export function storedString(text: string, pieces: readonly Piece[]): StoredPieces {
  return { pieces, length: text.length, slice: (from, to) => text.slice(from, to) };
}

const leafLists = new WeakMap<Text, readonly Text[]>();

/** The leaves of a document's tree in order (kept per document, which never changes). */
function leavesOf(doc: Text): readonly Text[] {
  let known = leafLists.get(doc);
  if (!known) {
    const found: Text[] = [];
    const walk = (node: Text) => {
      if (node.children === null) found.push(node);
      else for (const child of node.children) walk(child);
    };
    walk(doc);
    known = found;
    leafLists.set(doc, known);
  }
  return known;
}

/** Leaves are joined by one line break each: the characters of the leaves both share at their start (or end), with those breaks. */
function sharedLeaves(a: readonly Text[], b: readonly Text[], fromEnd: boolean): number {
  let shared = 0;
  for (let i = 0; i < a.length && i < b.length; i++) {
    const x = fromEnd ? a[a.length - 1 - i] : a[i];
    if (x === undefined || x !== (fromEnd ? b[b.length - 1 - i] : b[i])) break;
    shared += x.length + 1;
  }
  return shared;
}

const firstStep = 256;
const largestStep = 1 << 16;

/** The first offset at or after `pos`, below `limit`, where the two texts differ (or `limit`). */
async function sameUntil(base: StoredPieces, doc: Text, pos: number, limit: number, pause: Pause): Promise<number> {
  for (let step = firstStep; pos < limit; step = Math.min(step * 2, largestStep)) {
    const to = Math.min(limit, pos + step);
    const x = base.slice(pos, to);
    const y = doc.sliceString(pos, to);
    if (x !== y) {
      let i = 0;
      while (x.charCodeAt(i) === y.charCodeAt(i)) i++;
      return pos + i;
    }
    pos = to;
    await pause();
  }
  return pos;
}

/** How far the two texts agree counted back from their ends, from `shared` up to at most `limit`. */
async function sameFromEnd(base: StoredPieces, doc: Text, shared: number, limit: number, pause: Pause): Promise<number> {
  const a = base.length;
  const b = doc.length;
  for (let step = firstStep; shared < limit; step = Math.min(step * 2, largestStep)) {
    const size = Math.min(step, limit - shared);
    const x = base.slice(a - shared - size, a - shared);
    const y = doc.sliceString(b - shared - size, b - shared);
    if (x !== y) {
      let i = 0;
      while (x.charCodeAt(x.length - 1 - i) === y.charCodeAt(y.length - 1 - i)) i++;
      return shared + i;
    }
    shared += size;
    await pause();
  }
  return shared;
}

/** Cuts [from, to) into the fewest pieces of at most `size`, of near equal length. */
function cut(from: number, to: number, size: number, newId: () => number): Array<{ id: number; from: number; to: number }> {
  const count = Math.ceil((to - from) / size);
  const cuts = [];
  for (let i = 0; i < count; i++) {
    cuts.push({ id: newId(), from: from + Math.floor(((to - from) * i) / count), to: from + Math.floor(((to - from) * (i + 1)) / count) });
  }
  return cuts;
}

/**
 * The pieces of `doc`, each at most `size` long: those of `base` that lie
 * wholly in the text both share at the start or the end, and new ones (ids
 * from `newId`) for the rest. A new span shorter than half a piece takes in a
 * neighbouring stored piece, so pieces do not wear down to crumbs under many
 * small edits.
 */
export async function planPieces(
  doc: Text,
  base: StoredPieces | undefined,
  newId: () => number,
  pause: Pause = noPause,
  size = pieceChars,
): Promise<PiecePlan> {
  const length = doc.length;
  if (!base || base.pieces.length === 0) {
    const added = cut(0, length, size, newId);
    return { pieces: added.map((p) => ({ id: p.id, length: p.to - p.from })), added, written: length };
  }
  if (base.doc === doc) return { pieces: [...base.pieces], added: [], written: 0 };
  const limit = Math.min(base.length, length);
  let start = 0;
  let end = 0;
  if (base.doc) {
    const a = leavesOf(base.doc);
    const b = leavesOf(doc);
    start = Math.min(limit, sharedLeaves(a, b, false));
    end = sharedLeaves(a, b, true);
  }
  start = await sameUntil(base, doc, start, limit, pause);
  end = await sameFromEnd(base, doc, Math.min(end, limit - start), limit - start, pause);

  const stored = base.pieces;
  // Past either end there is no piece to take: its length is Infinity.
  const lengthAt = (i: number) => stored[i]?.length ?? Infinity;
  let head = 0;
  let from = 0;
  while (from + lengthAt(head) <= start) from += lengthAt(head++);
  let tail = stored.length;
  let kept = 0;
  while (tail > head && kept + lengthAt(tail - 1) <= end) kept += lengthAt(--tail);
  let to = length - kept;
  while (to > from && to - from < size / 2) {
    const before = lengthAt(head - 1);
    const after = lengthAt(tail);
    const smaller = Math.min(before, after);
    if (smaller === Infinity || to - from + smaller > size) break;
    if (before <= after) {
      head--;
      from -= before;
    } else {
      tail++;
      to += after;
    }
  }
  const added = cut(from, to, size, newId);
  return {
    pieces: [...stored.slice(0, head), ...added.map((p) => ({ id: p.id, length: p.to - p.from })), ...stored.slice(tail)],
    added,
    written: to - from,
  };
}
