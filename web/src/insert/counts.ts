// Word, character and line counts of the document and of the selection.

import { grouped } from "../text/numbers";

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
