// The one diff wrapper: the merge package's chunks between two texts, built
// once and then kept up to date from each edit's changes.

import { Change, Chunk, diff, presentableDiff, type DiffConfig } from "@codemirror/merge";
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

/** Where an old-document position stands in base and old document: a chunk's start or end when inside one. */
function findPosB(chunks: readonly Chunk[], pos: number, start: boolean): [number, number] {
  let low = 0;
  let high = chunks.length;
  for (;;) {
    if (low === high) {
      const ref = low > 0 ? chunks[low - 1]! : null;
      const refA = ref ? ref.toA : 0;
      const refB = ref ? ref.toB : 0;
      return [refA + pos - refB, pos];
    }
    const mid = (low + high) >> 1;
    const chunk = chunks[mid]!;
    if (chunk.fromB > pos) high = mid;
    else if (chunk.toB <= pos) low = mid + 1;
    else return start ? [chunk.fromA, chunk.fromB] : [chunk.toA, chunk.toB];
  }
}

function fromLine(fromA: number, fromB: number, a: Text, b: Text): [number, number] {
  const lineA = a.lineAt(fromA);
  const lineB = b.lineAt(fromB);
  return lineA.to === fromA && lineB.to === fromB && fromA < a.length && fromB < b.length ? [fromA + 1, fromB + 1] : [lineA.from, lineB.from];
}

function toLine(toA: number, toB: number, a: Text, b: Text): [number, number] {
  const lineA = a.lineAt(toA);
  const lineB = b.lineAt(toB);
  return lineA.from === toA && lineB.from === toB ? [toA, toB] : [lineA.to + 1, lineB.to + 1];
}

/** Changes of a stretch (relative to `offA`/`offB`) grouped into chunks of whole lines, touching lines together. */
function lineChunks(changes: readonly Change[], a: Text, b: Text, offA: number, offB: number): Chunk[] {
  const chunks: Chunk[] = [];
  for (let i = 0; i < changes.length; i++) {
    const first = changes[i]!;
    const [fromA, fromB] = fromLine(first.fromA + offA, first.fromB + offB, a, b);
    let [toA, toB] = toLine(first.toA + offA, first.toB + offB, a, b);
    const inner = [first];
    while (i < changes.length - 1) {
      const next = changes[i + 1]!;
      const [nextA, nextB] = fromLine(next.fromA + offA, next.fromB + offB, a, b);
      if (nextA > toA + 1 && nextB > toB + 1) break;
      inner.push(next);
      [toA, toB] = toLine(next.toA + offA, next.toB + offB, a, b);
      i++;
    }
    const shifted = inner.map((c) => new Change(c.fromA + offA - fromA, c.toA + offA - fromA, c.fromB + offB - fromB, c.toB + offB - fromB));
    chunks.push(new Chunk(shifted, fromA, Math.max(fromA, toA), fromB, Math.max(fromB, toB), true));
  }
  return chunks;
}

const shiftChunk = (chunk: Chunk, by: number): Chunk =>
  by === 0 ? chunk : new Chunk(chunk.changes, chunk.fromA, chunk.toA, chunk.fromB + by, chunk.toB + by, chunk.precise);

interface Region {
  fromA: number;
  toA: number;
  /** In the old document. */
  fromB: number;
  toB: number;
  /** The length the edits inside add. */
  grows: number;
  /** The new document's line of the region's end. */
  lastLine: number;
}

/**
 * The chunks after an edit of many ranges, in one pass: only the changed
 * stretches (with the chunks they touch) are diffed again, each on its own,
 * so the work follows the edit and scattered edits stay separate chunks.
 */
export function updateChunksLocally(chunks: readonly Chunk[], base: Text, doc: Text, changes: ChangeDesc, limits: DiffLimits): readonly Chunk[] {
  const regions: Region[] = [];
  changes.iterChangedRanges((fromOld, toOld, fromNew, toNew) => {
    const [fromA, fromB] = findPosB(chunks, fromOld, true);
    const [toA, toB] = findPosB(chunks, toOld, false);
    const grows = toNew - fromNew - (toOld - fromOld);
    const firstLine = doc.lineAt(fromNew).number;
    const lastLine = doc.lineAt(toNew).number;
    const last = regions[regions.length - 1];
    // Stretches on the same or neighbouring lines become one, as their chunks would.
    if (last && (last.toB >= fromB || last.lastLine + 1 >= firstLine)) {
      last.toA = Math.max(last.toA, toA);
      last.toB = Math.max(last.toB, toB);
      last.grows += grows;
      last.lastLine = lastLine;
    } else {
      regions.push({ fromA, toA, fromB, toB, grows, lastLine });
    }
  });
  const result: Chunk[] = [];
  let shift = 0;
  let next = 0;
  for (const region of regions) {
    while (next < chunks.length && chunks[next]!.toA <= region.fromA && chunks[next]!.toB <= region.fromB) result.push(shiftChunk(chunks[next++]!, shift));
    const fromA = Math.min(region.fromA, base.length);
    const toA = Math.min(region.toA, base.length);
    const fromB = Math.min(region.fromB + shift, doc.length);
    const toB = Math.min(region.toB + shift + region.grows, doc.length);
    const found = presentableDiff(base.sliceString(fromA, toA), doc.sliceString(fromB, toB), config(limits));
    result.push(...lineChunks(found, base, doc, fromA, fromB));
    shift += region.grows;
    while (next < chunks.length && (chunks[next]!.fromA < region.toA || chunks[next]!.fromB < region.toB)) next++;
  }
  while (next < chunks.length) result.push(shiftChunk(chunks[next++]!, shift));
  return joinTouching(result);
}

/** Chunks on neighbouring lines as one, as a diff of the whole texts groups them. */
function joinTouching(chunks: readonly Chunk[]): Chunk[] {
  const out: Chunk[] = [];
  for (const chunk of chunks) {
    const last = out[out.length - 1];
    if (!last || (chunk.fromA > last.toA + 1 && chunk.fromB > last.toB + 1)) {
      out.push(chunk);
      continue;
    }
    const moved = chunk.changes.map(
      (c) => new Change(c.fromA + chunk.fromA - last.fromA, c.toA + chunk.fromA - last.fromA, c.fromB + chunk.fromB - last.fromB, c.toB + chunk.fromB - last.fromB),
    );
    out[out.length - 1] = new Chunk([...last.changes, ...moved], last.fromA, Math.max(last.toA, chunk.toA), last.fromB, Math.max(last.toB, chunk.toB), last.precise && chunk.precise);
  }
  return out;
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
