// The line filter's pure parts: line starts of a document's flat text, the
// lines a list of matches covers, the hidden runs of both modes, the ranges
// that hide them, and the hidden lines that Delete hidden lines removes.

import type { Text } from "@codemirror/state";
import { runRemovals, runsOf, type LineRun } from "../bookmarks/model";
import { flatText } from "../search/engine";

const startsCache = new WeakMap<Text, Int32Array>();

/** The start offset of every line, built once per document from its flat text. */
export function lineStarts(doc: Text): Int32Array {
  let starts = startsCache.get(doc);
  if (starts) return starts;
  const text = flatText(doc);
  starts = new Int32Array(doc.lines);
  let n = 1;
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) starts[n++] = i + 1;
  startsCache.set(doc, starts);
  return starts;
}

/** The 1-based line holding `offset`. */
export function lineAt(starts: Int32Array, offset: number): number {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid]! <= offset) lo = mid;
    else hi = mid - 1;
  }
  return lo + 1;
}

/** Collects the lines matches cover (from the line of a match's start to that of its last character), ascending, once each. */
export class LineCollector {
  readonly lines: number[] = [];
  constructor(private readonly starts: Int32Array) {}

  add(from: number, to: number): void {
    const first = lineAt(this.starts, from);
    const last = to > from ? lineAt(this.starts, to - 1) : first;
    const previous = this.lines[this.lines.length - 1] ?? 0;
    for (let n = Math.max(first, previous + 1); n <= last; n++) this.lines.push(n);
  }
}

export type Run = LineRun;

export type FilterMode = "show" | "hide";

/** Hidden runs: the gaps between matching lines (show), or the matching lines merged (hide). */
export function hiddenRuns(matching: readonly number[], lineCount: number, mode: FilterMode): Run[] {
  if (mode === "hide") return runsOf(matching);
  const runs: Run[] = [];
  let next = 1;
  for (const n of matching) {
    if (n > next) runs.push({ first: next, last: n - 1 });
    next = n + 1;
  }
  if (next <= lineCount) runs.push({ first: next, last: lineCount });
  return runs;
}

export const visibleLines = (matching: number, lineCount: number, mode: FilterMode) => (mode === "show" ? matching : lineCount - matching);

/** Whether line `n` (1-based) of the document is empty. */
const emptyLine = (doc: Text, starts: Int32Array, n: number) => (n < starts.length ? starts[n]! - 1 : doc.length) === starts[n - 1];

/**
 * The text each run's block replaces: from its first line's start to the
 * start of the line after it; a run reaching the last line to the end of the
 * document; a run that is only the last, empty line, the break before it.
 * The view hides an empty line that a block touches, so a block before an
 * empty shown line stops at the end of its own lines, and one that would
 * take the break after an empty shown line is empty (an empty block still
 * hides its empty line).
 */
export function runRange(doc: Text, starts: Int32Array, run: Run): { from: number; to: number } {
  const lines = starts.length;
  const from = starts[run.first - 1]!;
  if (run.last < lines) return { from, to: emptyLine(doc, starts, run.last + 1) ? starts[run.last]! - 1 : starts[run.last]! };
  if (run.first === lines && run.first > 1 && starts[lines - 1] === doc.length) return emptyLine(doc, starts, lines - 1) ? { from, to: from } : { from: from - 1, to: from };
  return { from, to: doc.length };
}

/** The lines a fold hides: after its first line up to its end line, that line only when the fold ends at its end. */
export function foldRun(doc: Text, fold: { from: number; to: number }): Run | undefined {
  const first = doc.lineAt(fold.from).number + 1;
  const end = doc.lineAt(fold.to);
  const last = fold.to === end.to ? end.number : end.number - 1;
  return last >= first ? { first, last } : undefined;
}

/** Runs merged where they overlap or touch. */
export function mergeRuns(runs: readonly Run[]): Run[] {
  const sorted = [...runs].sort((a, b) => a.first - b.first);
  const out: Run[] = [];
  for (const r of sorted) {
    const last = out[out.length - 1];
    if (last && r.first <= last.last + 1) last.last = Math.max(last.last, r.last);
    else out.push({ ...r });
  }
  return out;
}

/** The ranges that delete runs (as for bookmarked lines). */
export const deletionRanges = runRemovals;

export const hiddenLineCount = (runs: readonly Run[]) => runs.reduce((n, r) => n + r.last - r.first + 1, 0);

/** The lines of a text that the expression matches (compiled without the g flag, whose `lastIndex` would skip lines). */
export function filterTextLines(text: string, source: string): string[] {
  const re = new RegExp(source, "u");
  return text.split("\n").filter((line) => re.test(line));
}
