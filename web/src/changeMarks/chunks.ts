// Diff chunks between a base text and a document, worked out only when a
// gutter or a command asks for them, then kept up to date edit by edit.

import { Change, Chunk } from "@codemirror/merge";
import type { ChangeSet, Text } from "@codemirror/state";
import { buildChunks, updateChunks, updateChunksLocally, type DiffLimits } from "../compare/diff";

/** Edits touching more characters than this are marked by whole differing lines, without a diff. */
export const coarseEditSize = 1 << 20;

/** An edit of more ranges than this updates the chunks in one pass over its changed stretches. */
export const manyRanges = 300;

/** Where line `k` (0-based) of a text starts; one past the end after its last line. */
const lineStart = (text: Text, k: number): number => (k < text.lines ? text.line(k + 1).from : text.length + 1);

/** One chunk over the lines between the texts' common first and last lines; none for equal texts. */
export function coarseChunks(base: Text, doc: Text): readonly Chunk[] {
  if (base.eq(doc)) return [];
  let head = 0;
  const a = base.iterLines();
  const b = doc.iterLines();
  for (;;) {
    const x = a.next();
    const y = b.next();
    if (x.done || y.done || x.value !== y.value) break;
    head++;
  }
  let tail = 0;
  while (tail < base.lines - head && tail < doc.lines - head && base.line(base.lines - tail).text === doc.line(doc.lines - tail).text) tail++;
  const fromA = lineStart(base, head);
  const toA = lineStart(base, base.lines - tail);
  const fromB = lineStart(doc, head);
  const toB = lineStart(doc, doc.lines - tail);
  const inner = new Change(0, Math.min(toA, base.length) - Math.min(fromA, base.length), 0, Math.min(toB, doc.length) - Math.min(fromB, doc.length));
  return [new Chunk([inner], fromA, toA, fromB, toB, false)];
}

function measure(changes: ChangeSet): { size: number; ranges: number } {
  let size = 0;
  let ranges = 0;
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    size += toA - fromA + toB - fromB;
    ranges++;
  });
  return { size, ranges };
}

export interface MarkedRange {
  from: number;
  to: number;
}

export interface ChunkRules extends DiffLimits {
  /** Edits over `coarseEditSize` characters are marked by whole differing lines. */
  coarseLargeEdits: boolean;
}

type Start = "empty" | "diff";

/** Edits waiting past this many are composed into one, when they have few ranges. */
const composeAfter = 200;
/** Ranges of waiting edits past which they are not composed (that costs more than a diff) but dropped. */
const composeRanges = 20_000;
/** Ranges of waiting edits past which they are dropped: the chunks are then diffed again when asked. */
const keepRanges = 400_000;

/**
 * The chunks between a base text and a document. A state made by an edit
 * only notes the edit; the chunks are worked out when a gutter or a command
 * asks, from the nearest state that has them, edit by edit, so an unseen
 * gutter costs nothing and a seen one one update per edit. Only states that
 * have their chunks keep their document; the ones between keep their edit.
 */
export class LazyChunks {
  private known: readonly Chunk[] | null = null;
  private marked: { ranges: MarkedRange[]; reach: number[] } | null = null;

  private constructor(
    readonly base: Text,
    private readonly rules: ChunkRules,
    private readonly start: Start,
    /** The document of a state whose chunks are known or built from it. */
    private doc: Text | null,
    private from: { parent: LazyChunks; changes: ChangeSet } | null,
    private readonly waiting: number,
    private readonly waitingRanges: number,
  ) {}

  /** Chunks from `base` to `doc`, diffed when first asked. */
  static between(base: Text, doc: Text, rules: ChunkRules): LazyChunks {
    return new LazyChunks(base, rules, "diff", doc, null, 0, 0);
  }

  /** No chunks: the document is the base. */
  static empty(base: Text, rules: ChunkRules): LazyChunks {
    return new LazyChunks(base, rules, "empty", base, null, 0, 0);
  }

  /** The states from `start` back to the nearest one with chunks (or the first), that one last. */
  private static back(start: LazyChunks): LazyChunks[] {
    const path = [start];
    for (let node = start; !node.known && node.from; node = node.from.parent) path.push(node.from.parent);
    return path;
  }

  /** The chunks from the base to `doc`, the document of the state this belongs to. */
  chunks(doc: Text): readonly Chunk[] {
    if (this.known) return this.known;
    const path = LazyChunks.back(this);
    const node = path.pop()!;
    let chunks = node.known ?? node.built();
    node.known = chunks;
    let at = node.doc!;
    for (let i = path.length - 1; i >= 0; i--) {
      const changes = path[i]!.from!.changes;
      at = i === 0 ? doc : changes.apply(at);
      const { size, ranges } = measure(changes);
      if (this.rules.coarseLargeEdits && size > coarseEditSize) chunks = coarseChunks(this.base, at);
      else if (ranges > manyRanges) chunks = updateChunksLocally(chunks, this.base, at, changes, this.rules);
      else chunks = updateChunks(chunks, this.base, at, changes, this.rules);
    }
    this.known = chunks;
    this.doc = doc;
    this.from = null;
    return chunks;
  }

  private built(): readonly Chunk[] {
    switch (this.start) {
      case "empty":
        return [];
      case "diff":
        return buildChunks(this.base, this.doc!, this.rules);
    }
  }

  /**
   * The chunks after an edit that made `doc`; nothing is worked out until
   * they are asked for. Then each edit of a few ranges updates them range by
   * range, one of many ranges in one pass over its changed stretches, and one
   * of over `coarseEditSize` characters marks whole differing lines without a
   * diff. Too much waiting work is dropped for a diff of the texts.
   */
  after(changes: ChangeSet, doc: Text): LazyChunks {
    const waiting = (this.known ? 0 : this.waiting) + 1;
    const waitingRanges = (this.known ? 0 : this.waitingRanges) + measure(changes).ranges;
    if (waitingRanges > keepRanges || (waiting > composeAfter && waitingRanges > composeRanges)) return LazyChunks.between(this.base, doc, this.rules);
    if (waiting <= composeAfter) return new LazyChunks(this.base, this.rules, this.start, null, { parent: this, changes }, waiting, waitingRanges);
    // Many small edits waiting: one composed edit from the nearest state with chunks (or the first) takes their place.
    const path = LazyChunks.back(this);
    const node = path.pop()!;
    let composed = changes;
    for (const step of path) composed = step.from!.changes.compose(composed);
    return new LazyChunks(this.base, this.rules, this.start, null, { parent: node, changes: composed }, 1, measure(composed).ranges);
  }

  /**
   * Whether `at` of `doc` lies in a chunk's marked range: its own range for
   * text it inserts or changes, the whole line at the deletion point for a deletion.
   */
  marks(at: number, doc: Text): boolean {
    if (!this.marked) this.marked = markedRanges(this.chunks(doc), doc);
    const { ranges, reach } = this.marked;
    for (let i = lastAtOrBefore(ranges, at, (r) => r.from); i >= 0 && reach[i]! >= at; i--) {
      const r = ranges[i]!;
      if (at < r.to || (r.from === r.to && at === r.from)) return true;
    }
    return false;
  }
}

/** The index of the last item whose key is at most `at` (keys ascending), or -1. */
export function lastAtOrBefore<T>(items: readonly T[], at: number, key: (item: T) => number): number {
  let low = 0;
  let high = items.length - 1;
  let found = -1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (key(items[mid]!) <= at) {
      found = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return found;
}

/** The marked ranges in order of their starts, with the furthest end reached up to each. */
function markedRanges(chunks: readonly Chunk[], doc: Text): { ranges: MarkedRange[]; reach: number[] } {
  const ranges = chunks.map((chunk) => {
    const from = Math.min(chunk.fromB, doc.length);
    if (chunk.fromB === chunk.toB) {
      const line = doc.lineAt(from);
      return { from: line.from, to: line.to };
    }
    return { from, to: Math.min(chunk.toB, doc.length) };
  });
  ranges.sort((a, b) => a.from - b.from);
  const reach: number[] = [];
  let furthest = -1;
  for (const r of ranges) reach.push((furthest = Math.max(furthest, r.to)));
  return { ranges, reach };
}
