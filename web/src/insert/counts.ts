// Word, character and line counts of the document and of the selection.

import type { EditorState } from "@codemirror/state";
import { grouped } from "../text/numbers";
import { linesTouched } from "../text/units";

export interface TextCounts {
  words: number;
  characters: number;
  nonWhitespace: number;
  lines: number;
}

const wordPattern = /[\p{L}\p{N}\p{M}]+(?:['\u2019][\p{L}\p{N}\p{M}]+)*/gu;
const whitespace = /\p{White_Space}/u;

export function countText(text: string, lines: number): TextCounts {
  let characters = 0;
  let nonWhitespace = 0;
  for (const c of text) {
    characters++;
    if (!whitespace.test(c)) nonWhitespace++;
  }
  return { words: [...text.matchAll(wordPattern)].length, characters, nonWhitespace, lines };
}

export function addCounts(a: TextCounts, b: TextCounts): TextCounts {
  return { words: a.words + b.words, characters: a.characters + b.characters, nonWhitespace: a.nonWhitespace + b.nonWhitespace, lines: a.lines + b.lines };
}

const block = (title: string, c: TextCounts) =>
  [title, `Words: ${grouped(c.words)}`, `Characters: ${grouped(c.characters)}`, `Characters excluding whitespace: ${grouped(c.nonWhitespace)}`, `Lines: ${grouped(c.lines)}`].join("\n");

export function countsMessage(documentCounts: TextCounts, selection?: TextCounts): string {
  const parts = [block("Document", documentCounts)];
  if (selection) parts.push(block("Selection", selection));
  return parts.join("\n\n");
}

/** The non-empty ranges' counts, their lines each counted once; undefined without a selection. */
export function selectionCounts(state: EditorState): TextCounts | undefined {
  const ranges = state.selection.ranges.filter((r) => !r.empty);
  if (ranges.length === 0) return undefined;
  const lines = new Set<number>();
  let counts: TextCounts = { words: 0, characters: 0, nonWhitespace: 0, lines: 0 };
  for (const range of ranges) {
    counts = addCounts(counts, countText(state.sliceDoc(range.from, range.to), 0));
    const touched = linesTouched(state, range);
    for (let n = touched.first; n <= touched.last; n++) lines.add(n);
  }
  return { ...counts, lines: lines.size };
}
