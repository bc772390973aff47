// Sorting lines by keys: each line's keys are taken once, natural-order
// classes and values worked out once, and an index array is sorted with a
// stable comparator. Duplicate removal runs over the sorted lines.

import { codeUnitOrder, collator } from "../text/collation";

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

/** A line's key texts, one per spec. */
export function extractKeys(line: string, o: SortOptions): string[] {
  const specs = keySpecs(o);
  let keys: string[];
  if (o.key === "line") keys = [line];
  else if (o.key === "field") {
    const fields = line.split(o.delimiter ?? "\t");
    keys = specs.map((s) => {
      const field = fields[s.start - 1] ?? "";
      return s.characters ? codePointRange(field, s.characters.start, s.characters.end) : field;
    });
  } else if (o.visualTabSize !== undefined) {
    const size = o.visualTabSize;
    keys = specs.map((s) => displayColumnRange(line, size, s.start, s.end));
  } else {
    keys = specs.map((s) => codePointRange(line, s.start, s.end));
  }
  return o.ignoreCase && !o.useLocale ? keys.map((k) => k.toLowerCase()) : keys;
}

/** Natural-order classes: blank before numbers before text. */
export const KeyClass = { Blank: 0, Number: 1, Text: 2 } as const;
export type KeyClass = (typeof KeyClass)[keyof typeof KeyClass];

const numberPattern = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?\s*$/;

/** A key's natural-order class and, for a number, its value. */
export function classify(key: string): { kind: KeyClass; value: number } {
  if (key.trim() === "") return { kind: KeyClass.Blank, value: 0 };
  if (numberPattern.test(key)) return { kind: KeyClass.Number, value: Number(key.trim()) };
  return { kind: KeyClass.Text, value: 0 };
}

/** Natural order: blank, then numbers by value, then text; ties and texts by the numeric collator. */
export function naturalKeyCompare(a: string, kindA: KeyClass, valueA: number, b: string, kindB: KeyClass, valueB: number): number {
  if (kindA !== kindB) return kindA - kindB;
  if (kindA === KeyClass.Number && valueA !== valueB) return valueA < valueB ? -1 : 1;
  if (kindA === KeyClass.Blank && a === b) return 0;
  return collator("naturalFull").compare(a, b);
}

interface Decorated {
  keys: string[];
  kinds?: Uint8Array;
  values?: Float64Array;
}

function decorate(lines: readonly string[], o: SortOptions): Decorated[] {
  return lines.map((line) => {
    const keys = extractKeys(line, o);
    if (!o.numeric || o.useLocale) return { keys };
    const kinds = new Uint8Array(keys.length);
    const values = new Float64Array(keys.length);
    keys.forEach((k, i) => {
      const c = classify(k);
      kinds[i] = c.kind;
      values[i] = c.value;
    });
    return { keys, kinds, values };
  });
}

function keyComparator(o: SortOptions): (a: Decorated, b: Decorated, i: number) => number {
  if (o.useLocale) {
    const compare = collator(o.ignoreCase ? "accent" : "plain").compare;
    return (a, b, i) => compare(a.keys[i]!, b.keys[i]!);
  }
  if (o.numeric) {
    return (a, b, i) => naturalKeyCompare(a.keys[i]!, a.kinds![i]! as KeyClass, a.values![i]!, b.keys[i]!, b.kinds![i]! as KeyClass, b.values![i]!);
  }
  return (a, b, i) => codeUnitOrder(a.keys[i]!, b.keys[i]!);
}

/** The lines sorted by the options' keys, duplicates removed when asked. */
export function sortLines(lines: readonly string[], o: SortOptions): string[] {
  const decorated = decorate(lines, o);
  const compareKey = keyComparator(o);
  const count = decorated[0]?.keys.length ?? 0;
  const sign = o.descending ? -1 : 1;
  const order = new Uint32Array(lines.length);
  for (let i = 0; i < order.length; i++) order[i] = i;
  // A typed array sorts in place without boxing; the index decides ties, so the order is stable.
  order.sort((x, y) => {
    const a = decorated[x]!;
    const b = decorated[y]!;
    for (let k = 0; k < count; k++) {
      const c = compareKey(a, b, k);
      if (c !== 0) return sign * c;
    }
    return x - y;
  });
  if (!o.removeDuplicates || lines.length < 2) return Array.from(order, (i) => lines[i]!);
  return removeDuplicates(order, lines, decorated, o);
}

function removeDuplicates(order: Uint32Array, lines: readonly string[], decorated: Decorated[], o: SortOptions): string[] {
  const count = decorated[0]?.keys.length ?? 0;
  const checked = (o.duplicateKeys ?? []).map((n) => n - 1).filter((k) => k >= 0 && k < count);
  const indexes = checked.length > 0 ? checked : Array.from({ length: count }, (_, k) => k);
  const fold = o.ignoreCase ? (k: string) => k.toLowerCase() : (k: string) => k;
  const kept: string[] = [];
  if (o.duplicateMatch === "all") {
    const seen = new Set<string>();
    for (const i of order) {
      const keys = decorated[i]!.keys;
      const combination = JSON.stringify(indexes.map((k) => fold(keys[k]!)));
      if (seen.has(combination)) continue;
      seen.add(combination);
      kept.push(lines[i]!);
    }
    return kept;
  }
  const seen = indexes.map(() => new Set<string>());
  for (const i of order) {
    const keys = indexes.map((k) => fold(decorated[i]!.keys[k]!));
    if (keys.some((key, n) => seen[n]!.has(key))) continue;
    keys.forEach((key, n) => seen[n]!.add(key));
    kept.push(lines[i]!);
  }
  return kept;
}
