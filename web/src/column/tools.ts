// The Column menu's tools on an editor state: the column target, carets at
// line ends, fills, numbering, column cuts, sums and alignment, and the
// record insertion of "Insert text at intervals…".

import { EditorSelection, type Annotation, type ChangeSpec, type EditorState, type SelectionRange, type TransactionSpec } from "@codemirror/state";
import { textToolEvent, toolTransaction as textToolTransaction } from "../editor/toolTransaction";
import { columnAt, cellsText, displayWidth, spanOfColumns } from "./columns";
import { columnPaste } from "./edit";
import { boundsOf, columnLimit, columnOperation, rectangleOf, rectangleRows, rectangleSelection, setRectangle, type Rectangle } from "./rectangle";

/** A text tool's change (one undo step of its own), marked as a column operation when it keeps a rectangle. */
function toolTransaction(spec: TransactionSpec, column = false): TransactionSpec {
  const tool = textToolTransaction(spec);
  return column ? { ...tool, annotations: [...(tool.annotations as readonly Annotation<unknown>[]), columnOperation.of(true)] } : tool;
}

export type ColumnTarget =
  | { kind: "rectangle"; rect: Rectangle }
  | { kind: "ranges"; ranges: readonly SelectionRange[] }
  | { kind: "caret"; rect: Rectangle };

export const onePerLine = "Select one range per line using column mode or multiple carets.";

/** The rectangle, else the ranges (each within one line), else a column from the caret through the last line. */
export function columnTarget(state: EditorState): ColumnTarget {
  const rect = rectangleOf(state);
  if (rect) return { kind: "rectangle", rect };
  const ranges = state.selection.ranges;
  if (ranges.length > 1 || !state.selection.main.empty) {
    if (ranges.some((r) => state.doc.lineAt(r.from).number !== state.doc.lineAt(r.to).number)) throw onePerLine;
    return { kind: "ranges", ranges };
  }
  const head = state.selection.main.head;
  const line = state.doc.lineAt(head).number;
  const column = columnAt(state, head);
  return { kind: "caret", rect: { anchorLine: line, anchorColumn: column, line: state.doc.lines, column } };
}

export const scopeSentence = (target: ColumnTarget): string =>
  target.kind === "caret" ? "From the caret through the last line." : "Applies to the selected rows.";

/** The number of rows the target has. */
export function targetRows(target: ColumnTarget): number {
  if (target.kind === "ranges") return target.ranges.length;
  const { top, bottom } = boundsOf(target.rect);
  return bottom - top + 1;
}

export const caretLimit = 10_000;

/** One caret at the end of every line a non-empty range covers; empty ranges stay; at most 10,000. */
export function caretsAtLineEnds(state: EditorState): EditorSelection | null {
  const doc = state.doc;
  if (state.selection.ranges.every((r) => r.empty)) return null;
  const seen = new Set<number>();
  const carets: number[] = [];
  const add = (pos: number) => {
    if (seen.has(pos) || carets.length >= caretLimit) return;
    seen.add(pos);
    carets.push(pos);
  };
  for (const r of state.selection.ranges) {
    if (r.empty) {
      add(r.head);
      continue;
    }
    const first = doc.lineAt(r.from).number;
    let last = doc.lineAt(r.to).number;
    if (r.to === doc.line(last).from && last > first) last--;
    for (let n = first; n <= last && carets.length < caretLimit; n++) add(doc.line(n).to);
  }
  return EditorSelection.create(carets.map((pos) => EditorSelection.cursor(pos)), carets.length - 1);
}

/** Each range replaced by its own text, selecting it; one undo step. */
function replaceRanges(state: EditorState, ranges: readonly SelectionRange[], texts: (index: number) => string): TransactionSpec {
  let index = 0;
  const wanted = new Set(ranges);
  return toolTransaction(
    state.changeByRange((range) => {
      if (!wanted.has(range)) return { range };
      const insert = texts(index++);
      return { changes: { from: range.from, to: range.to, insert }, range: EditorSelection.range(range.from, range.from + insert.length) };
    }),
  );
}

/** Fill columns: the text at the target's left column in every row, selected there. */
export function fillColumns(state: EditorState, target: ColumnTarget, text: string, overstrike: boolean): TransactionSpec | null {
  if (target.kind === "ranges") return replaceRanges(state, target.ranges, () => text);
  const { left } = boundsOf(target.rect);
  const narrow = { ...target.rect, anchorColumn: left, column: left };
  const spec = columnPaste(state, narrow, text, { overstrike, repeat: true, select: target.kind === "rectangle" }, textToolEvent);
  if (!spec || target.kind === "rectangle") return spec;
  return { ...spec, selection: state.selection };
}

// Numbering

export interface NumberingAnswers {
  start: string;
  increment: string;
  format: "decimal" | "hex";
  width: string;
  zeros: boolean;
}

function parseWhole(text: string): bigint | undefined {
  const t = text.trim().replace(/^\u2212/, "-");
  if (t.length > 100) return undefined;
  const m = /^([+-]?)(?:(\d+)|0[xX]([0-9a-fA-F]+))$/.exec(t);
  if (!m) return undefined;
  const value = m[2] !== undefined ? BigInt(m[2]) : BigInt(`0x${m[3]}`);
  return m[1] === "-" ? -value : value;
}

const int32Min = -(2n ** 31n);

/** The numbers of every row, printed and padded; a failure is its sentence. */
export function columnNumbers(rows: number, a: NumberingAnswers): string[] {
  const first = parseWhole(a.start);
  const step = parseWhole(a.increment);
  if (first === undefined || step === undefined) throw "Enter whole numbers for the first value and increment.";
  const last = first + BigInt(Math.max(0, rows - 1)) * step;
  const hex = a.format === "hex";
  if (hex && (first < int32Min || last < int32Min)) throw "Negative hexadecimal values must fit in a signed 32-bit integer.";
  const widthText = a.width.trim();
  const minimum = /^\d{1,3}$/.test(widthText) ? Number(widthText) : NaN;
  if (!(minimum >= 0 && minimum <= 100)) throw "Enter a minimum width from 0 to 100.";
  const print = (v: bigint) => (hex ? (v < 0n ? v + 2n ** 32n : v).toString(16).toUpperCase() : v.toString());
  const width = Math.max(minimum, print(first).length, print(last).length);
  const out: string[] = [];
  for (let r = 0; r < rows; r++) {
    const printed = print(first + BigInt(r) * step);
    if (!a.zeros) out.push(printed.padEnd(width, " "));
    else if (printed.startsWith("-")) out.push(`-${printed.slice(1).padStart(width - 1, "0")}`);
    else out.push(printed.padStart(width, "0"));
  }
  return out;
}

/** The numbers written into the target: a block's cells replaced, a column of carets inserted, each range replaced. */
export function writeRows(state: EditorState, target: ColumnTarget, rows: string[], overstrike: boolean): TransactionSpec | null {
  if (target.kind === "ranges") return replaceRanges(state, target.ranges, (i) => rows[i] ?? "");
  return columnPaste(state, target.rect, rows.join("\n"), { overstrike, repeat: false }, textToolEvent);
}

// Cut and delete

export interface ColumnCut {
  /** The removed cells of every row, for Cut. */
  rows: string[];
  spec: TransactionSpec | null;
}

/** Parses the answer of the cut and delete prompts: a width, or a failure sentence. */
export function cutWidth(answer: string, hasSelection: boolean): number {
  const t = answer.trim();
  if (!/^\d+$/.test(t)) throw "Enter a nonnegative whole number of columns.";
  const width = Number(t);
  if (width === 0 && !hasSelection) throw "Enter a positive width or select columns and enter 0.";
  return width;
}

const positiveCount = "Enter a positive column count, or select columns and enter 0.";

/** Removes the columns: the rectangle (made `width` wide when positive), a column from the caret, or
 *  each range's columns; with overstrike the cells become spaces. */
export function cutColumns(state: EditorState, target: ColumnTarget, width: number, overstrike: boolean): ColumnCut {
  const tab = state.tabSize;
  const doc = state.doc;
  const pieces: Array<{ line: number; left: number; right: number }> = [];
  if (target.kind === "rectangle" || target.kind === "caret") {
    const { top, bottom, left, right } = boundsOf(target.rect);
    if (target.kind === "caret" && !(Number.isSafeInteger(width) && width > 0)) throw positiveCount;
    if (width > 0 && !Number.isSafeInteger(left + width)) throw "The column width is too large.";
    const end = width > 0 ? left + width : right;
    for (let n = top; n <= bottom; n++) pieces.push({ line: n, left, right: end });
  } else {
    if (!Number.isSafeInteger(width)) throw positiveCount;
    for (const r of target.ranges) {
      const left = columnAt(state, r.from);
      const right = width > 0 ? left + width : columnAt(state, r.to);
      if (right > left) pieces.push({ line: doc.lineAt(r.from).number, left, right });
    }
    if (pieces.length === 0) throw positiveCount;
    pieces.sort((a, b) => a.line - b.line || a.left - b.left);
    for (let i = 1; i < pieces.length; i++) {
      const [a, b] = [pieces[i - 1]!, pieces[i]!];
      if (a.line === b.line && b.left < a.right) throw "Column cuts on the same line overlap.";
    }
  }
  const rows: string[] = [];
  const changes: ChangeSpec[] = [];
  let total = 0;
  for (const p of pieces) {
    const line = doc.line(p.line);
    const lineWidth = displayWidth(line.text, tab);
    const removed = cellsText(line.text, p.left, Math.min(p.right, Math.max(p.left, lineWidth)), tab);
    rows.push(removed);
    if (lineWidth <= p.left) continue;
    const span = spanOfColumns(line.text, p.left, p.right, tab);
    const cells = overstrike ? Math.min(p.right, lineWidth) - p.left : 0;
    total += span.padLeft + cells + span.padRight;
    if (total > columnLimit) throw "The column edit exceeds the size limit.";
    changes.push({ from: line.from + span.from, to: line.from + span.to, insert: " ".repeat(span.padLeft + cells + span.padRight) });
  }
  if (changes.length === 0) return { rows, spec: null };
  if (target.kind === "rectangle") {
    const { left } = boundsOf(target.rect);
    const collapsed = { ...target.rect, anchorColumn: left, column: left };
    const selection = rectangleSelection(state.changes(changes).apply(doc), tab, collapsed);
    return { rows, spec: toolTransaction({ changes, selection, effects: setRectangle.of(collapsed) }, true) };
  }
  return { rows, spec: toolTransaction({ changes }) };
}

// Sum

export type SumResult = { total: string } | { none: true } | { error: string };

export const groupingError = "Use a single grouping character other than a digit, sign, or line break, or leave it blank.";

/** What a sum reads: pieces of one text, as [from, to) offset pairs. */
export interface SumInput {
  text: string;
  spans: readonly number[];
}

/** The texts as pieces of one text. */
export function sumInput(texts: readonly string[]): SumInput {
  const spans: number[] = [];
  let at = 0;
  for (const text of texts) {
    spans.push(at, at + text.length);
    at += text.length + 1;
  }
  return { text: texts.join("\n"), spans };
}

const isDigit = (code: number) => code >= 48 && code <= 57;

/** The numbers of one piece of a text, added to a running exact sum. */
class ExactSum {
  // A double while it stays an exact integer, spilled into a big integer beyond that.
  big = 0n;
  small = 0;
  scale = 0;
  fraction = false;
  found = false;
  tooLong = false;

  constructor(private readonly grouping: string) {}

  /** The end of the digit groups from `at` (digits, with the grouping between digits) before `end`, or -1. */
  private digitsEnd(text: string, at: number, end: number): number {
    if (at >= end || !isDigit(text.charCodeAt(at))) return -1;
    const g = this.grouping;
    let i = at + 1;
    for (;;) {
      while (i < end && isDigit(text.charCodeAt(i))) i++;
      const next = i + g.length;
      if (g === "" || next >= end || !isDigit(text.charCodeAt(next)) || !text.startsWith(g, i)) return i;
      i = next + 1;
    }
  }

  /** Adds the numbers of text[from, to): an optional sign, then digit groups with an optional decimal part, or the decimal part alone. */
  addPiece(text: string, from: number, to: number): void {
    const decimal = this.grouping === "." ? 44 : 46;
    let at = from;
    while (at < to) {
      const code = text.charCodeAt(at);
      const start = code === 43 || code === 45 || code === 0x2212 ? at + 1 : at;
      let wholeEnd = this.digitsEnd(text, start, to);
      let partFrom = -1;
      let partEnd = -1;
      if (wholeEnd >= 0) {
        if (wholeEnd < to && text.charCodeAt(wholeEnd) === decimal && (partEnd = this.digitsEnd(text, wholeEnd + 1, to)) >= 0) partFrom = wholeEnd + 1;
      } else if (start < to && text.charCodeAt(start) === decimal && (partEnd = this.digitsEnd(text, start + 1, to)) >= 0) {
        wholeEnd = start;
        partFrom = start + 1;
      } else {
        at++;
        continue;
      }
      at = partFrom >= 0 ? partEnd : wholeEnd;
      this.add(text, code === 45 || code === 0x2212, start, wholeEnd, partFrom, partEnd);
      if (this.tooLong) return;
    }
  }

  private add(text: string, negative: boolean, start: number, wholeEnd: number, partFrom: number, partEnd: number): void {
    const wholeDigits = digitCount(text, start, wholeEnd);
    const partDigits = partFrom >= 0 ? digitCount(text, partFrom, partEnd) : 0;
    if (wholeDigits + partDigits > 1000) {
      this.tooLong = true;
      return;
    }
    this.found = true;
    if (partFrom >= 0) this.fraction = true;
    if (partDigits > this.scale) {
      const factor = 10 ** (partDigits - this.scale);
      if (Math.abs(this.small) * factor >= Number.MAX_SAFE_INTEGER || partDigits > 15) {
        this.big += BigInt(this.small);
        this.small = 0;
      } else this.small *= factor;
      this.big *= 10n ** BigInt(partDigits - this.scale);
      this.scale = partDigits;
    }
    const scale = this.scale;
    // The number times 10 ** scale, as a double when it has at most 15 digits.
    if (Math.max(wholeDigits, 1) + scale <= 15) {
      const part = partFrom >= 0 ? digitValue(text, partFrom, partEnd) * 10 ** (scale - partDigits) : 0;
      const magnitude = digitValue(text, start, wholeEnd) * 10 ** scale + part;
      const value = negative ? -magnitude : magnitude;
      if (Math.abs(this.small + value) < Number.MAX_SAFE_INTEGER) {
        this.small += value;
        return;
      }
    }
    const part = partFrom >= 0 ? onlyDigits(text, partFrom, partEnd) : "";
    const digits = BigInt((onlyDigits(text, start, wholeEnd) || "0") + part.padEnd(scale, "0"));
    this.big += BigInt(this.small) + (negative ? -digits : digits);
    this.small = 0;
  }

  result(): SumResult {
    if (this.tooLong) return { error: "A selected number exceeds 1,000 digits." };
    if (!this.found) return { none: true };
    const total = this.big + BigInt(this.small);
    const negative = total < 0n;
    let digitsText = (negative ? -total : total).toString();
    const scale = this.scale;
    if (this.fraction && scale > 0) {
      digitsText = digitsText.padStart(scale + 1, "0");
      digitsText = `${digitsText.slice(0, -scale)}.${digitsText.slice(-scale)}`;
    }
    return { total: (negative ? "-" : "") + digitsText };
  }
}

const digitCount = (text: string, from: number, to: number) => {
  let n = 0;
  for (let i = from; i < to; i++) if (isDigit(text.charCodeAt(i))) n++;
  return n;
};

/** The value of the digits in text[from, to), grouping characters skipped; exact for up to 15 digits. */
const digitValue = (text: string, from: number, to: number) => {
  let value = 0;
  for (let i = from; i < to; i++) {
    const code = text.charCodeAt(i);
    if (isDigit(code)) value = value * 10 + (code - 48);
  }
  return value;
};

const onlyDigits = (text: string, from: number, to: number) => text.slice(from, to).replace(/\D/g, "");

/** The exact sum of the numbers in the texts (or pieces of one text) with `grouping` allowed between digit groups. */
export function sumNumbers(texts: readonly string[] | SumInput, grouping: string): SumResult {
  const chars = [...grouping];
  if (chars.length > 1 || (chars.length === 1 && /[\d+\-\u2212\r\n]/.test(grouping))) return { error: groupingError };
  const { text, spans } = "spans" in texts ? texts : sumInput(texts);
  const sum = new ExactSum(grouping);
  for (let i = 0; i + 1 < spans.length && !sum.tooLong; i += 2) sum.addPiece(text, spans[i]!, spans[i + 1]!);
  return sum.result();
}

/** What "Sum selection…" adds: the rectangle's rows or the non-empty ranges. */
export function selectedForSum(state: EditorState): SumInput {
  const rect = rectangleOf(state);
  if (rect) return sumInput(rectangleRows(state, rect));
  const ranges = state.selection.ranges.filter((r) => !r.empty);
  const from = ranges[0]?.from ?? 0;
  const to = ranges[ranges.length - 1]?.to ?? 0;
  let selected = 0;
  for (const r of ranges) selected += r.to - r.from;
  if (to - from > 2 * selected) return sumInput(ranges.map((r) => state.sliceDoc(r.from, r.to)));
  // Ranges over most of a span (sorted, apart): one slice of the span, read piece by piece.
  const spans: number[] = [];
  for (const r of ranges) spans.push(r.from - from, r.to - from);
  return { text: state.sliceDoc(from, to), spans };
}

// Alignment

export type Alignment = "left" | "center" | "right";

function aligned(text: string, width: number, how: Alignment): string {
  const core = text.trim();
  const padding = Math.max(0, width - [...core].length);
  const before = how === "left" ? 0 : how === "right" ? padding : Math.floor(padding / 2);
  return " ".repeat(before) + core + " ".repeat(padding - before);
}

/** Tabs expanded to spaces from display column `at`. */
function expandTabs(text: string, at: number, tab: number): string {
  let out = "";
  let n = at;
  for (const ch of text) {
    if (ch === "\t") {
      const w = tab - (n % tab);
      out += " ".repeat(w);
      n += w;
    } else {
      out += ch;
      n++;
    }
  }
  return out;
}

/** Realigns each row's text within the rectangle's width, or each range within its own length. */
export function alignColumns(state: EditorState, how: Alignment): TransactionSpec | null {
  const tab = state.tabSize;
  const rect = rectangleOf(state);
  if (rect) {
    const { top, bottom, left, right } = boundsOf(rect);
    if (right === left) return null;
    const changes: ChangeSpec[] = [];
    for (let n = top; n <= bottom; n++) {
      const line = state.doc.line(n);
      if (displayWidth(line.text, tab) <= left) continue;
      const next = aligned(cellsText(line.text, left, right, tab), right - left, how);
      const span = spanOfColumns(line.text, left, right, tab);
      const insert = " ".repeat(span.padLeft) + next + " ".repeat(span.padRight);
      if (insert !== line.text.slice(span.from, span.to)) changes.push({ from: line.from + span.from, to: line.from + span.to, insert });
    }
    if (changes.length === 0) return null;
    const selection = rectangleSelection(state.changes(changes).apply(state.doc), tab, rect);
    return toolTransaction({ changes, selection, effects: setRectangle.of(rect) }, true);
  }
  const ranges = state.selection.ranges.filter((r) => !r.empty);
  if (ranges.length === 0) return null;
  if (ranges.some((r) => state.doc.lineAt(r.from).number !== state.doc.lineAt(r.to).number)) throw onePerLine;
  return replaceRanges(state, ranges, (i) => {
    const r = ranges[i]!;
    const text = expandTabs(state.sliceDoc(r.from, r.to), columnAt(state, r.from), tab);
    return aligned(text, [...text].length, how);
  });
}

// Insert text at intervals

export interface IntervalQuery {
  text: string;
  interval: number;
  start: number;
  /** The offset insertions may not pass. */
  limit: number;
  /** At most this many records (Infinity for no count). */
  count: number;
}

export const insertionLimit = "This operation exceeds the insertion limit. Process fewer records at a time.";

/** The offsets after every interval-th character from the start whose end does not pass the limit. */
export function intervalOffsets(doc: string, q: IntervalQuery): number[] {
  const at: number[] = [];
  let n = 0;
  for (let i = q.start; i < doc.length && at.length < q.count; ) {
    const unit = doc.charCodeAt(i);
    const next = i + (unit >= 0xd800 && unit <= 0xdbff && (doc.charCodeAt(i + 1) & 0xfc00) === 0xdc00 ? 2 : 1);
    if (next > q.limit) break;
    n++;
    if (n % q.interval === 0) {
      at.push(next);
      if (at.length > 250_000 || at.length * q.text.length > columnLimit) throw insertionLimit;
    }
    i = next;
  }
  return at;
}
