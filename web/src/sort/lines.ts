// Sorting lines by keys: each line's keys are taken once, natural-order
// classes and values worked out once, and an index array is sorted with a
// stable comparator. Duplicate removal runs over the sorted lines.

import { codeUnitOrder, collator } from "../text/collation";
import { packedSort, positionSpan, radixOrder } from "../text/packedOrder";

/** A further key: a field number with an optional character range, or a column range. */
export interface KeySpec {
  start: number;
  end?: number;
  characters?: CharacterRange;
}

export interface CharacterRange {
  start: number;
  end?: number;
}

export interface SortOptions {
  descending: boolean;
  key: "line" | "columns" | "field";
  start: number;
  end?: number;
  characters?: CharacterRange;
  /** Absent means tab. */
  delimiter?: string;
  /** Present for display columns. */
  visualTabSize?: number;
  secondary: KeySpec[];
  numeric: boolean;
  useLocale: boolean;
  ignoreCase: boolean;
  removeDuplicates: boolean;
  duplicateMatch: "all" | "any";
  /** 1-based key indexes; absent means every key. */
  duplicateKeys?: number[];
}

export const defaultSortOptions: SortOptions = {
  descending: false,
  key: "line",
  start: 1,
  secondary: [],
  numeric: false,
  useLocale: false,
  ignoreCase: false,
  removeDuplicates: false,
  duplicateMatch: "all",
};

/** Code points `start` to `end` (1-based, inclusive; absent end: to the end). */
export function codePointRange(text: string, start: number, end?: number): string {
  let at = 0;
  let n = 1;
  while (n < start && at < text.length) {
    at += isPairAt(text, at) ? 2 : 1;
    n++;
  }
  if (end === undefined) return text.slice(at);
  let to = at;
  while (n <= end && to < text.length) {
    to += isPairAt(text, to) ? 2 : 1;
    n++;
  }
  return text.slice(at, to);
}

function isPairAt(text: string, i: number): boolean {
  const unit = text.charCodeAt(i);
  return unit >= 0xd800 && unit <= 0xdbff && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00;
}

/**
 * Display columns `start` to `end` (1-based, inclusive) with tabs expanded:
 * a tab partly inside the range gives the spaces that overlap it.
 */
export function displayColumnRange(text: string, tabSize: number, start: number, end?: number): string {
  const from = start - 1;
  const to = end ?? Number.POSITIVE_INFINITY;
  let out = "";
  let column = 0;
  for (let i = 0; i < text.length && column < to; ) {
    const tab = text.charCodeAt(i) === 9;
    const width = tab ? tabSize - (column % tabSize) : 1;
    const step = tab ? 1 : isPairAt(text, i) ? 2 : 1;
    if (column + width > from) {
      if (tab) out += " ".repeat(Math.min(column + width, to) - Math.max(column, from));
      else out += text.slice(i, i + step);
    }
    column += width;
    i += step;
  }
  return out;
}

/** The primary spec followed by the secondary ones; the entire line has one key. */
function keySpecs(o: SortOptions): KeySpec[] {
  if (o.key === "line") return [{ start: 1 }];
  return [{ start: o.start, end: o.end, characters: o.characters }, ...o.secondary];
}

/** Field `n` (1-based) of a line, empty when it has fewer. */
function fieldAt(line: string, delimiter: string, n: number): string {
  let from = 0;
  for (let k = 1; k < n; k++) {
    const at = line.indexOf(delimiter, from);
    if (at === -1) return "";
    from = at + delimiter.length;
  }
  const end = line.indexOf(delimiter, from);
  return end === -1 ? line.slice(from) : line.slice(from, end);
}

/** The function taking one spec's key from a line (case not yet folded). */
function keyTaker(spec: KeySpec, o: SortOptions): (line: string) => string {
  if (o.key === "line") return (line) => line;
  if (o.key === "field") {
    const delimiter = o.delimiter ?? "\t";
    const chars = spec.characters;
    return chars
      ? (line) => codePointRange(fieldAt(line, delimiter, spec.start), chars.start, chars.end)
      : (line) => fieldAt(line, delimiter, spec.start);
  }
  const size = o.visualTabSize;
  if (size !== undefined) return (line) => displayColumnRange(line, size, spec.start, spec.end);
  return (line) => codePointRange(line, spec.start, spec.end);
}

const folds = (o: SortOptions): boolean => o.ignoreCase && !o.useLocale;

/** A line's key texts, one per spec. */
export function extractKeys(line: string, o: SortOptions): string[] {
  return keySpecs(o).map((spec) => {
    const key = keyTaker(spec, o)(line);
    return folds(o) ? key.toLowerCase() : key;
  });
}

/** Natural-order classes: blank before numbers before text. */
export const KeyClass = { Blank: 0, Number: 1, Text: 2 } as const;
export type KeyClass = (typeof KeyClass)[keyof typeof KeyClass];

const numberPattern = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?\s*$/;

/** A key's natural-order class and, for a number, its value. */
export function classify(key: string): { kind: KeyClass; value: number } {
  if (key.trim() === "") return { kind: KeyClass.Blank, value: 0 };
  if (numberPattern.test(key)) return { kind: KeyClass.Number, value: Number(key) };
  return { kind: KeyClass.Text, value: 0 };
}

/** Natural order: blank, then numbers by value, then text; ties and texts by the numeric collator. */
export function naturalKeyCompare(a: string, kindA: KeyClass, valueA: number, b: string, kindB: KeyClass, valueB: number): number {
  if (kindA !== kindB) return kindA - kindB;
  if (kindA === KeyClass.Number && valueA !== valueB) return valueA < valueB ? -1 : 1;
  if (a === b) return 0;
  return collator("naturalFull").compare(a, b);
}

/** Key texts by key: `keys[k][i]` is key k of line i. */
function keyColumns(lines: readonly string[], o: SortOptions): string[][] {
  const fold = folds(o);
  if (o.key === "line" && !fold) return [lines as string[]];
  return keySpecs(o).map((spec) => {
    const take = keyTaker(spec, o);
    const column = new Array<string>(lines.length);
    for (let i = 0; i < lines.length; i++) {
      const key = take(lines[i]!);
      column[i] = fold ? key.toLowerCase() : key;
    }
    return column;
  });
}

// Large sorts go through the engine's native numeric sort (packedSort): a
// coarse key that agrees with the full order, and only runs of equal coarse
// keys compared in full.
const smallRun = 48;

/**
 * Four code units from `at` as one 32-bit key: a unit as itself plus one, 0
 * past the end; a unit of 254 or more and everything after it as 255.
 */
function fourUnits(text: string, at: number): number {
  let key = 0;
  let capped = false;
  for (let k = 0; k < 4; k++) {
    let unit = 255;
    if (!capped) {
      unit = at + k < text.length ? text.charCodeAt(at + k) + 1 : 0;
      if (unit >= 255) {
        unit = 255;
        capped = true;
      }
    }
    key = key * 256 + unit;
  }
  return key;
}

/** 0 to n - 1. */
function firstIndexes(n: number): number[] {
  const out = new Array<number>(n);
  for (let i = 0; i < n; i++) out[i] = i;
  return out;
}

/** Stable code-unit order of the strings at `items` (which are in increasing order), from offset `depth` on. */
function stringOrder(strings: readonly string[], items: number[], depth: number): number[] {
  if (items.length < smallRun || depth > 256) return items.sort((x, y) => codeUnitOrder(strings[x]!, strings[y]!));
  return packedSort(
    items,
    (i) => fourUnits(strings[i]!, depth),
    (run, key) => {
      // A unit past the end: the strings are equal. A capped unit: only a full comparison tells them apart.
      if (key % 256 === 0) return run;
      if (key % 256 === 255) return run.sort((x, y) => codeUnitOrder(strings[x]!, strings[y]!));
      return stringOrder(strings, run, depth + 4);
    },
  );
}

/** The ascending order read backwards, runs of equal items kept in their order. */
function reversed(order: number[], same: (x: number, y: number) => boolean): number[] {
  const out = order.slice().reverse();
  for (let from = 0; from < out.length; ) {
    let to = from + 1;
    while (to < out.length && same(out[from]!, out[to]!)) to++;
    if (to - from > 1) out.splice(from, to - from, ...out.slice(from, to).reverse());
    from = to;
  }
  return out;
}

/** Plain order of the keys joined by NUL (a tuple order while no key holds a NUL); undefined otherwise. */
function plainOrder(keys: string[][]): { order: number[]; joined: string[] } | undefined {
  let joined = keys[0]!;
  if (keys.length > 1) {
    for (const column of keys) for (const key of column) if (key.includes("\0")) return undefined;
    joined = joined.map((first, i) => keys.reduce((text, column, k) => (k === 0 ? text : text + "\0" + column[i]!), first));
  }
  if (joined.length >= positionSpan) return undefined;
  return { order: stringOrder(joined, firstIndexes(joined.length), 0), joined };
}

type Comparator = (x: number, y: number) => number;

/** The full comparison of two lines' keys, ascending. */
function fullComparator(keys: string[][], o: SortOptions, kinds: Uint8Array[], values: Float64Array[]): Comparator {
  let compareKey: (k: number, x: number, y: number) => number;
  if (o.useLocale) {
    const compare = collator(o.ignoreCase ? "accent" : "plain").compare;
    compareKey = (k, x, y) => compare(keys[k]![x]!, keys[k]![y]!);
  } else if (o.numeric) {
    compareKey = (k, x, y) =>
      naturalKeyCompare(keys[k]![x]!, kinds[k]![x]! as KeyClass, values[k]![x]!, keys[k]![y]!, kinds[k]![y]! as KeyClass, values[k]![y]!);
  } else {
    compareKey = (k, x, y) => codeUnitOrder(keys[k]![x]!, keys[k]![y]!);
  }
  const count = keys.length;
  return (x, y) => {
    for (let k = 0; k < count; k++) {
      const c = compareKey(k, x, y);
      if (c !== 0) return c;
    }
    return 0;
  };
}

/** A run sorted in full unless every item already compares equal to its first. */
function settle(run: number[], full: Comparator): number[] {
  for (let k = 1; k < run.length; k++) if (full(run[0]!, run[k]!) !== 0) return run.sort(full);
  return run;
}

const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/**
 * Natural order: blanks, then numbers, then texts. Numbers are ordered by
 * their values' bits made to order as unsigned 64-bit words; runs of equal
 * values are compared in full.
 */
function naturalOrder(n: number, kinds: Uint8Array, values: Float64Array, full: Comparator): number[] | undefined {
  if (!littleEndian) return undefined;
  const blanks: number[] = [];
  const texts: number[] = [];
  let count = 0;
  for (let i = 0; i < n; i++) {
    if (kinds[i] === KeyClass.Number) count++;
    else if (kinds[i] === KeyClass.Blank) blanks.push(i);
    else texts.push(i);
  }
  const lines = new Uint32Array(count);
  const highs = new Uint32Array(count);
  const lows = new Uint32Array(count);
  const value = new Float64Array(1);
  const bits = new Uint32Array(value.buffer);
  for (let i = 0, j = 0; i < n; i++) {
    if (kinds[i] !== KeyClass.Number) continue;
    value[0] = values[i]! + 0; // -0 as 0
    let low = bits[0]!;
    let high = bits[1]!;
    if (high & 0x80000000) {
      high = ~high >>> 0;
      low = ~low >>> 0;
    } else {
      high = (high | 0x80000000) >>> 0;
    }
    lines[j] = i;
    highs[j] = high;
    lows[j] = low;
    j++;
  }
  const order = radixOrder(highs, lows);
  const numbers = new Array<number>(count);
  for (let j = 0; j < count; j++) numbers[j] = lines[order[j]!]!;
  for (let from = 0; from < count; ) {
    const first = order[from]!;
    let to = from + 1;
    while (to < count && highs[order[to]!] === highs[first] && lows[order[to]!] === lows[first]) to++;
    if (to - from > 1) {
      const run = settle(numbers.slice(from, to), full);
      for (let j = from; j < to; j++) numbers[j] = run[j - from]!;
    }
    from = to;
  }
  return [...settle(blanks, full), ...numbers, ...texts.sort(full)];
}

function classesOf(keys: string[][], o: SortOptions): { kinds: Uint8Array[]; values: Float64Array[] } {
  if (!o.numeric || o.useLocale) return { kinds: [], values: [] };
  const n = keys[0]!.length;
  const kinds = keys.map(() => new Uint8Array(n));
  const values = keys.map(() => new Float64Array(n));
  keys.forEach((column, k) => {
    const kind = kinds[k]!;
    const value = values[k]!;
    for (let i = 0; i < n; i++) {
      const key = column[i]!;
      if (key.trim() === "") kind[i] = KeyClass.Blank;
      else if (numberPattern.test(key)) {
        kind[i] = KeyClass.Number;
        value[i] = Number(key);
      } else kind[i] = KeyClass.Text;
    }
  });
  return { kinds, values };
}

/** The sorted order of the lines' indexes: stable, descending reversing the comparison only. */
function lineOrder(keys: string[][], o: SortOptions): number[] {
  const n = keys[0]!.length;
  const { kinds, values } = classesOf(keys, o);
  const full = fullComparator(keys, o, kinds, values);
  let order: number[];
  let same: (x: number, y: number) => boolean = (x, y) => full(x, y) === 0;
  const plain = !o.numeric && !o.useLocale ? plainOrder(keys) : undefined;
  if (plain) {
    order = plain.order;
    same = (x, y) => plain.joined[x] === plain.joined[y];
  } else {
    // The engine's sort is stable: equal lines keep their order.
    order = (o.numeric && !o.useLocale ? naturalOrder(n, kinds[0]!, values[0]!, full) : undefined) ?? firstIndexes(n).sort(full);
  }
  return o.descending ? reversed(order, same) : order;
}

/** The lines sorted by the options' keys, duplicates removed when asked. */
export function sortLines(lines: readonly string[], o: SortOptions): string[] {
  if (lines.length === 0) return [];
  const keys = keyColumns(lines, o);
  const order = lineOrder(keys, o);
  if (!o.removeDuplicates || lines.length < 2) return order.map((i) => lines[i]!);
  return removeDuplicates(order, lines, keys, o);
}

function removeDuplicates(order: number[], lines: readonly string[], keys: string[][], o: SortOptions): string[] {
  const count = keys.length;
  const chosen = (o.duplicateKeys ?? []).map((n) => n - 1).filter((k) => k >= 0 && k < count);
  const indexes = chosen.length > 0 ? chosen : Array.from({ length: count }, (_, k) => k);
  const fold = o.ignoreCase ? (k: string) => k.toLowerCase() : (k: string) => k;
  const kept: string[] = [];
  if (o.duplicateMatch === "all") {
    const seen = new Set<string>();
    for (const i of order) {
      const combination = JSON.stringify(indexes.map((k) => fold(keys[k]![i]!)));
      if (seen.has(combination)) continue;
      seen.add(combination);
      kept.push(lines[i]!);
    }
    return kept;
  }
  const seen = indexes.map(() => new Set<string>());
  for (const i of order) {
    const checked = indexes.map((k) => fold(keys[k]![i]!));
    if (checked.some((key, n) => seen[n]!.has(key))) continue;
    checked.forEach((key, n) => seen[n]!.add(key));
    kept.push(lines[i]!);
  }
  return kept;
}
