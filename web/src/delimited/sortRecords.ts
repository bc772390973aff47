// Sorting delimited records by one column, each record kept as its raw text.

import { collator } from "../text/collation";
import { classify, naturalKeyCompare } from "../sort/lines";
import { joinRecords, readRecords } from "./records";

export interface RecordSort {
  column: number;
  header: boolean;
  natural: boolean;
  descending: boolean;
}

export function readColumnNumber(entry: string): number {
  const t = entry.trim();
  if (!/^\d+$/.test(t) || Number(t) < 1) throw "Enter a column number starting at 1.";
  return Number(t);
}

/** The text with its records in the order of the column's values. */
export function sortRecords(text: string, separator: string, how: RecordSort): string {
  const records = [...readRecords(text, separator)];
  const head = how.header ? records.slice(0, 1) : [];
  const body = how.header ? records.slice(1) : records;
  if (!records.some((r) => r.fields.length >= how.column)) throw "That column does not appear in this document.";
  const keyed = body.map((r, index) => {
    const key = r.fields[how.column - 1]?.value ?? "";
    const c = classify(key);
    return { raw: text.slice(r.from, r.to), key, kind: c.kind, value: c.value, index };
  });
  const compare = how.natural ? undefined : collator("plain").compare;
  const sign = how.descending ? -1 : 1;
  keyed.sort((a, b) => {
    const c = compare ? compare(a.key, b.key) : naturalKeyCompare(a.key, a.kind, a.value, b.key, b.kind, b.value);
    return sign * c || a.index - b.index;
  });
  const raws = [...head.map((r) => text.slice(r.from, r.to)), ...keyed.map((k) => k.raw)];
  return joinRecords(raws, text);
}
