// The program the script engine runs before a user script: the `Editor`
// object model over copies of the open documents, the output window, and
// `runBrightquillScript`, which runs the script and returns the reply as
// JSON text. It is bundled on its own and evaluated inside the engine, so it
// uses nothing of the page.

import { encodedLength } from "../../documents/encodedLength";
import { escapeRegex } from "../../search/escape";
import { newDocumentLimit, tooManyNewDocumentsText, type ScriptDocumentResult, type ScriptInput, type ScriptReply, type ScriptSnapshot } from "../protocol";

const outputLimit = 1_048_576;
const makeFunction = Function;
const wordChar = /[\p{L}\p{N}_]/u;

interface SearchSettings {
  matchCase: boolean;
  matchWord: boolean;
  mode: number;
  regExp: boolean;
  searchDown: boolean;
  searchInColumn: boolean;
  fromCol: number;
  toCol: number;
  replaceAll: boolean;
  selectText: boolean;
  replaceInAllOpen: boolean;
  preserveCase: boolean;
}

interface Range {
  from: number;
  to: number;
}

interface Found extends Range {
  groups: (string | undefined)[];
}

interface DocumentState {
  snapshot: ScriptSnapshot;
  text: string;
  anchor: number;
  head: number;
  /** Where the last empty match of `term` was found. */
  empty: { term: string; at: number } | null;
  object: object;
}

const normalise = (text: string) => text.replace(/\r\n?/g, "\n");

function clampPosition(value: unknown, length: number): number {
  const n = Math.trunc(Number(value));
  if (!Number.isFinite(n)) return Number.isNaN(n) ? 0 : n < 0 ? 0 : length;
  return Math.min(Math.max(n, 0), length);
}

function lineStart(text: string, at: number): number {
  return text.lastIndexOf("\n", at - 1) + 1;
}

function lineEnd(text: string, at: number): number {
  const end = text.indexOf("\n", at);
  return end < 0 ? text.length : end;
}

const hasCase = (text: string) => text.toUpperCase() !== text.toLowerCase();

function keepCase(match: string, replacement: string): string {
  if (!hasCase(match)) return replacement;
  if (match === match.toUpperCase()) return replacement.toUpperCase();
  if (match === match.toLowerCase()) return replacement.toLowerCase();
  const first = String.fromCodePoint(match.codePointAt(0)!);
  const rest = match.slice(first.length);
  if (first === first.toUpperCase() && hasCase(first) && rest === rest.toLowerCase()) {
    const head = replacement.length === 0 ? "" : String.fromCodePoint(replacement.codePointAt(0)!);
    return head.toUpperCase() + replacement.slice(head.length).toLowerCase();
  }
  return replacement;
}

/** "$$", "$&" and "$n"/"$nn" of a regular-expression replacement; other tokens stay. */
function expandTemplate(template: string, found: Found, text: string): string {
  const groups = found.groups.length;
  return template.replace(/\$(\$|&|\d\d?)/g, (token, what: string) => {
    if (what === "$") return "$";
    if (what === "&") return text.slice(found.from, found.to);
    const two = Number(what);
    if (what.length === 2 && two >= 1 && two <= groups) return found.groups[two - 1] ?? "";
    const one = Number(what[0]);
    if (one >= 1 && one <= groups) return (found.groups[one - 1] ?? "") + what.slice(1);
    return token;
  });
}

/**
 * The pattern of a search: plain text when an exact, case-sensitive search
 * of it finds what the regular expression would (no surrogates to split),
 * else the regular expression.
 */
function searchPattern(term: string, settings: SearchSettings): RegExp | string | null {
  if (term === "") return null;
  if (!settings.regExp && settings.matchCase && !settings.matchWord && !/[\ud800-\udfff]/.test(term)) return normalise(term);
  let source = settings.regExp ? term : escapeRegex(normalise(term));
  if (settings.matchWord) source = `(?<![\\p{L}\\p{N}_])(?:${source})(?![\\p{L}\\p{N}_])`;
  return new RegExp(source, settings.matchCase ? "gmu" : "gimu");
}

/** Whether a match is kept by the range and the column limits. */
function within(text: string, from: number, to: number, range: Range, settings: SearchSettings): boolean {
  if (from < range.from || to > range.to) return false;
  if (!settings.searchInColumn) return true;
  const start = lineStart(text, from);
  if (from - start < settings.fromCol) return false;
  if (settings.toCol >= 0 && to - start > settings.toCol) return false;
  return to <= lineEnd(text, from);
}

/** The matches lying within `range`, in order. */
function matchesIn(text: string, pattern: RegExp | string, range: Range, settings: SearchSettings): Found[] {
  const found: Found[] = [];
  if (typeof pattern === "string") {
    for (let from = text.indexOf(pattern); from !== -1 && from <= range.to; from = text.indexOf(pattern, from + pattern.length)) {
      const to = from + pattern.length;
      if (within(text, from, to, range, settings)) found.push({ from, to, groups: [] });
    }
    return found;
  }
  pattern.lastIndex = 0;
  for (;;) {
    const match = pattern.exec(text);
    if (!match) break;
    const from = match.index;
    const to = from + match[0].length;
    if (to === from) pattern.lastIndex = from + (text.codePointAt(from)! > 0xffff ? 2 : 1);
    if (from > range.to) break;
    if (within(text, from, to, range, settings)) found.push({ from, to, groups: match.slice(1) });
    if (pattern.lastIndex > text.length) break;
  }
  return found;
}

/** A replacement of the text from `from` to `to`, made of `count` replaced matches. */
interface Rewrite extends Range {
  text: string;
  count: number;
}

function rewriteMatches(source: string, matches: readonly Found[], template: string, settings: SearchSettings): Rewrite | null {
  if (matches.length === 0) return null;
  const parts: string[] = [];
  let at = matches[0]!.from;
  for (const found of matches) {
    const piece = settings.regExp ? expandTemplate(template, found, source) : template;
    parts.push(source.slice(at, found.from), settings.preserveCase ? keepCase(source.slice(found.from, found.to), piece) : piece);
    at = found.to;
  }
  return { from: matches[0]!.from, to: at, text: parts.join(""), count: matches.length };
}

/** Every occurrence of plain text replaced in one pass: the same matches as a search from the start. */
function replaceEveryPlain(source: string, term: string, template: string): Rewrite | null {
  const pieces = source.split(term);
  if (pieces.length === 1) return null;
  const from = pieces[0]!.length;
  const to = source.length - pieces[pieces.length - 1]!.length;
  pieces[0] = "";
  pieces[pieces.length - 1] = "";
  return { from, to, text: pieces.join(template), count: pieces.length - 1 };
}

/** One run: the documents the script sees, the output it wrote and the choices it made. */
interface Run {
  states: DocumentState[];
  active: number | null;
  output: string;
  showOutput: boolean;
  showWindow: boolean;
  /** How many new documents the script made. */
  created: number;
}

// The output window

function write(run: Run, value: unknown): void {
  if (!run.showOutput) return;
  const room = outputLimit - run.output.length;
  if (room <= 0) return;
  const text = String(value);
  run.output += (text.length > room ? text.slice(0, room) : text) + "\n";
}

function outputWindowOf(run: Run): object {
  return Object.freeze({
    get showOutput() {
      return run.showOutput;
    },
    set showOutput(on: boolean) {
      run.showOutput = !!on;
    },
    get visible() {
      return run.showWindow;
    },
    showWindow(flag: unknown) {
      run.showWindow = !!flag;
    },
    clear() {
      run.output = "";
    },
    write: (value: unknown) => write(run, value),
  });
}

// A document's text and selection

function editable(state: DocumentState): void {
  if (state.snapshot.readOnly) throw new Error("The document is read-only.");
}

function edit(state: DocumentState, from: number, to: number, insert: string): void {
  state.text = state.text.slice(0, from) + insert + state.text.slice(to);
  state.anchor = state.head = from + insert.length;
  state.empty = null;
}

const selectionOf = (state: DocumentState): Range => ({ from: Math.min(state.anchor, state.head), to: Math.max(state.anchor, state.head) });
const wholeOf = (state: DocumentState): Range => ({ from: 0, to: state.text.length });
const select = (state: DocumentState, anchor: number, head: number) => {
  state.anchor = anchor;
  state.head = head;
};

/** The bytes the text takes in the document's encoding and line ending. */
const bytesOf = (state: DocumentState, text: string) => encodedLength(text.replace(/\n/g, state.snapshot.eol), state.snapshot.encoding);

function lineTarget(state: DocumentState, line: unknown, column: unknown): number {
  const text = state.text;
  let n = Math.trunc(Number(line));
  if (Number.isNaN(n)) n = 0;
  let start: number;
  if (n === 0) start = lineStart(text, state.head);
  else {
    start = 0;
    for (let at = 1; at < n; at++) {
      const next = text.indexOf("\n", start);
      if (next < 0) return text.length;
      start = next + 1;
    }
  }
  const length = lineEnd(text, start) - start;
  let c = Math.trunc(Number(column));
  if (Number.isNaN(c)) c = 1;
  return start + Math.min(Math.max(c - 1, 0), length);
}

/** The run of word characters around `at`. */
function wordAround(text: string, at: number): Range {
  let from = at;
  let to = at;
  while (from > 0) {
    const before = text.codePointAt(from - 1)!;
    const size = before >= 0xdc00 && before < 0xe000 && from > 1 && text.codePointAt(from - 2)! > 0xffff ? 2 : 1;
    if (!wordChar.test(String.fromCodePoint(text.codePointAt(from - size)!))) break;
    from -= size;
  }
  while (to < text.length) {
    const point = text.codePointAt(to)!;
    if (!wordChar.test(String.fromCodePoint(point))) break;
    to += point > 0xffff ? 2 : 1;
  }
  return { from, to };
}

// Find and replace

/** The nearest match from `boundary`, with wrap-around; an empty match just found there is skipped. */
function nearest(state: DocumentState, term: string, matches: Found[], boundary: number, down: boolean): Found | undefined {
  const skip = (m: Found) => m.from === m.to && m.from === boundary && state.empty !== null && state.empty.term === term && state.empty.at === boundary;
  if (down) return matches.find((m) => m.from >= boundary && !skip(m)) ?? matches.find((m) => !skip(m));
  for (let i = matches.length - 1; i >= 0; i--) if (matches[i]!.to <= boundary && !skip(matches[i]!)) return matches[i];
  for (let i = matches.length - 1; i >= 0; i--) if (!skip(matches[i]!)) return matches[i];
  return undefined;
}

const defaultSettings = (): SearchSettings => ({
  matchCase: false,
  matchWord: false,
  mode: 0,
  regExp: false,
  searchDown: true,
  searchInColumn: false,
  fromCol: 0,
  toCol: -1,
  replaceAll: false,
  selectText: false,
  replaceInAllOpen: false,
  preserveCase: false,
});

/** `findReplace.find`: selects the next match in the document (or, in mode 2, the first document holding one). */
function findIn(run: Run, state: DocumentState, settings: SearchSettings, term: unknown): boolean {
  const text = String(term);
  const pattern = searchPattern(text, settings);
  if (!pattern) return false;
  const order = settings.mode === 2 ? [state, ...run.states.filter((s) => s !== state)] : [state];
  for (const target of order) {
    const selection = selectionOf(target);
    const range = settings.mode === 1 ? selection : wholeOf(target);
    const own = target === state && settings.mode !== 1;
    const boundary = settings.searchDown ? (own ? selection.to : range.from) : own ? selection.from : range.to;
    const match = nearest(target, text, matchesIn(target.text, pattern, range, settings), boundary, settings.searchDown);
    if (!match) continue;
    select(target, match.from, match.to);
    target.empty = match.from === match.to ? { term: text, at: match.from } : null;
    run.active = target.snapshot.id;
    return true;
  }
  return false;
}

/** `findReplace.replace`: every target is rewritten only once all of them are known to be writable. */
function replaceIn(run: Run, state: DocumentState, settings: SearchSettings, term: unknown, replacement: unknown): number {
  const text = String(term);
  const pattern = searchPattern(text, settings);
  if (!pattern) return 0;
  const template = normalise(String(replacement));
  const targets = settings.mode === 2 || settings.replaceInAllOpen ? run.states : [state];
  const planned: { target: DocumentState; rewrite: Rewrite }[] = [];
  for (const target of targets) {
    const rewrite = plannedRewrite(target, text, pattern, template, settings);
    if (!rewrite) continue;
    editable(target);
    planned.push({ target, rewrite });
  }
  let count = 0;
  for (const { target, rewrite } of planned) {
    edit(target, rewrite.from, rewrite.to, rewrite.text);
    count += rewrite.count;
  }
  return count;
}

function plannedRewrite(target: DocumentState, term: string, pattern: RegExp | string, template: string, settings: SearchSettings): Rewrite | null {
  const selection = selectionOf(target);
  const range = settings.mode === 1 || settings.selectText ? selection : wholeOf(target);
  const whole = range.from === 0 && range.to === target.text.length;
  if (typeof pattern === "string" && settings.replaceAll && whole && !settings.searchInColumn && !settings.preserveCase) {
    return replaceEveryPlain(target.text, pattern, template);
  }
  let matches = matchesIn(target.text, pattern, range, settings);
  if (!settings.replaceAll) {
    const one = nearest(target, term, matches, settings.searchDown ? selection.from : selection.to, settings.searchDown);
    matches = one ? [one] : [];
  }
  return rewriteMatches(target.text, matches, template, settings);
}

// The document object a script sees

/** The caret moves and selections of a document object. */
function movement(run: Run, state: DocumentState) {
  const move = (to: number) => select(state, to, to);
  return {
    isSel: () => state.anchor !== state.head,
    setActive() {
      run.active = state.snapshot.id;
    },
    gotoPos: (p: unknown) => move(clampPosition(p, state.text.length)),
    gotoPosSelect: (p: unknown) => select(state, state.head, clampPosition(p, state.text.length)),
    gotoLine: (line: unknown, column: unknown = 1) => move(lineTarget(state, line, column)),
    gotoLineSelect: (line: unknown, column: unknown = 1) => select(state, state.head, lineTarget(state, line, column)),
    top: () => move(0),
    bottom: () => move(state.text.length),
    startOfLine: () => move(lineStart(state.text, state.head)),
    endOfLine: () => move(lineEnd(state.text, state.head)),
    selectAll: () => select(state, 0, state.text.length),
    selectNone: () => move(state.head),
    selectToTop: () => select(state, state.anchor, 0),
    selectToBottom: () => select(state, state.anchor, state.text.length),
    selectLine() {
      const start = lineStart(state.text, state.head);
      const end = lineEnd(state.text, state.head);
      select(state, start, end < state.text.length ? end + 1 : end);
    },
    selectWord() {
      const word = wordAround(state.text, state.head);
      select(state, word.from, word.to);
    },
  };
}

/** The text edits of a document object; each refuses a read-only document. */
function editing(state: DocumentState) {
  return {
    write(text: unknown) {
      editable(state);
      const range = selectionOf(state);
      edit(state, range.from, range.to, normalise(String(text)));
    },
    deleteText() {
      editable(state);
      const range = selectionOf(state);
      if (range.from !== range.to) edit(state, range.from, range.to, "");
      else if (state.head < state.text.length) edit(state, state.head, state.head + (state.text.codePointAt(state.head)! > 0xffff ? 2 : 1), "");
    },
    deleteToStartOfLine() {
      editable(state);
      edit(state, lineStart(state.text, state.head), state.head, "");
    },
    deleteToEndOfLine() {
      editable(state);
      edit(state, state.head, lineEnd(state.text, state.head), "");
    },
    deleteLine() {
      editable(state);
      const text = state.text;
      const start = lineStart(text, state.head);
      const end = lineEnd(text, state.head);
      if (end < text.length) edit(state, start, end + 1, "");
      else edit(state, start > 0 ? start - 1 : start, end, "");
    },
  };
}

function documentObject(run: Run, state: DocumentState): object {
  const { snapshot } = state;
  const settings = defaultSettings();
  const findReplace = Object.assign(settings, {
    find(term: unknown): boolean {
      return findIn(run, state, settings, term);
    },
    replace(term: unknown, replacement: unknown): number {
      return replaceIn(run, state, settings, term, replacement);
    },
  });
  return Object.freeze({
    get id() {
      return snapshot.id;
    },
    get path() {
      return snapshot.path ?? "";
    },
    get encoding() {
      return snapshot.encoding;
    },
    get selection() {
      const range = selectionOf(state);
      return state.text.slice(range.from, range.to);
    },
    get currentChar() {
      const point = state.text.codePointAt(state.head);
      return point === undefined ? "" : String.fromCodePoint(point);
    },
    get currentLineNum() {
      let line = 1;
      for (let at = state.text.indexOf("\n"); at >= 0 && at < state.head; at = state.text.indexOf("\n", at + 1)) line++;
      return line;
    },
    get currentColumnNum() {
      return state.head - lineStart(state.text, state.head) + 1;
    },
    get currentPos() {
      return bytesOf(state, state.text.slice(0, state.head));
    },
    get fileSize() {
      return bytesOf(state, state.text);
    },
    findReplace,
    ...movement(run, state),
    ...editing(state),
  });
}

function addDocument(run: Run, snapshot: ScriptSnapshot): DocumentState {
  const state: DocumentState = {
    snapshot,
    text: snapshot.text,
    anchor: clampPosition(snapshot.anchor, snapshot.text.length),
    head: clampPosition(snapshot.head, snapshot.text.length),
    empty: null,
    object: {},
  };
  state.object = documentObject(run, state);
  run.states.push(state);
  return state;
}

// The script's globals and the run

function editorObject(run: Run): object {
  const activeState = () => run.states.find((s) => s.snapshot.id === run.active);
  return Object.freeze({
    get activeDocument() {
      return activeState()?.object ?? null;
    },
    get activeDocumentIdx() {
      const found = activeState();
      return found ? run.states.indexOf(found) : -1;
    },
    get document() {
      return run.states.map((s) => s.object);
    },
    newFile() {
      if (run.created >= newDocumentLimit) throw new Error(tooManyNewDocumentsText);
      run.created++;
      const state = addDocument(run, { id: -run.created, path: null, text: "", anchor: 0, head: 0, eol: "\n", encoding: "utf8", readOnly: false });
      run.active = state.snapshot.id;
      return state.object;
    },
    outputWindow: outputWindowOf(run),
  });
}

/** Runs the source as a strict function body with the three globals; throws what the script throws. */
function execute(run: Run, source: string): void {
  const var_dump = (value: unknown) => write(run, JSON.stringify(value, null, 2));
  const say = (value: unknown) => write(run, value);
  const console = Object.freeze({ log: say, warn: say, error: say });
  const body = makeFunction("Editor", "var_dump", "console", '"use strict";' + source) as (...args: unknown[]) => unknown;
  const result = body(editorObject(run), var_dump, console) as { then?: unknown } | null | undefined;
  if (result !== null && (typeof result === "object" || typeof result === "function") && typeof result.then === "function") {
    throw new Error("Editor scripts run synchronously.");
  }
}

/** The documents the script changed (text or selection) and every new one. */
function changedDocuments(run: Run): ScriptDocumentResult[] {
  const documents: ScriptDocumentResult[] = [];
  for (const state of run.states) {
    const { snapshot } = state;
    if (snapshot.id >= 0 && state.text === snapshot.text && state.anchor === snapshot.anchor && state.head === snapshot.head) continue;
    documents.push({ id: snapshot.id, text: state.text, anchor: state.anchor, head: state.head });
  }
  return documents;
}

export function runBrightquillScript(source: string, input: ScriptInput): string {
  const run: Run = { states: [], active: input.active ?? null, output: "", showOutput: true, showWindow: true, created: 0 };
  for (const snapshot of input.documents) addDocument(run, snapshot);
  try {
    execute(run, source);
  } catch (error) {
    const reply: ScriptReply = { error: errorText(error), output: run.output, showWindow: run.showWindow };
    return JSON.stringify(reply);
  }
  const reply: ScriptReply = { documents: changedDocuments(run), active: run.active, output: run.output, showWindow: run.showWindow };
  return JSON.stringify(reply);
}

function errorText(error: unknown): string {
  try {
    if (error !== null && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") return (error as { message: string }).message;
    return String(error);
  } catch {
    return "The script failed.";
  }
}

(globalThis as unknown as { runBrightquillScript: typeof runBrightquillScript }).runBrightquillScript = runBrightquillScript;
