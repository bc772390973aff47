// From the typed query to what runs: the effective query (dialects and
// special markers resolved), the scoped search (column range, search
// selection), the search selection kept in each state and the memory of the
// user's last selection that the selected-text marker stands for.

import { SearchQuery } from "@codemirror/search";
import { Annotation, countColumn, StateEffect, StateField, type EditorState, type Extension, type Text } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import {
  editorTemplatePieces,
  editorText,
  needsClipboard,
  onlyText,
  pageBreakCharacter,
  patternGroups,
  resolveTokens,
  tokenize,
  translatePattern,
  translateReplacement,
  type ReplacementPiece,
} from "./dialects";
import { Searcher, unquote, type EngineQuery, type Found, type SearchRange } from "./engine";
import { searchFlag, searchSettings, type ColumnRange } from "./options";

/** Marks a selection change made by a search or a replacement (the selection memory ignores it). */
export const searchMove = Annotation.define<boolean>();

/** A Quick Find move: the query it ran, its direction and whether typing ran it. */
export const quickFindMove = Annotation.define<{ query: EngineQuery; direction: 1 | -1; incremental: boolean }>();

// Search selection

export const setSearchSelection = StateEffect.define<readonly SearchRange[] | null>();

/** The ranges captured when the "Selected text" scope was chosen, mapped through edits. */
export const searchSelection = StateField.define<readonly SearchRange[] | null>({
  create: () => null,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setSearchSelection)) return effect.value;
    if (!value || !tr.docChanged) return value;
    const mapped = value.map((r) => ({ from: tr.changes.mapPos(r.from, 1), to: tr.changes.mapPos(r.to, -1) })).filter((r) => r.to > r.from);
    return mapped.length > 0 ? mapped : null;
  },
});

// Selection memory

interface SelectionMemory {
  doc: Text;
  from: number;
  to: number;
}

let memory: SelectionMemory | undefined;
let paused: () => boolean = () => false;

/** Selection changes while `test` answers true (the searches' own moves) are not remembered. */
export function selectionMemoryPaused(test: () => boolean): void {
  paused = test;
}

export const rememberedSelection = (): string | undefined => (memory ? memory.doc.sliceString(memory.from, memory.to) : undefined);

const selectionMemory = EditorView.updateListener.of((update) => {
  if (!update.selectionSet || paused() || update.transactions.some((tr) => tr.annotation(searchMove))) return;
  const main = update.state.selection.main;
  memory = main.empty ? undefined : { doc: update.state.doc, from: main.from, to: main.to };
});

export const queryExtensions: Extension = [searchSelection, selectionMemory];

// Column ranges

export const columnsHint =
  "Columns start at 1. Enter 4-12, a single column, or 4- to search through the end of each line. Clear to search all columns.";
export const badColumnsText = "Enter a column, a range such as 4-12, or 4- to search through the end of the line.";

/** A column text: undefined for an empty one (all columns); a bad one throws. */
export function parseColumns(text: string): ColumnRange | undefined {
  const trimmed = text.trim();
  if (!trimmed) return undefined;
  const m = /^(\d+)(?:\s*-\s*(\d*))?$/.exec(trimmed);
  if (!m) throw badColumnsText;
  const start = Number(m[1]);
  const dash = m[2] !== undefined;
  const end = dash && m[2] !== "" ? Number(m[2]) : dash ? undefined : start;
  if (start < 1 || (end !== undefined && end < start)) throw badColumnsText;
  return end === undefined ? { start } : { start, end };
}

export const columnText = (c: ColumnRange) => (c.end === undefined ? `${c.start}-` : c.end === c.start ? `${c.start}` : `${c.start}-${c.end}`);

/** The column range of a selection whose ranges each lie within one line, else undefined. */
export function columnsFromSelection(state: EditorState): ColumnRange | undefined {
  const ranges = state.selection.ranges.filter((r) => !r.empty);
  if (ranges.length === 0) return undefined;
  let start = Infinity;
  let end = 0;
  for (const r of ranges) {
    const line = state.doc.lineAt(r.from);
    if (r.to > line.to) return undefined;
    start = Math.min(start, countColumn(line.text.slice(0, r.from - line.from), state.tabSize) + 1);
    end = Math.max(end, countColumn(line.text.slice(0, r.to - line.from), state.tabSize));
  }
  return { start, end: Math.max(start, end) };
}

/** The offset within `text` where visual column `column` (counted from 0) begins, or undefined past the end. */
function offsetOfColumn(text: string, column: number, tabSize: number): number | undefined {
  let visual = 0;
  for (let i = 0; i < text.length; ) {
    if (visual >= column) return i;
    const code = text.charCodeAt(i);
    visual = code === 9 ? visual + tabSize - (visual % tabSize) : visual + 1;
    i += code >= 0xd800 && code <= 0xdbff ? 2 : 1;
  }
  return visual >= column ? text.length : undefined;
}

/** The offset of the character that holds visual column `column` (counted from 0), or undefined past the end. */
function holderOfColumn(text: string, column: number, tabSize: number): number | undefined {
  let visual = 0;
  for (let i = 0; i < text.length; ) {
    const code = text.charCodeAt(i);
    visual = code === 9 ? visual + tabSize - (visual % tabSize) : visual + 1;
    if (visual > column) return i;
    i += code >= 0xd800 && code <= 0xdbff ? 2 : 1;
  }
  return undefined;
}

/** The match test of a column range. */
export function columnFilter(state: EditorState, columns: ColumnRange): (from: number, to: number) => boolean {
  const tabSize = state.tabSize;
  return (from, to) => {
    const line = state.doc.lineAt(from);
    const start = offsetOfColumn(line.text, columns.start - 1, tabSize);
    if (start === undefined || from - line.from < start) return false;
    if (columns.end === undefined) return to <= line.to;
    const holder = holderOfColumn(line.text, columns.end - 1, tabSize);
    if (holder === undefined) return to <= line.to;
    const code = line.text.charCodeAt(holder);
    const spanEnd = line.from + holder + (code >= 0xd800 && code <= 0xdbff ? 2 : 1);
    return from === to ? from < spanEnd : to <= spanEnd;
  };
}

// The effective query

export interface EffectiveQuery {
  query: SearchQuery;
  /** The replacement of a regular expression, in pieces; undefined for plain text. */
  pieces: ReplacementPiece[] | undefined;
  /** The replacement text of a plain query. */
  replacement: string;
}

export const invalidSearchText = "Enter a valid search first.";

/** Whether building the query reads the clipboard. */
export function queryNeedsClipboard(query: SearchQuery, replacing: boolean): boolean {
  const s = searchSettings();
  if (query.regexp || !searchFlag("special") || !query.valid) return false;
  const hasMarker = (text: string) => {
    try {
      return needsClipboard(tokenize(text, s.marker));
    } catch {
      return false;
    }
  };
  return hasMarker(query.search) || (replacing && hasMarker(query.replace));
}

/** The query as typed, in the native dialect, with its replacement in pieces. */
export function withPieces(query: SearchQuery): EffectiveQuery {
  const replace = unquote(query.replace, query.literal);
  if (!query.regexp) return { query, pieces: undefined, replacement: replace };
  const { count, names } = patternGroups(query.search);
  return { query, pieces: editorTemplatePieces(replace, count, names), replacement: replace };
}

/**
 * The query with its dialect and special markers resolved. `clipboard` is
 * the clipboard's text read beforehand (see `queryNeedsClipboard`). A
 * translation error throws its sentence.
 */
export function effectiveQuery(query: SearchQuery, replacing: boolean, clipboard?: string, pageBreak = pageBreakCharacter()): EffectiveQuery {
  const s = searchSettings();
  if (query.regexp) {
    if (s.dialect === "native" || !query.search) return withPieces(query);
    const search = translatePattern(query.search, s.dialect, "editor", pageBreak);
    const translated = replacing ? translateReplacement(query.replace, s.dialect, "editor", pageBreak) : { text: "", pieces: [] };
    const made = new SearchQuery({ ...queryFields(query), search, replace: translated.text, literal: true });
    return { query: made, pieces: translated.pieces, replacement: translated.text };
  }
  if (!searchFlag("special") || !query.valid) return withPieces(query);
  const searchTokens = tokenize(query.search, s.marker);
  const replaceTokens = replacing ? tokenize(query.replace, s.marker) : [];
  if (onlyText(searchTokens) && onlyText(replaceTokens)) return withPieces(query);
  const selected = rememberedSelection();
  const search = editorText(resolveTokens(searchTokens, s.marker, selected, clipboard));
  const replace = replacing ? editorText(resolveTokens(replaceTokens, s.marker, selected, clipboard)) : query.replace;
  const made = new SearchQuery({ ...queryFields(query), search, replace, literal: true });
  return { query: made, pieces: undefined, replacement: replace };
}

/** A query's plain fields, as stored and copied. */
export function queryFields(query: SearchQuery) {
  return {
    search: query.search,
    replace: query.replace,
    caseSensitive: query.caseSensitive,
    regexp: query.regexp,
    wholeWord: query.wholeWord,
    literal: query.literal,
  };
}

/** True when the simple path of the stock search gives the same result (no scope, columns, markers or dialect). */
export function stockQueryApplies(query: SearchQuery): boolean {
  const s = searchSettings();
  const special = !query.regexp && searchFlag("special") && query.valid && !onlyText(safeTokens(query.search));
  return s.scope === "document" && !s.columns && !special && (!query.regexp || s.dialect === "native");
}

function safeTokens(text: string) {
  try {
    return tokenize(text, searchSettings().marker);
  } catch {
    return [];
  }
}

// The scoped search

/** The effective query over one state, within the column range and the given ranges. */
export class ScopedSearch {
  private constructor(
    readonly state: EditorState,
    readonly effective: EffectiveQuery,
    private readonly searcher: Searcher,
    private readonly ranges: readonly SearchRange[] | undefined,
  ) {}

  static create(
    state: EditorState,
    effective: EffectiveQuery,
    columns: ColumnRange | undefined,
    ranges?: readonly SearchRange[],
  ): ScopedSearch | undefined {
    const searcher = Searcher.create(state, effective.query, columns ? columnFilter(state, columns) : undefined);
    if (!searcher) return undefined;
    const sorted = ranges && [...ranges].sort((a, b) => a.from - b.from);
    return new ScopedSearch(state, effective, searcher, sorted);
  }

  private windows(): readonly SearchRange[] {
    return this.ranges ?? [{ from: 0, to: this.state.doc.length }];
  }

  next(from: number, skipEmptyAt?: number): Found | null {
    for (const r of this.windows()) {
      if (r.to < from) continue;
      const found = this.searcher.next(Math.max(from, r.from), skipEmptyAt, r.to);
      if (found) return found;
    }
    return null;
  }

  previous(before: number, skipEmptyAt?: number): Found | null {
    for (const r of [...this.windows()].reverse()) {
      if (r.from > before) continue;
      const found = this.searcher.previous(Math.min(before, r.to), r.from, skipEmptyAt);
      if (found) return found;
    }
    return null;
  }

  /** Every match, or null past `limit`. */
  all(limit = Infinity, from = 0): Found[] | null {
    const out: Found[] = [];
    for (const r of this.windows()) {
      if (r.to < from) continue;
      const found = this.searcher.all(Math.max(from, r.from), r.to, limit - out.length);
      if (!found) return null;
      out.push(...found);
    }
    return out;
  }

  count(): number {
    let n = 0;
    for (const r of this.windows()) n += this.searcher.count(r.from, r.to);
    return n;
  }

  /** Matches within [from, to] for painting. */
  visit(from: number, to: number, each: (found: Found) => void): void {
    for (const r of this.windows()) {
      if (r.to < from || r.from > to) continue;
      this.searcher.scan(Math.max(from, r.from), Math.min(to, r.to), (m) => void each(m));
    }
  }
}
