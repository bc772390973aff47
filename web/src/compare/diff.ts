// The one diff wrapper: the merge package's chunks between two texts, built
// once and then kept up to date from each edit's changes.

import { Change, Chunk, diff, type DiffConfig } from "@codemirror/merge";
import type { ChangeDesc, Text } from "@codemirror/state";

export interface DiffLimits {
  scanLimit: number;
  timeout: number;
}

const config = (limits: DiffLimits): DiffConfig => ({ scanLimit: limits.scanLimit, timeout: limits.timeout });

/** The chunks that turn `base` into `doc`. */
export function buildChunks(base: Text, doc: Text, limits: DiffLimits): readonly Chunk[] {
  return Chunk.build(base, doc, config(limits));
}

/** The chunks after `changes` turned the old document into `doc`. */
export function updateChunks(chunks: readonly Chunk[], base: Text, doc: Text, changes: ChangeDesc, limits: DiffLimits): readonly Chunk[] {
  return Chunk.updateB(chunks, base, doc, changes, config(limits));
}

/** CR LF and CR as LF, as the editor holds text. */
export const withLineFeeds = (text: string): string => text.replace(/\r\n?/g, "\n");

/** The edit that puts the base's text of `chunk` back over the document's. */
export function chunkReversal(chunk: Chunk, base: Text, doc: Text): { from: number; to: number; insert: string } {
  let insert = base.sliceString(chunk.fromA, Math.max(chunk.fromA, chunk.toA - 1));
  if (chunk.fromA !== chunk.toA && chunk.toB <= doc.length) insert += "\n";
  return { from: chunk.fromB, to: Math.min(doc.length, chunk.toB), insert };
}

/** Line starts of `text`, with its length last. */
function lineStarts(text: string): number[] {
  const starts = [0];
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) starts.push(at + 1);
  if (starts[starts.length - 1] !== text.length) starts.push(text.length);
  return starts;
}

/** Indexes of a longest increasing run of `values` (patience sorting). */
function longestIncreasing(values: readonly number[]): number[] {
  const tails: number[] = [];
  const previous = new Array<number>(values.length).fill(-1);
  for (let i = 0; i < values.length; i++) {
    let low = 0;
    let high = tails.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (values[tails[mid]!]! < values[i]!) low = mid + 1;
      else high = mid;
    }
    if (low > 0) previous[i] = tails[low - 1]!;
    tails[low] = i;
  }
  const out: number[] = [];
  for (let i = tails.length ? tails[tails.length - 1]! : -1; i >= 0; i = previous[i]!) out.push(i);
  return out.reverse();
}

/**
 * A diff for long texts: lines that occur once on each side anchor the two
 * texts to each other, and only the stretches between anchors are diffed by
 * character, so scattered edits in a long text stay separate differences.
 */
export function anchoredDiff(a: string, b: string): readonly Change[] {
  const startsA = lineStarts(a);
  const startsB = lineStarts(b);
  const linesA = startsA.slice(0, -1).map((s, i) => a.slice(s, startsA[i + 1]));
  const linesB = startsB.slice(0, -1).map((s, i) => b.slice(s, startsB[i + 1]));
  const counts = new Map<string, { a: number; b: number; at: number }>();
  linesA.forEach((line, i) => {
    const entry = counts.get(line) ?? { a: 0, b: 0, at: -1 };
    entry.a++;
    entry.at = i;
    counts.set(line, entry);
  });
  const pairs: Array<[number, number]> = [];
  const seenB = new Map<string, number>();
  for (const line of linesB) seenB.set(line, (seenB.get(line) ?? 0) + 1);
  linesB.forEach((line, j) => {
    const entry = counts.get(line);
    if (entry && entry.a === 1 && seenB.get(line) === 1) pairs.push([entry.at, j]);
  });
  pairs.sort((x, y) => x[0] - y[0]);
  const anchors = longestIncreasing(pairs.map((p) => p[1])).map((k) => pairs[k]!);
  const changes: Change[] = [];
  let lineA = 0;
  let lineB = 0;
  const gap = (toLineA: number, toLineB: number) => {
    const fromA = startsA[lineA]!;
    const fromB = startsB[lineB]!;
    const toA = startsA[toLineA]!;
    const toB = startsB[toLineB]!;
    if (fromA === toA && fromB === toB) return;
    if (fromA === toA || fromB === toB) {
      changes.push(new Change(fromA, toA, fromB, toB));
      return;
    }
    for (const c of diff(a.slice(fromA, toA), b.slice(fromB, toB), { scanLimit: 500 })) {
      changes.push(new Change(c.fromA + fromA, c.toA + fromA, c.fromB + fromB, c.toB + fromB));
    }
  };
  for (const [i, j] of [...anchors, [linesA.length, linesB.length] as [number, number]]) {
    gap(i, j);
    lineA = i + 1;
    lineB = j + 1;
  }
  return changes;
}

/** The dialog's diff settings. */
export const dialogDiffConfig: DiffConfig = { override: anchoredDiff };

/** Where a position of `a` stands in `b`, through the diff of the two; null when it lies inside a changed stretch. */
export function mapPositionThroughDiff(a: string, b: string, position: number, limits: DiffLimits): number | null {
  let delta = 0;
  for (const change of diff(a, b, config(limits))) {
    if (change.fromA > position) break;
    if (position < change.toA) return null;
    delta += change.toB - change.fromB - (change.toA - change.fromA);
  }
  return position + delta;
}
