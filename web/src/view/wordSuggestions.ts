// Words of the document offered while typing: nearest first, from a window
// of text before the typed word.

import type { CompletionResult } from "@codemirror/autocomplete";

export const suggestionWindow = 50_000;
export const suggestionLimit = 200;

const wordPattern = /[\p{L}\p{N}_][\p{L}\p{M}\p{N}_]*/gu;

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/** Where the window of text before `at` starts, never inside a character. */
export function windowStart(text: string, at: number, size = suggestionWindow): number {
  let start = Math.max(0, at - size);
  if (start > 0 && isLowSurrogate(text.charCodeAt(start))) start++;
  return start;
}

const wordChar = /[\p{L}\p{M}\p{N}_]/u;

/**
 * The words before the typed word that begin with `prefix` (case ignored),
 * nearest first, each once, never the prefix itself, at most `limit`.
 * `before` is the text of the window; a word cut at its start is skipped
 * when `cutAtStart` says the window does not start at the document start.
 */
export function suggestWords(before: string, prefix: string, cutAtStart: boolean, limit = suggestionLimit): string[] {
  const words: Array<{ word: string; at: number }> = [];
  for (const match of before.matchAll(wordPattern)) words.push({ word: match[0], at: match.index });
  const lowerPrefix = prefix.toLowerCase();
  const seen = new Set<string>();
  const out: string[] = [];
  for (let i = words.length - 1; i >= 0 && out.length < limit; i--) {
    const { word, at } = words[i]!;
    if (at === 0 && cutAtStart) continue;
    if (word === prefix || seen.has(word)) continue;
    if (!word.toLowerCase().startsWith(lowerPrefix)) continue;
    seen.add(word);
    out.push(word);
  }
  return out;
}

/** Whether the character before the window's start continues a word (the first word is cut). */
export function cutAt(text: string, start: number): boolean {
  if (start === 0) return false;
  const previous = text.codePointAt(start - 1 >= 1 && isLowSurrogate(text.charCodeAt(start - 1)) ? start - 2 : start - 1);
  return previous !== undefined && wordChar.test(String.fromCodePoint(previous)) && wordChar.test(text.slice(start, start + 2));
}

/**
 * The completion list of `words` typed over from `from`: shown in their own
 * order (the list's filter would sort them by match quality, then by name),
 * with the typed prefix marked; asked again at every key, since unfiltered
 * options cannot be narrowed by the list itself.
 */
export function wordResult(from: number, prefixLength: number, words: readonly string[]): CompletionResult {
  return {
    from,
    options: words.map((label) => ({ label, type: "text" })),
    filter: false,
    getMatch: () => (prefixLength > 0 ? [0, prefixLength] : []),
  };
}
