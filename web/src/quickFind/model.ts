// Quick Find's pure parts: its history, the suggestion list, the status
// sentence, the query a close commits and the sliced match count.

import type { Text } from "@codemirror/state";
import { type Searcher, type EngineQuery } from "../search/engine";
import { grouped } from "../text/numbers";

export const historyLimit = 50;
export const historyEntryLimit = 2048;
export const suggestionLimit = 8;

export const historyEntry = (item: unknown) =>
  typeof item === "string" && item.length > 0 && item.length <= historyEntryLimit ? item : undefined;

/** The history with `text` first (once); an empty or overlong text changes nothing. */
export function withHistoryEntry(list: readonly string[], text: string): string[] {
  if (!historyEntry(text)) return [...list];
  return [text, ...list.filter((t) => t !== text)].slice(0, historyLimit);
}

/** Up to 8 past searches: the first ones for no text, else those that begin with it, then those that contain it. */
export function suggestions(history: readonly string[], text: string): string[] {
  if (!text) return history.slice(0, suggestionLimit);
  const typed = text.toLowerCase();
  const starts: string[] = [];
  const contains: string[] = [];
  for (const entry of history) {
    const lower = entry.toLowerCase();
    if (lower === typed) continue;
    if (lower.startsWith(typed)) starts.push(entry);
    else if (lower.includes(typed, 1)) contains.push(entry);
  }
  return [...starts, ...contains].slice(0, suggestionLimit);
}

export const countText = (n: number) => (n === 0 ? "No matches" : n === 1 ? "1 match" : `${grouped(n)} matches`);

export interface QuickFlags {
  regexp: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
}

export type StatusEnd = "wrapped" | "end" | "start" | undefined;

/** The status sentence of a search with matches or without. */
export function statusText(text: string, flags: QuickFlags, count: number, end: StatusEnd): string {
  const shown = text.length > 60 ? `${text.slice(0, 57)}…` : text;
  const names = [flags.regexp && "regex", flags.caseSensitive && "match case", flags.wholeWord && "whole word"].filter(Boolean);
  const options = names.length ? ` (${names.join(", ")})` : "";
  const tail = end === "wrapped" && count > 1 ? " · Search wrapped" : end === "end" ? " · End of document" : end === "start" ? " · Start of document" : "";
  return `Find ${JSON.stringify(shown)}${options} · ${count === 1 ? "1 match" : `${grouped(count)} matches`}${tail}`;
}

export interface CommitQuery {
  search: string;
  regexp: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
  literal: boolean;
  /** The Find panel's Special characters option is switched on first. */
  special: boolean;
}

/**
 * The Find query a close leaves behind: the search Quick Find last ran with
 * its flags, so F3 goes on with it. A regular expression of another dialect
 * would be translated again by Find, so it goes over as plain text then.
 */
export function committedQuery(raw: string, resolved: string, hasMarkers: boolean, flags: QuickFlags, nativeDialect: boolean): CommitQuery {
  if (flags.regexp && nativeDialect) {
    return { search: resolved, regexp: true, caseSensitive: flags.caseSensitive, wholeWord: flags.wholeWord, literal: true, special: false };
  }
  if (flags.regexp) return plainCommit(raw, hasMarkers);
  return { search: raw, regexp: false, caseSensitive: flags.caseSensitive, wholeWord: flags.wholeWord, literal: true, special: hasMarkers };
}

/** Open Find's query: the text as a literal plain query with every option off. */
export const plainCommit = (raw: string, hasMarkers: boolean): CommitQuery => ({
  search: raw,
  regexp: false,
  caseSensitive: false,
  wholeWord: false,
  literal: true,
  special: hasMarkers,
});

/**
 * Counts matches in slices of at most `budget` ms; the cache holds one answer
 * per document and term. A count may wait first, so a newer one (the next
 * key) voids it before it has cost anything.
 */
export class SlicedCounter {
  private cache: { doc: Text; term: string; count: number } | undefined;
  private request = 0;

  constructor(
    private readonly budget = 4,
    private readonly yieldTo: (next: () => void, ms: number) => void = (next, ms) => void setTimeout(next, ms),
  ) {}

  cached(doc: Text, term: string): number | undefined {
    const c = this.cache;
    return c && c.doc === doc && c.term === term ? c.count : undefined;
  }

  /** Stops the count in progress; its answer never arrives. */
  cancel(): void {
    this.request++;
  }

  /**
   * Starts counting, after `wait` ms unless the answer is cached; `done` gets
   * the count unless a newer count or a cancel came first.
   */
  count(searcher: Searcher, term: string, done: (n: number) => void, wait = 0): void {
    const doc = searcher.state.doc;
    const known = this.cached(doc, term);
    const request = ++this.request;
    if (known !== undefined) {
      done(known);
      return;
    }
    let n = 0;
    let position = 0;
    const length = searcher.text.length;
    const slice = () => {
      if (request !== this.request) return;
      const stopAt = performance.now() + this.budget;
      let paused = false;
      let visits = 0;
      searcher.scan(position, length, (m) => {
        n++;
        position = m.to > m.from ? m.to : m.to + 1;
        if (++visits % 64 === 0 && performance.now() > stopAt) {
          paused = true;
          return false;
        }
        return true;
      });
      if (paused && position <= length) {
        this.yieldTo(slice, 0);
        return;
      }
      this.cache = { doc, term, count: n };
      done(n);
    };
    if (wait > 0) this.yieldTo(slice, wait);
    else slice();
  }
}

export type { EngineQuery };

export interface StepResult {
  found: { from: number; to: number } | null;
  wrapped: boolean;
}

/**
 * One Quick Find step over a document: incremental searches start at the
 * origin (typing refines the match found from where the bar opened), the
 * others at the selection; `wrap` goes round the document once.
 */
export function quickStep(
  searcher: Searcher,
  direction: 1 | -1,
  incremental: boolean,
  origin: number,
  selection: { from: number; to: number },
  wrap: boolean,
): StepResult {
  const length = searcher.text.length;
  if (direction > 0) {
    const start = incremental ? origin : selection.to;
    const skip = !incremental && selection.from === selection.to ? selection.to : undefined;
    let found = searcher.next(start, skip);
    if (found && !incremental && found.from === selection.from && found.to === selection.to) found = searcher.next(selection.to, selection.to);
    if (found) return { found, wrapped: false };
    if (!wrap) return { found: null, wrapped: false };
    const again = searcher.next(0);
    return { found: again, wrapped: !!again };
  }
  const start = incremental ? origin : selection.from;
  const found = searcher.previous(start, 0, !incremental && selection.from === selection.to ? start : undefined);
  if (found) return { found, wrapped: false };
  if (!wrap) return { found: null, wrapped: false };
  const again = searcher.previous(length);
  return { found: again, wrapped: !!again };
}
