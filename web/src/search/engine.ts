// The editor's search engine: one JavaScript RegExp per query run over the
// document's flat text. It follows the stock search's matching rules (plain
// text escaped, case folding by `i`, whole word by the state's word
// characters, empty matches never right after the previous match) without
// its cursors, which are far slower over large documents.

import { CharCategory, findClusterBreak, type EditorState, type Text } from "@codemirror/state";
import { escapeRegex } from "./escape";

/** The query fields the engine reads (the library's `SearchQuery` has them all). */
export interface EngineQuery {
  readonly search: string;
  readonly caseSensitive: boolean;
  readonly regexp: boolean;
  readonly wholeWord: boolean;
  readonly literal: boolean;
}

export interface Found {
  from: number;
  to: number;
  /** The RegExp result (groups included) of a regular expression; the plain text's result otherwise. */
  match: RegExpExecArray;
}

/** A filter of candidate matches (scopes, column ranges); false skips it. */
export type MatchFilter = (from: number, to: number) => boolean;

/** Where the engine may look: whole ranges of the document, in order. */
export interface SearchRange {
  from: number;
  to: number;
}

const flatTexts = new WeakMap<Text, string>();

/** The document as one string, made once per document version. */
export function flatText(doc: Text): string {
  let flat = flatTexts.get(doc);
  if (flat === undefined) {
    flat = doc.toString();
    flatTexts.set(doc, flat);
  }
  return flat;
}

/** The plain-text form of a query typed in the panel: \n, \r, \t and \\ stand for their characters. */
export function unquote(text: string, literal: boolean): string {
  return literal ? text : text.replace(/\\([nrt\\])/g, (_, c: string) => (c === "n" ? "\n" : c === "r" ? "\r" : c === "t" ? "\t" : "\\"));
}

export interface Compiled {
  readonly re: RegExp;
  readonly plain: boolean;
  /** The plain text's length (the reach of a backward window's overlap). */
  readonly plainLength: number;
}

/** The query as one RegExp (flags "gmu", "i" without Match case), or undefined when it is not valid. */
export function compile(query: EngineQuery): Compiled | undefined {
  if (!query.search) return undefined;
  const flags = `gmu${query.caseSensitive ? "" : "i"}`;
  if (query.regexp) {
    try {
      return { re: new RegExp(query.search, flags), plain: false, plainLength: 0 };
    } catch {
      return undefined;
    }
  }
  const text = unquote(query.search, query.literal);
  if (!text) return undefined;
  return { re: new RegExp(escapeRegex(text), flags), plain: true, plainLength: text.length };
}

function charBefore(text: string, index: number): string {
  return text.slice(findClusterBreak(text, index, false), index);
}

function charAfter(text: string, index: number): string {
  return text.slice(index, findClusterBreak(text, index));
}

/** The whole-word rule: each end of a match lies between a word and a non-word character (or a text end). */
export function wordTest(state: EditorState): (text: string, from: number, to: number) => boolean {
  const categorize = state.charCategorizer(state.selection.main.head);
  const word = (s: string) => categorize(s) === CharCategory.Word;
  return (text, from, to) =>
    from === to ||
    ((!word(charBefore(text, from)) || !word(charAfter(text, from))) && (!word(charAfter(text, to)) || !word(charBefore(text, to))));
}

/** A query prepared for one state: the engine's searches over it. */
export class Searcher {
  readonly text: string;
  private readonly re: RegExp;
  readonly plain: boolean;
  private readonly plainLength: number;
  private readonly word: ((text: string, from: number, to: number) => boolean) | undefined;

  private constructor(
    readonly state: EditorState,
    compiled: Compiled,
    wholeWord: boolean,
    private readonly filter: MatchFilter | undefined,
  ) {
    this.text = flatText(state.doc);
    this.re = compiled.re;
    this.plain = compiled.plain;
    this.plainLength = compiled.plainLength;
    this.word = wholeWord ? wordTest(state) : undefined;
  }

  static create(state: EditorState, query: EngineQuery, filter?: MatchFilter): Searcher | undefined {
    const compiled = compile(query);
    return compiled ? new Searcher(state, compiled, query.wholeWord, filter) : undefined;
  }

  private accepts(from: number, to: number): boolean {
    if (this.word && !this.word(this.text, from, to)) return false;
    return !this.filter || this.filter(from, to);
  }

  /**
   * Calls `visit` with each match in [from, to] in order (it may stop the walk
   * by answering false). Plain matches may overlap with `overlapping`; an
   * empty match right after the previous match is never reported.
   */
  scan(from: number, to: number, visit: (found: Found) => boolean | void, overlapping = false): void {
    const { re } = this;
    // The text past `to` is out of sight, as if the document ended there.
    const text = to < this.text.length ? this.text.slice(0, to) : this.text;
    let position = from;
    let previousEnd = -1;
    while (position <= text.length) {
      re.lastIndex = position;
      const m = re.exec(text);
      if (!m) return;
      const start = m.index;
      const end = start + m[0].length;
      if (start < position) {
        // Inside a surrogate pair the Unicode flag backs up to the pair's start.
        position = nextPosition(text, start);
        continue;
      }
      const empty = start === end;
      const next = empty ? nextPosition(text, end) : overlapping && this.plain ? nextPosition(text, start) : end;
      if ((!empty || start > previousEnd) && this.accepts(start, end)) {
        previousEnd = end;
        if (visit({ from: start, to: end, match: m }) === false) return;
        position = next;
      } else {
        // A rejected plain match lets a match start inside it; a regular expression goes on after it.
        position = this.plain && !empty ? nextPosition(text, start) : next;
      }
    }
  }

  /** The first match that begins at or after `from` (ending within the document), skipping an empty one at `skipEmptyAt`. */
  next(from: number, skipEmptyAt?: number, to = this.text.length): Found | null {
    let found: Found | null = null;
    this.scan(from, to, (m) => {
      if (m.from === m.to && m.from === skipEmptyAt) return true;
      found = m;
      return false;
    }, true);
    return found;
  }

  /**
   * The last match that ends at or before `before` and starts at or after
   * `limit`, searched in growing windows back from `before`.
   */
  previous(before: number, limit = 0, skipEmptyAt?: number): Found | null {
    for (let size = 10_000; ; size *= 2) {
      const start = Math.max(limit, before - size - this.plainLength);
      let last: Found | null = null;
      this.scan(start, before, (m) => {
        if (!(m.from === m.to && m.from === skipEmptyAt)) last = m;
      }, this.plain);
      const found = last as Found | null;
      // A regular-expression match close to the window's start may begin earlier in a larger one.
      if (found && (start === limit || this.plain || found.from > start + 10)) return found;
      if (start === limit) return null;
    }
  }

  /** Every match in [from, to], stopping after `limit` (then the result is null). */
  all(from = 0, to = this.text.length, limit = Infinity): Found[] | null {
    const out: Found[] = [];
    let over = false;
    this.scan(from, to, (m) => {
      if (out.length >= limit) {
        over = true;
        return false;
      }
      out.push(m);
    });
    return over ? null : out;
  }

  /** Counts the matches in [from, to]. */
  count(from = 0, to = this.text.length): number {
    let n = 0;
    this.scan(from, to, () => void n++);
    return n;
  }
}

function nextPosition(text: string, at: number): number {
  const code = text.charCodeAt(at);
  return code >= 0xd800 && code <= 0xdbff && at + 1 < text.length ? at + 2 : at + 1;
}
