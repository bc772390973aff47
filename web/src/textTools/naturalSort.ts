// Natural line order without a collation per pair of lines: each line becomes
// one key of small numbers (every character its rank in the collator's base
// order, every digit run its class, its length and its digits), the keys are
// ordered by the engine's numeric sort a few units at a time, and only lines
// whose keys are equal go to the collator. Printable ASCII ranks are checked
// against the collator pair by pair once. Other characters take their ranks
// from the collator too, but a collation is not always a rank per character
// (expansions, contractions, ignorables in context), so an order that
// involves them is checked line against neighbouring line afterwards; when a
// pair is out of order those lines are sorted with the collator instead.

import { codeUnitOrder, collator } from "../text/collation";
import { packedSort, positionSpan, radixOrder } from "../text/packedOrder";

interface RankTable {
  /** Unit of each printable ASCII character, by code - 0x20 (from 1). */
  ascii: Uint16Array;
  /** Unit of a digit run's class. */
  digit: number;
  /** Units of other code points: 0 for an ignorable one, -1 for one a key cannot hold. */
  others: Map<number, number>;
  /** Whether some unit is 256 or more. */
  wide: boolean;
}

const printable = Array.from({ length: 95 }, (_, i) => String.fromCharCode(0x20 + i));

/**
 * Ranks of the printable ASCII characters and of `extra` code points, taken
 * from the collator; null when the ASCII ranks do not reproduce it on every
 * pair, or the digits are not neighbours in its order. An extra character
 * ranked among the digits cannot be held by a key.
 */
function buildRanks(compare: (a: string, b: string) => number, extra: readonly number[]): RankTable | null {
  const chars = [...printable, ...extra.map((c) => String.fromCodePoint(c))];
  const sorted = [...chars].sort(compare);
  const rank = new Map<string, number>();
  let r = 0;
  sorted.forEach((ch, i) => {
    if (i > 0 && compare(sorted[i - 1]!, ch) !== 0) r++;
    rank.set(ch, r);
  });
  for (const a of printable) {
    for (const b of printable) {
      if (Math.sign(rank.get(a)! - rank.get(b)!) !== Math.sign(compare(a, b))) return null;
    }
  }
  const digitRanks = "0123456789".split("").map((d) => rank.get(d)!);
  const low = Math.min(...digitRanks);
  const high = Math.max(...digitRanks);
  if (printable.some((ch) => !/\d/.test(ch) && rank.get(ch)! >= low && rank.get(ch)! <= high)) return null;
  // Units are 16 bits.
  if (r + 1 > 0xffff) return null;
  const ascii = new Uint16Array(95);
  printable.forEach((ch, i) => (ascii[i] = rank.get(ch)! + 1));
  const others = new Map<number, number>();
  for (const code of extra) {
    const ch = String.fromCodePoint(code);
    const own = rank.get(ch)!;
    others.set(code, compare(ch, "") === 0 ? 0 : own >= low && own <= high ? -1 : own + 1);
  }
  return { ascii, digit: low + 1, others, wide: r + 1 >= 256 };
}

let asciiTable: { compare: Intl.Collator["compare"]; ranks: RankTable | null } | undefined;

function asciiRanks(compare: Intl.Collator["compare"]): RankTable | null {
  if (asciiTable?.compare !== compare) asciiTable = { compare, ranks: buildRanks(compare, []) };
  return asciiTable.ranks;
}

/** Length units of a digit run: its digit count, then its base-127 digits, each from 0x80. */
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

const isDigit = (code: number) => code >= 0x30 && code <= 0x39;

/** Line kinds: keyed from ASCII ranks alone, keyed with other ranks, or left to the collator. */
const Ascii = 0;
const Ranked = 1;
const Unkeyed = 2;

/** Units a printable ASCII line's key first gets: most orders are settled within them. */
const firstUnits = 32;

const otherThanPrintable = /[^\x20-\x7e]/;

/**
 * The lines' keys in one buffer. A printable ASCII line first gets only its
 * first units and the rest when an order reaches them (`extend`), since most
 * lines differ early; without `others` a line with another character has no
 * key, with it such a line is keyed whole unless it holds a character the
 * table cannot hold.
 */
class Keys {
  units = new Uint16Array(1024);
  at = 0;
  /** Line i's key is units[from[i]] up to units[to[i]]. */
  readonly from: Uint32Array;
  readonly to: Uint32Array;
  readonly kinds: Uint8Array;
  /** Whether line i's key holds only its first units so far. */
  readonly cut: Uint8Array;
  /** Whether line i's key equals the key of the line after it in the order found. */
  readonly tiesNext: Uint8Array;
  readonly wide: boolean;

  constructor(
    private readonly lines: readonly string[],
    private readonly t: RankTable,
    others: boolean,
  ) {
    const n = lines.length;
    this.from = new Uint32Array(n);
    this.to = new Uint32Array(n);
    this.kinds = new Uint8Array(n);
    this.cut = new Uint8Array(n);
    this.tiesNext = new Uint8Array(n);
    this.wide = t.wide;
    for (let i = 0; i < n; i++) {
      const line = lines[i]!;
      if (!otherThanPrintable.test(line)) this.write(i, firstUnits);
      else this.kinds[i] = others ? this.write(i, Infinity) : Unkeyed;
    }
  }

  /** The rest of a cut key: the whole key again at the end of the buffer. */
  extend(i: number): void {
    this.write(i, Infinity);
  }

  /** Writes line i's key, stopping after about `limit` units; answers its kind. */
  private write(i: number, limit: number): number {
    const line = this.lines[i]!;
    const { ascii, digit, others } = this.t;
    if (this.units.length < this.at + Math.min(line.length, limit) * 4 + 8) {
      const grown = new Uint16Array(Math.max(this.units.length * 2, this.at + line.length * 4 + 8));
      grown.set(this.units.subarray(0, this.at));
      this.units = grown;
    }
    const units = this.units;
    const start = this.at;
    let at = start;
    let kind = Ascii;
    let i2 = 0;
    for (; i2 < line.length && at - start < limit; ) {
      const code = line.charCodeAt(i2);
      if (code >= 0x20 && code <= 0x7e) {
        if (!isDigit(code)) {
          units[at++] = ascii[code - 0x20]!;
          i2++;
          continue;
        }
        let end = i2;
        while (end < line.length && isDigit(line.charCodeAt(end))) end++;
        let first = i2;
        while (first < end - 1 && line.charCodeAt(first) === 0x30) first++;
        units[at++] = digit;
        at = writeLength(units, at, end - first);
        for (let k = first; k < end; k++) units[at++] = line.charCodeAt(k);
        i2 = end;
        continue;
      }
      const point = line.codePointAt(i2)!;
      const unit = others.get(point);
      if (unit === undefined || unit < 0) {
        kind = Unkeyed;
        break;
      }
      kind = Ranked;
      if (unit > 0) units[at++] = unit;
      i2 += point > 0xffff ? 2 : 1;
    }
    if (kind === Unkeyed) at = start;
    this.from[i] = start;
    this.to[i] = at;
    this.cut[i] = kind !== Unkeyed && i2 < line.length ? 1 : 0;
    this.at = at;
    return kind;
  }
}

/** The code points outside printable ASCII of the lines that hold any, each once. */
function otherCharacters(lines: readonly string[]): number[] {
  const found = new Set<number>();
  for (const line of lines) {
    for (let i = 0; i < line.length; i++) {
      const code = line.charCodeAt(i);
      if (code >= 0x20 && code <= 0x7e) continue;
      const point = line.codePointAt(i)!;
      found.add(point);
      if (point > 0xffff) i++;
    }
  }
  return [...found];
}

/** Every difference, then code units: the order among lines equal in base order. */
function tieBreak(a: string, b: string): number {
  if (a === b) return 0;
  return collator("naturalFull").compare(a, b) || codeUnitOrder(a, b);
}

export function naturalCompare(a: string, b: string): number {
  return collator("natural").compare(a, b) || tieBreak(a, b);
}

const smallRun = 48;

/** Lexicographic order of two keys from unit `depth` on, a cut key extended when it is reached; a key that ends first goes first. */
function compareKeys(k: Keys, x: number, y: number, depth: number): number {
  for (let d = depth; ; ) {
    const units = k.units;
    const fx = k.from[x]!;
    const fy = k.from[y]!;
    const lx = k.to[x]! - fx;
    const ly = k.to[y]! - fy;
    const limit = Math.min(lx, ly);
    for (; d < limit; d++) {
      const diff = units[fx + d]! - units[fy + d]!;
      if (diff !== 0) return diff;
    }
    if (d >= lx && k.cut[x]) k.extend(x);
    else if (d >= ly && k.cut[y]) k.extend(y);
    else return lx - ly;
  }
}

/** Stable insertion order of a few items by their keys from unit `depth` on, equal neighbours marked. */
function insertionOrder(k: Keys, items: number[], depth: number): number[] {
  for (let i = 1; i < items.length; i++) {
    const item = items[i]!;
    let j = i - 1;
    for (; j >= 0 && compareKeys(k, items[j]!, item, depth) > 0; j--) items[j + 1] = items[j]!;
    items[j + 1] = item;
  }
  for (let i = 0; i + 1 < items.length; i++) if (compareKeys(k, items[i]!, items[i + 1]!, depth) === 0) k.tiesNext[items[i]!] = 1;
  return items;
}

/** Items whose keys are all equal: each ties with the next. */
function allEqual(k: Keys, items: number[]): number[] {
  for (let i = 0; i + 1 < items.length; i++) k.tiesNext[items[i]!] = 1;
  return items;
}

/** The units of `item`'s key from `depth` on packed into one 32-bit word (0 past its end). */
function word(k: Keys, item: number, depth: number, bits: number): number {
  const per = 32 / bits;
  if (k.cut[item] && k.from[item]! + depth + per > k.to[item]!) k.extend(item);
  const units = k.units;
  const from = k.from[item]! + depth;
  const end = k.to[item]!;
  let key = 0;
  for (let u = 0; u < per; u++) key = key * (1 << bits) + (from + u < end ? units[from + u]! : 0);
  return key;
}

/** Lists this long are first ordered by a radix sort of their keys' first two words. */
const radixRun = 4096;

/** Stable key order of `items` (in increasing order) from unit `depth` on. */
function keyOrder(k: Keys, items: number[], depth: number): number[] {
  if (items.length < smallRun || depth > 512) return insertionOrder(k, items, depth);
  const bits = k.wide ? 16 : 8;
  const per = 32 / bits;
  // A last unit of 0: the keys ended inside these units, so they are equal.
  const ended = (key: number) => key % (1 << bits) === 0;
  if (items.length >= radixRun) {
    const count = items.length;
    const high = new Uint32Array(count);
    const low = new Uint32Array(count);
    for (let j = 0; j < count; j++) {
      high[j] = word(k, items[j]!, depth, bits);
      low[j] = ended(high[j]!) ? 0 : word(k, items[j]!, depth + per, bits);
    }
    const order = radixOrder(high, low);
    const out = new Array<number>(count);
    for (let j = 0; j < count; j++) out[j] = items[order[j]!]!;
    for (let from = 0; from < count; ) {
      const h = high[order[from]!]!;
      const l = low[order[from]!]!;
      let to = from + 1;
      while (to < count && high[order[to]!] === h && low[order[to]!] === l) to++;
      if (to - from > 1 && (ended(h) || ended(l))) allEqual(k, out.slice(from, to));
      else if (to - from > 1) {
        const sorted = keyOrder(k, out.slice(from, to), depth + 2 * per);
        for (let j = from; j < to; j++) out[j] = sorted[j - from]!;
      }
      from = to;
    }
    return out;
  }
  return packedSort(
    items,
    (item) => word(k, item, depth, bits),
    (run, key) => (ended(key) ? allEqual(k, run) : keyOrder(k, run, depth + per)),
  );
}

/**
 * The lines in natural order. With `others` characters outside printable
 * ASCII are ranked too and the order is checked where a line not keyed from
 * ASCII alone meets its neighbour: undefined when a pair is out of order.
 */
function keyedSort(lines: readonly string[], t: RankTable, compare: Intl.Collator["compare"], others: boolean): string[] | undefined {
  let table = t;
  if (others) {
    const extra = otherCharacters(lines);
    if (extra.length === 0) return keyedSort(lines, t, compare, false);
    const ranked = buildRanks(compare, extra);
    if (!ranked) return undefined;
    table = ranked;
  }
  const k = new Keys(lines, table, others);
  const keyed: number[] = [];
  const unkeyed: number[] = [];
  for (let i = 0; i < lines.length; i++) (k.kinds[i] === Unkeyed ? unkeyed : keyed).push(i);
  const order = keyOrder(k, keyed, 0);
  // Equal keys: the collator's every difference, then code units.
  for (let from = 0; from < order.length; ) {
    let to = from + 1;
    while (to < order.length && k.tiesNext[order[to - 1]!]) to++;
    if (to - from > 1) {
      const run = order.slice(from, to).sort((x, y) => tieBreak(lines[x]!, lines[y]!));
      for (let j = from; j < to; j++) order[j] = run[j - from]!;
    }
    from = to;
  }
  const merged = mergeUnkeyed(lines, order, unkeyed.sort((x, y) => naturalCompare(lines[x]!, lines[y]!)));
  if (others) {
    for (let p = 0; p + 1 < merged.length; p++) {
      const x = merged[p]!;
      const y = merged[p + 1]!;
      if ((k.kinds[x] !== Ascii || k.kinds[y] !== Ascii) && naturalCompare(lines[x]!, lines[y]!) > 0) return undefined;
    }
  }
  return merged.map((i) => lines[i]!);
}

/** Each unkeyed line (in their order) after the keyed lines that do not go after it, found by halving. */
function mergeUnkeyed(lines: readonly string[], keyed: number[], unkeyed: number[]): number[] {
  if (unkeyed.length === 0) return keyed;
  const out: number[] = [];
  let low = 0;
  for (const u of unkeyed) {
    let high = keyed.length;
    let from = low;
    while (from < high) {
      const mid = (from + high) >>> 1;
      if (naturalCompare(lines[keyed[mid]!]!, lines[u]!) <= 0) from = mid + 1;
      else high = mid;
    }
    for (; low < from; low++) out.push(keyed[low]!);
    out.push(u);
  }
  for (; low < keyed.length; low++) out.push(keyed[low]!);
  return out;
}

/**
 * The lines in natural order with every character ranked: undefined when the
 * collator does not allow ASCII ranks, or the check of the order found a pair
 * out of order.
 */
export function rankedSort(lines: readonly string[]): string[] | undefined {
  const compare = collator("natural").compare;
  const t = lines.length < positionSpan ? asciiRanks(compare) : null;
  return t ? keyedSort(lines, t, compare, true) : undefined;
}

/** The lines in natural order (reversed when descending). */
export function naturalSort(lines: readonly string[], descending = false): string[] {
  const compare = collator("natural").compare;
  const t = lines.length < positionSpan ? asciiRanks(compare) : null;
  const sorted = t ? (rankedSort(lines) ?? keyedSort(lines, t, compare, false)!) : [...lines].sort(naturalCompare);
  return descending ? sorted.reverse() : sorted;
}
