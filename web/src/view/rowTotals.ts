// The running totals of visual rows per line for wrapped-row numbering.

/** Rows of a laid-out line: its height in line heights, at least one. */
export const rowCount = (height: number, lineHeight: number): number => Math.max(1, Math.round(height / lineHeight));

/** Row counts measured from the first line on, kept as running totals. */
export class RowTotals {
  /** totals[i]: the rows of lines 1 to i + 1. */
  private totals: number[] = [];

  get measured(): number {
    return this.totals.length;
  }

  clear(): void {
    this.totals = [];
  }

  /** Keeps the counts of the first `lines` lines only. */
  keep(lines: number): void {
    if (lines < this.totals.length) this.totals.length = Math.max(0, lines);
  }

  /** Adds the next line's row count. */
  push(rows: number): void {
    this.totals.push((this.totals[this.totals.length - 1] ?? 0) + rows);
  }

  /** The rows of the lines before line `n` (from 1), when every one of them is measured. */
  before(n: number): number | undefined {
    if (n < 1 || n - 1 > this.totals.length) return undefined;
    return n === 1 ? 0 : this.totals[n - 2];
  }

  /** The rows of line `n`, once measured. */
  rowsOf(n: number): number | undefined {
    const before = this.before(n);
    return before === undefined || n > this.totals.length ? undefined : this.totals[n - 1]! - before;
  }

  /** Digits of the total row count of `lines` lines, an unmeasured line counting as one row. */
  digits(lines: number): number {
    const total = (this.totals[this.totals.length - 1] ?? 0) + Math.max(0, lines - this.totals.length);
    return String(Math.max(1, total)).length;
  }
}
