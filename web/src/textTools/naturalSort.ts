// Natural line order with a fast path: printable-ASCII lines are decorated
// once with a key whose plain comparison gives the collator's base order
// (numbers by value), so most comparisons skip the collator. Other lines,
// and ties, go to the collator.

import { codeUnitOrder, collator } from "../text/collation";

interface RankTable {
  /** Key character of each printable ASCII character, by code - 0x20. */
  keys: string[];
  /** Key character of a digit run. */
  digit: string;
}

let table: { compare: Intl.Collator["compare"]; ranks: RankTable | null } | undefined;

/**
 * Ranks of the 95 printable ASCII characters taken from the collator; null
 * when they do not reproduce it on every pair, or the digits are not
 * neighbours in its order.
 */
function buildRanks(compare: (a: string, b: string) => number): RankTable | null {
  const chars = Array.from({ length: 95 }, (_, i) => String.fromCharCode(0x20 + i));
  const sorted = [...chars].sort(compare);
  const rank = new Map<string, number>();
  let r = 0;
  sorted.forEach((ch, i) => {
    if (i > 0 && compare(sorted[i - 1]!, ch) !== 0) r++;
    rank.set(ch, r);
  });
  for (const a of chars) {
    for (const b of chars) {
      const expected = Math.sign(compare(a, b));
      if (Math.sign(rank.get(a)! - rank.get(b)!) !== expected) return null;
    }
  }
  const digitRanks = "0123456789".split("").map((d) => rank.get(d)!);
  const low = Math.min(...digitRanks);
  const high = Math.max(...digitRanks);
  if (chars.some((ch) => !/\d/.test(ch) && rank.get(ch)! >= low && rank.get(ch)! <= high)) return null;
  return { keys: chars.map((ch) => String.fromCharCode(0x21 + rank.get(ch)!)), digit: String.fromCharCode(0x21 + low) };
}

function ranks(): RankTable | null {
  const natural = collator("natural");
  if (!table || table.compare !== natural.compare) table = { compare: natural.compare, ranks: buildRanks(natural.compare) };
  return table.ranks;
}

/** Writes a length that compares as a number: its digit count, then its base-127 digits (one-byte characters). */
function writeLength(out: Uint16Array, at: number, length: number): number {
  let digits = 0;
  for (let n = length; ; n = Math.floor(n / 127)) {
    digits++;
    if (n < 127) break;
  }
  out[at++] = 0x80 + digits;
  for (let k = digits - 1; k >= 0; k--) out[at++] = 0x80 + (Math.floor(length / 127 ** k) % 127);
  return at;
}

const utf16 = new TextDecoder("utf-16le");

/**
 * The keys of the printable-ASCII lines (null for the others), built in one
 * pass over all lines into one buffer: each character becomes its rank, each
 * digit run its class, its length without leading zeros and its digits.
 */
function keysOf(lines: readonly string[], t: RankTable): Array<string | null> {
  const ranks = t.keys.map((k) => k.charCodeAt(0));
  const digit = t.digit.charCodeAt(0);
  let out = new Uint16Array(64);
  let at = 0;
  const ascii = new Uint8Array(lines.length);
  for (let n = 0; n < lines.length; n++) {
    const line = lines[n]!;
    if (out.length < at + line.length * 4 + 8) {
      const grown = new Uint16Array(Math.max(out.length * 2, at + line.length * 4 + 8));
      grown.set(out.subarray(0, at));
      out = grown;
    }
    const start = at;
    let printable = true;
    for (let i = 0; i < line.length; ) {
      const code = line.charCodeAt(i);
      if (code < 0x20 || code > 0x7e) {
        printable = false;
        break;
      }
      if (code < 0x30 || code > 0x39) {
        out[at++] = ranks[code - 0x20]!;
        i++;
        continue;
      }
      let end = i;
      while (end < line.length && line.charCodeAt(end) >= 0x30 && line.charCodeAt(end) <= 0x39) end++;
      let first = i;
      while (first < end - 1 && line.charCodeAt(first) === 0x30) first++;
      out[at++] = digit;
      at = writeLength(out, at, end - first);
      for (let k = first; k < end; k++) out[at++] = line.charCodeAt(k);
      i = end;
    }
    if (!printable) at = start;
    ascii[n] = printable ? 1 : 0;
    out[at++] = 0x0a;
  }
  const keys = utf16.decode(out.subarray(0, at)).split("\n");
  return lines.map((_, n) => (ascii[n] ? keys[n]! : null));
}

/** Every difference, then code units: the order among lines equal in base order. */
function tieBreak(a: string, b: string): number {
  if (a === b) return 0;
  return collator("naturalFull").compare(a, b) || codeUnitOrder(a, b);
}

export function naturalCompare(a: string, b: string): number {
  return collator("natural").compare(a, b) || tieBreak(a, b);
}

/** The lines in natural order (reversed when descending). */
export function naturalSort(lines: readonly string[], descending = false): string[] {
  const t = ranks();
  const keyed: string[] = [];
  const others: string[] = [];
  const keys = t ? keysOf(lines, t) : [];
  for (let i = 0; i < lines.length; i++) {
    const key = keys[i] ?? null;
    if (key === null) others.push(lines[i]!);
    else keyed.push(`${key}\u0000${i}`);
  }
  // The decorated keys sort natively; runs of equal keys then take the tie-break.
  keyed.sort();
  const fast: string[] = new Array<string>(keyed.length);
  let runStart = 0;
  let previous = "";
  const closeRun = (end: number) => {
    if (end - runStart < 2) return;
    const run = fast.slice(runStart, end).sort(tieBreak);
    for (let k = 0; k < run.length; k++) fast[runStart + k] = run[k]!;
  };
  for (let i = 0; i < keyed.length; i++) {
    const decorated = keyed[i]!;
    const split = decorated.lastIndexOf("\u0000");
    let index = 0;
    for (let c = split + 1; c < decorated.length; c++) index = index * 10 + decorated.charCodeAt(c) - 48;
    const key = decorated.substring(0, split);
    if (i > 0 && key !== previous) {
      closeRun(i);
      runStart = i;
    }
    fast[i] = lines[index]!;
    previous = key;
  }
  closeRun(keyed.length);
  others.sort(naturalCompare);
  const merged = merge(fast, others);
  return descending ? merged.reverse() : merged;
}

function merge(a: string[], b: string[]): string[] {
  if (b.length === 0) return a;
  if (a.length === 0) return b;
  const out: string[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) out.push(naturalCompare(a[i]!, b[j]!) <= 0 ? a[i++]! : b[j++]!);
  while (i < a.length) out.push(a[i++]!);
  while (j < b.length) out.push(b[j++]!);
  return out;
}
