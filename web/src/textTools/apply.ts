// The five ways a text tool changes the active editor: the selection
// transform, the text transform, the line-block transform, insertion at every
// caret and insertion of a text at the selection. Each builds one transaction
// (or none when nothing changes) that forms an undo step of its own.

import { EditorSelection, Text, type ChangeSpec, type EditorState, type TransactionSpec } from "@codemirror/state";
import { toolTransaction } from "../editor/toolTransaction";
import { overstrikeEnd } from "../editor/overstrike";
import { linesTouched } from "../text/units";

export { toolTransaction } from "../editor/toolTransaction";

export type TextFunction = (text: string) => string;
/** A text function that also learns where the text starts in the document. */
export type RangeFunction = (text: string, from: number) => string;

const caseOf = (upper: boolean): TextFunction => (upper ? (t) => t.toUpperCase() : (t) => t.toLowerCase());

/** Applies the function to every non-empty range; changed ranges stay selected over their new text. */
export function selectionTransform(state: EditorState, transform: RangeFunction | boolean): TransactionSpec | null {
  const fn = typeof transform === "boolean" ? caseOf(transform) : transform;
  let changed = false;
  const spec = state.changeByRange((range) => {
    if (range.empty) return { range };
    const text = state.sliceDoc(range.from, range.to);
    const result = fn(text, range.from);
    if (result === text) return { range };
    changed = true;
    const end = range.from + result.length;
    const next = range.anchor > range.head ? EditorSelection.range(end, range.from) : EditorSelection.range(range.from, end);
    return { changes: { from: range.from, to: range.to, insert: result }, range: next };
  });
  return changed ? toolTransaction(spec) : null;
}

export const hasSelection = (state: EditorState): boolean => state.selection.ranges.some((r) => !r.empty);

/** The selection transform when anything is selected; otherwise the changed middle of the whole document. */
export function textTransform(state: EditorState, fn: RangeFunction): TransactionSpec | null {
  if (hasSelection(state)) return selectionTransform(state, fn);
  const old = state.doc.toString();
  const next = fn(old, 0);
  if (next === old) return null;
  return toolTransaction({ changes: middleChange(old, next) });
}

/** The smallest single replacement turning `old` into `next`: common prefix and suffix kept. */
export function middleChange(old: string, next: string): { from: number; to: number; insert: string } {
  const limit = Math.min(old.length, next.length);
  let prefix = 0;
  while (prefix < limit && old.charCodeAt(prefix) === next.charCodeAt(prefix)) prefix++;
  let suffix = 0;
  while (
    suffix < limit - prefix &&
    old.charCodeAt(old.length - 1 - suffix) === next.charCodeAt(next.length - 1 - suffix)
  ) {
    suffix++;
  }
  return { from: prefix, to: old.length - suffix, insert: next.slice(prefix, next.length - suffix) };
}

export type LinesFunction = (lines: string[]) => string[];

export interface BlockOptions {
  /** Carets count as ranges too. */
  countEmpty: boolean;
  /** Blocks on adjacent lines become one. */
  mergeAdjacent: boolean;
  /** The function only returns lines it was given, so no result line holds a break. */
  keepsLines?: boolean;
}

export const separateBlocks: BlockOptions = { countEmpty: false, mergeAdjacent: false };

export interface LineBlock {
  first: number;
  last: number;
}

/** The line blocks of the selection: its ranges' lines merged, or the whole document. */
export function lineBlocks(state: EditorState, options: BlockOptions): LineBlock[] {
  const ranges = state.selection.ranges.filter((r) => options.countEmpty || !r.empty);
  if (ranges.length === 0) return [{ first: 1, last: state.doc.lines }];
  const touched = ranges.map((r) => linesTouched(state, r)).sort((a, b) => a.first - b.first);
  const blocks: LineBlock[] = [];
  for (const lines of touched) {
    const previous = blocks[blocks.length - 1];
    if (previous && lines.first <= previous.last + (options.mergeAdjacent ? 1 : 0)) {
      previous.last = Math.max(previous.last, lines.last);
    } else {
      blocks.push({ ...lines });
    }
  }
  return blocks;
}

/** The lines `first` to `last` (1-based) of a document. */
function blockLines(doc: Text, first: number, last: number): string[] {
  const lines: string[] = [];
  for (const line of doc.iterLines(first, last + 1)) lines.push(line);
  return lines;
}

const holdsBreak = (line: string): boolean => /[\n\r]/.test(line);

function sameLines(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * Applies the function to each line block; all block changes form one
 * transaction. Lines are read from the document's own line store, and a
 * result without line breaks inside its lines goes in as lines, so large
 * blocks are never flattened to one string and split again.
 */
export function lineBlockTransform(state: EditorState, fn: LinesFunction, options: BlockOptions = separateBlocks): TransactionSpec | null {
  const doc = state.doc;
  const changes: Array<{ from: number; to: number; insert: string | Text }> = [];
  for (const block of lineBlocks(state, options)) {
    const from = doc.line(block.first).from;
    const to = doc.line(block.last).to;
    const lines = blockLines(doc, block.first, block.last);
    let finalBreak = false;
    if (block.last === doc.lines && block.last > block.first && lines[lines.length - 1] === "") {
      lines.pop();
      finalBreak = true;
    }
    // The function may reorder its argument in place.
    const original = lines.slice();
    const result = fn(lines);
    if (result.length === 0) {
      const end = finalBreak ? to : to + 1;
      const deletion = end <= doc.length ? { from, to: end, insert: "" } : { from: Math.max(0, from - 1), to, insert: "" };
      if (deletion.from === deletion.to) continue;
      const previous = changes[changes.length - 1];
      if (previous && previous.insert === "" && previous.to >= deletion.from) previous.to = Math.max(previous.to, deletion.to);
      else changes.push(deletion);
      continue;
    }
    if (options.keepsLines || !result.some(holdsBreak)) {
      if (!sameLines(result, original)) changes.push({ from, to, insert: Text.of(finalBreak ? [...result, ""] : result) });
      continue;
    }
    const joined = result.join("\n") + (finalBreak ? "\n" : "");
    if (joined !== doc.sliceString(from, to)) changes.push({ from, to, insert: joined });
  }
  if (changes.length === 0) return null;
  return toolTransaction({ changes: changes as ChangeSpec[] });
}

/** Replaces every range with a freshly generated value, in document order, with the caret after it. */
export function insertAtCarets(state: EditorState, generate: () => string): TransactionSpec {
  return toolTransaction(
    state.changeByRange((range) => {
      const insert = generate();
      return { changes: { from: range.from, to: range.to, insert }, range: EditorSelection.cursor(range.from + insert.length) };
    }),
  );
}

/** The lines of a text, a final empty line after a trailing break not counted. */
function pieces(text: string): string[] {
  const lines = text.split("\n");
  if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
  return lines;
}

/**
 * Inserts a text at the selection: line n at range n when there are as many
 * ranges as lines, else the whole text at every range; each caret after its
 * text. With overwrite an empty range also replaces as many following
 * characters of its line as it inserts.
 */
export function insertTextAtSelection(state: EditorState, text: string, overwrite = false): TransactionSpec {
  const normal = text.replace(/\r\n?/g, "\n");
  const ranges = state.selection.ranges;
  const lines = ranges.length > 1 ? pieces(normal) : [];
  const perRange = lines.length === ranges.length;
  let index = 0;
  return toolTransaction(
    state.changeByRange((range) => {
      const insert = perRange ? lines[index]! : normal;
      index++;
      let to = range.to;
      if (overwrite && range.empty) to = overstrikeEnd(state.doc, range.from, insert);
      return { changes: { from: range.from, to, insert }, range: EditorSelection.cursor(range.from + insert.length) };
    }),
  );
}
