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

export function ranks(): RankTable | null {
  const natural = collator("natural");
  if (!table || table.compare !== natural.compare) table = { compare: natural.compare, ranks: buildRanks(natural.compare) };
  return table.ranks;
}

/** A length that compares as a number, in one-byte characters: its digit count, then its base-127 digits. */
function lengthKey(length: number): string {
  let digits = "";
  do {
    digits = String.fromCharCode(0x80 + (length % 127)) + digits;
    length = Math.floor(length / 127);
  } while (length > 0);
  return String.fromCharCode(0x80 + digits.length) + digits;
}

/** The key of a printable-ASCII line, or null for any other line. */
function keyOf(line: string, t: RankTable): string | null {
  let key = "";
  for (let i = 0; i < line.length; ) {
    const code = line.charCodeAt(i);
    if (code < 0x20 || code > 0x7e) return null;
    if (code >= 0x30 && code <= 0x39) {
      let end = i;
      while (end < line.length && line.charCodeAt(end) >= 0x30 && line.charCodeAt(end) <= 0x39) end++;
      let start = i;
      while (start < end - 1 && line.charCodeAt(start) === 0x30) start++;
      // A digit run: its class, its length without leading zeros, then its digits.
      key += t.digit + lengthKey(end - start) + line.slice(start, end);
      i = end;
      continue;
    }
    key += t.keys[code - 0x20];
    i++;
  }
  return key;
}

/** Every difference, then code units: the order among lines equal in base order. */
function tieBreak(a: string, b: string): number {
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
  for (let i = 0; i < lines.length; i++) {
    const key = t ? keyOf(lines[i]!, t) : null;
    if (key === null) others.push(lines[i]!);
    else keyed.push(`${key}\u0000${i}`);
  }
  // The decorated keys sort natively; runs of equal keys then take the tie-break.
  keyed.sort();
  const fast: string[] = [];
  for (let start = 0; start < keyed.length; ) {
    const key = keyed[start]!.slice(0, keyed[start]!.lastIndexOf("\u0000"));
    let end = start + 1;
    while (end < keyed.length && keyed[end]!.startsWith(key) && keyed[end]!.lastIndexOf("\u0000") === key.length) end++;
    const run = keyed.slice(start, end).map((k) => lines[Number(k.slice(key.length + 1))]!);
    if (run.length > 1) run.sort(tieBreak);
    fast.push(...run);
    start = end;
  }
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
