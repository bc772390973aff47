// Edit › Selection's own commands on an editor state: Select word, Select
// lines, the answers of "Select text range…", and Expand selection's
// candidates.

import { syntaxTree } from "@codemirror/language";
import { EditorSelection, type EditorState, type SelectionRange } from "@codemirror/state";
import { grouped } from "../text/numbers";
import { offsetAtColumn } from "./columns";
import { maxRows, type Rectangle } from "./rectangle";

/** Every range becomes the word at its head, when there is one. */
export function wordSelection(state: EditorState): EditorSelection {
  return EditorSelection.create(
    state.selection.ranges.map((r) => {
      const word = state.wordAt(r.head);
      return word ? EditorSelection.range(word.from, word.to) : r;
    }),
    state.selection.mainIndex,
  );
}

/** Every range becomes its whole lines with the break after the last (the document end for the last line). */
export function linesSelection(state: EditorState): EditorSelection {
  const doc = state.doc;
  return EditorSelection.create(
    state.selection.ranges.map((r) => {
      const first = doc.lineAt(r.from);
      let last = doc.lineAt(r.to);
      if (!r.empty && r.to === last.from && last.number > first.number) last = doc.line(last.number - 1);
      const to = last.number < doc.lines ? doc.line(last.number + 1).from : doc.length;
      return EditorSelection.range(first.from, to);
    }),
    state.selection.mainIndex,
  );
}

export type RangeShape = "auto" | "linear" | "rectangle";

export interface TextRangeAnswers {
  startLine: string;
  startColumn: string;
  endLine: string;
  endColumn: string;
  shape: RangeShape;
}

export type TextRangeResult = { rectangle: Rectangle } | { range: SelectionRange } | { error: string };

const whole = (text: string) => (/^\s*\d+\s*$/.test(text) ? Number(text) : NaN);

/** The selection "Select text range…" makes from its answers (columns from 1). */
export function textRangeSelection(state: EditorState, answers: TextRangeAnswers, columnMode: boolean): TextRangeResult {
  const lines = state.doc.lines;
  const startLine = whole(answers.startLine);
  const endLine = whole(answers.endLine);
  if (!(startLine >= 1 && startLine <= lines && endLine >= 1 && endLine <= lines)) {
    return { error: `Enter line numbers from 1 to ${grouped(lines)}.` };
  }
  const startColumn = whole(answers.startColumn);
  const endColumn = whole(answers.endColumn);
  if (!(startColumn >= 1 && endColumn >= 1) || !Number.isSafeInteger(startColumn) || !Number.isSafeInteger(endColumn)) {
    return { error: "Enter positive whole numbers for both columns." };
  }
  const rectangle = answers.shape === "rectangle" || (answers.shape === "auto" && (columnMode || startColumn !== endColumn));
  if (rectangle) {
    if (Math.abs(endLine - startLine) + 1 > maxRows) return { error: "A rectangular selection can cover up to 10,001 rows." };
    return { rectangle: { anchorLine: startLine, anchorColumn: startColumn - 1, line: endLine, column: endColumn - 1 } };
  }
  const at = (n: number, column: number) => {
    const line = state.doc.line(n);
    return line.from + offsetAtColumn(line.text, column - 1, state.tabSize);
  };
  return { range: EditorSelection.range(at(startLine, startColumn), at(endLine, endColumn)) };
}

const pairs: Record<string, string> = { "(": ")", "[": "]", "{": "}" };
const quotes = new Set(['"', "'", "`"]);

/** The inside of a node that starts and ends with a matching pair, if it does. */
function insideOfPair(state: EditorState, from: number, to: number): { from: number; to: number } | undefined {
  if (to - from < 2) return undefined;
  const open = state.sliceDoc(from, from + 1);
  const close = state.sliceDoc(to - 1, to);
  if (pairs[open] === close) return { from: from + 1, to: to - 1 };
  if (!quotes.has(open) || open !== close) return undefined;
  const inner = state.sliceDoc(from + 1, to - 1);
  for (let i = 0; i < inner.length; i++) {
    if (inner[i] === "\\") i++;
    else if (inner[i] === open) return undefined;
  }
  return { from: from + 1, to: to - 1 };
}

/** The candidates a range can grow to, in no particular order. */
export function expandCandidates(state: EditorState, range: SelectionRange): Array<{ from: number; to: number }> {
  const found: Array<{ from: number; to: number }> = [];
  const word = state.wordAt(range.from);
  if (word) found.push({ from: word.from, to: word.to });
  const tree = syntaxTree(state);
  for (const side of [1, -1] as const) {
    for (let node: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(range.from, side); node; node = node.parent) {
      found.push({ from: node.from, to: node.to });
      const inside = insideOfPair(state, node.from, node.to);
      if (inside) found.push(inside);
    }
  }
  const doc = state.doc;
  const first = doc.lineAt(range.from);
  const last = doc.lineAt(range.to);
  const indent = /^\s*/.exec(first.text)![0].length;
  found.push({ from: first.from + indent, to: last.to });
  found.push({ from: first.from, to: last.to });
  const blank = (n: number) => doc.line(n).text.trim() === "";
  if (!blank(first.number) && !blank(last.number)) {
    let top = first.number;
    let bottom = last.number;
    while (top > 1 && !blank(top - 1)) top--;
    while (bottom < doc.lines && !blank(bottom + 1)) bottom++;
    found.push({ from: doc.line(top).from, to: doc.line(bottom).to });
  }
  found.push({ from: 0, to: doc.length });
  return found;
}

/** Each range grown to its smallest strictly longer candidate, keeping its direction; null when none grows. */
export function expandedSelection(state: EditorState): EditorSelection | null {
  let grew = false;
  const ranges = state.selection.ranges.map((r) => {
    let best: { from: number; to: number } | undefined;
    for (const c of expandCandidates(state, r)) {
      if (c.from > r.from || c.to < r.to || c.to - c.from <= r.to - r.from) continue;
      if (!best || c.to - c.from < best.to - best.from) best = c;
    }
    if (!best) return r;
    grew = true;
    return r.anchor > r.head ? EditorSelection.range(best.to, best.from) : EditorSelection.range(best.from, best.to);
  });
  return grew ? EditorSelection.create(ranges, state.selection.mainIndex) : null;
}
