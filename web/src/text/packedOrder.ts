// Orders without a comparison function per pair: by the engine's native
// numeric sort, each item packing a coarse key (a whole number below 2^32)
// that agrees with the full order and its position in the list, so the sort
// stays stable, runs of equal coarse keys handed back to be ordered further;
// or by a radix sort of 64-bit words.

/** Items per sort: positions take the low 21 bits of a double's 53. */
export const positionSpan = 2 ** 21;

/** `items` (fewer than `positionSpan`) sorted by their coarse keys; `run` orders each run of equal keys longer than one. */
export function packedSort(items: number[], coarse: (item: number) => number, run: (items: number[], key: number) => number[]): number[] {
  const m = items.length;
  const packed = new Float64Array(m);
  for (let j = 0; j < m; j++) packed[j] = coarse(items[j]!) * positionSpan + j;
  packed.sort();
  const out = new Array<number>(m);
  const keys = new Float64Array(m);
  for (let j = 0; j < m; j++) {
    const key = Math.floor(packed[j]! / positionSpan);
    keys[j] = key;
    out[j] = items[packed[j]! - key * positionSpan]!;
  }
  for (let from = 0; from < m; ) {
    let to = from + 1;
    while (to < m && keys[to] === keys[from]) to++;
    if (to - from > 1) {
      const sorted = run(out.slice(from, to), keys[from]!);
      for (let j = from; j < to; j++) out[j] = sorted[j - from]!;
    }
    from = to;
  }
  return out;
}

/** Positions 0 to count - 1 ordered by the unsigned 64-bit words (high, low) at them: stable, 16 bits a pass. */
export function radixOrder(high: Uint32Array, low: Uint32Array): Uint32Array {
  const count = high.length;
  let order = new Uint32Array(count);
  for (let j = 0; j < count; j++) order[j] = j;
  let spare = new Uint32Array(count);
  const buckets = new Uint32Array(65536);
  for (let pass = 0; pass < 4; pass++) {
    const words = pass < 2 ? low : high;
    const shift = pass % 2 === 0 ? 0 : 16;
    buckets.fill(0);
    for (let j = 0; j < count; j++) buckets[(words[j]! >>> shift) & 0xffff]!++;
    if (buckets[(words[0]! >>> shift) & 0xffff] === count) continue;
    let sum = 0;
    for (let d = 0; d < 65536; d++) {
      const size = buckets[d]!;
      buckets[d] = sum;
      sum += size;
    }
    for (let j = 0; j < count; j++) {
      const at = order[j]!;
      spare[buckets[(words[at]! >>> shift) & 0xffff]!++] = at;
    }
    [order, spare] = [spare, order];
  }
  return order;
}
