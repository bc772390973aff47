import { expect, test } from "vitest";
import { RowTotals, rowCount } from "./rowTotals";

test("row counts round the laid-out height and never fall below one row", () => {
  expect([rowCount(0, 20), rowCount(9, 20), rowCount(20, 20), rowCount(29, 20), rowCount(31, 20), rowCount(60, 20)]).toEqual([1, 1, 1, 1, 2, 3]);
});

test("totals number each line's first row after the rows before it; unmeasured lines have none", () => {
  const totals = new RowTotals();
  for (const rows of [1, 3, 1]) totals.push(rows);
  expect([1, 2, 3, 4].map((n) => totals.before(n))).toEqual([0, 1, 4, 5]);
  expect([1, 2, 3, 4].map((n) => totals.rowsOf(n))).toEqual([1, 3, 1, undefined]);
  expect(totals.before(5)).toBeUndefined();
  totals.keep(5);
  expect(totals.measured).toBe(3);
  totals.keep(1);
  expect([totals.measured, totals.before(2), totals.rowsOf(2)]).toEqual([1, 1, undefined]);
  totals.clear();
  expect([totals.measured, totals.before(1), totals.rowsOf(1)]).toEqual([0, 0, undefined]);
});

test("the gutter's digits follow the total row count, unmeasured lines counting one each", () => {
  const totals = new RowTotals();
  expect(totals.digits(9)).toBe(1);
  totals.push(1);
  expect(totals.digits(9)).toBe(1);
  totals.push(2);
  expect(totals.digits(9)).toBe(2);
  expect(totals.digits(0)).toBe(1);
});
