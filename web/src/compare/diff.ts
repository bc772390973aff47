// The one diff wrapper: the merge package's chunks between two texts, built
// once and then kept up to date from each edit's changes.

import { Chunk, type DiffConfig } from "@codemirror/merge";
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
