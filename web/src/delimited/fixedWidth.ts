// Conversions between delimited records and fixed-width rows, the widths
// entry and the width scan, with their size guards.

import { codePointLength } from "../text/units";
import { joinRecords, readRecords, writeField } from "./records";

export const maxColumns = 128;
export const maxFieldWidth = 4096;
/** Size guards in UTF-16 code units. */
export const maxFixedOutput = 32 * 1024 * 1024;
export const maxDelimitedOutput = 16 * 1024 * 1024;

export const widthsHint =
  "Use comma-separated widths in Unicode characters. The last width repeats for additional fields. Enter ^t for a tab separator.";

const tooManyColumns = "Fixed-width conversion supports up to 128 columns.";

/** What a conversion to fixed width leaves on its tab for the way back. */
export interface FixedLayout {
  widths: number[];
  delimiter: string;
  retained: string;
}

export function readWidths(entry: string): number[] {
  const parts = entry.split(",").map((p) => p.trim());
  const widths = parts.map((p) => (/^[1-9]\d{0,3}$/.test(p) ? Number(p) : NaN));
  if (parts.length > maxColumns || widths.some((w) => !(w >= 1 && w <= maxFieldWidth))) {
    throw "Enter up to 128 comma-separated widths from 1 to 4,096.";
  }
  return widths;
}

function checkField(value: string): number {
  if (/[\t\r\n]/.test(value)) throw "Fixed-width conversion requires fields without tabs or line breaks.";
  const length = codePointLength(value);
  if (length > maxFieldWidth) throw "Fixed-width conversion supports up to 4,096 characters per field.";
  return length;
}

/** The widest field of each column (at least 1), over every record or the first. */
export function scanWidths(text: string, separator: string, quotes: string, firstOnly: boolean): number[] {
  const widths: number[] = [];
  for (const record of readRecords(text, separator, 0, quotes)) {
    if (record.fields.length > maxColumns) throw tooManyColumns;
    record.fields.forEach((f, i) => {
      widths[i] = Math.max(widths[i] ?? 1, checkField(f.value));
    });
    if (firstOnly) break;
  }
  return widths;
}

export const scannedText = (n: number): string => (n === 1 ? "Scanned 1 field." : `Scanned ${n} fields.`);

const widthAt = (widths: readonly number[], i: number): number => widths[Math.min(i, widths.length - 1)]!;

/** The records as fixed-width rows, and the layout of every column. */
export function toFixedWidth(text: string, separator: string, quotes: string, widths: readonly number[], keep: boolean): { text: string; layout: FixedLayout } {
  let count = 0;
  let columns = widths.length;
  for (const record of readRecords(text, separator, 0, quotes)) {
    count++;
    columns = Math.max(columns, record.fields.length);
    if (columns > maxColumns) throw tooManyColumns;
    record.fields.forEach((f, i) => {
      if (checkField(f.value) > widthAt(widths, i)) {
        throw `Record ${count}, field ${i + 1} exceeds its width. Increase it or scan the full document.`;
      }
    });
  }
  const all = Array.from({ length: columns }, (_, i) => widthAt(widths, i));
  const sum = all.reduce((a, b) => a + b, 0);
  const joiner = keep ? separator : "";
  if (count * (2 * sum + (columns - 1) * joiner.length + 1) > maxFixedOutput) throw "Fixed-width output would be too large.";
  const rows: string[] = [];
  for (const record of readRecords(text, separator, 0, quotes)) {
    const cells = all.map((width, i) => {
      const value = record.fields[i]?.value ?? "";
      return value + " ".repeat(width - codePointLength(value));
    });
    rows.push(cells.join(joiner));
  }
  const out = rows.join("\n") + (text.endsWith("\n") ? "\n" : "");
  return { text: out, layout: { widths: all, delimiter: separator, retained: keep ? separator : "" } };
}

/** Fixed-width rows cut into fields by the widths and written for the separator. */
export function toDelimited(text: string, separator: string, widths: readonly number[], retained: string): string {
  const body = text.endsWith("\n") ? text.slice(0, -1) : text;
  const lines = body.split("\n").map((line) => [...line]);
  const longest = lines.reduce((m, l) => Math.max(m, l.length), 0);
  const retainedPoints = [...retained];
  const all = widths.slice();
  let total = all.reduce((a, b) => a + b, 0) + (all.length - 1) * retainedPoints.length;
  while (total < longest) {
    all.push(all[all.length - 1]!);
    total += all[all.length - 1]! + retainedPoints.length;
  }
  if (all.length > maxColumns) throw tooManyColumns;
  const records: string[] = [];
  let size = 0;
  lines.forEach((chars, n) => {
    let at = 0;
    const fields = all.map((width, i) => {
      if (i > 0 && at < chars.length && retainedPoints.length > 0) {
        if (chars.slice(at, at + retainedPoints.length).join("") !== retained) {
          throw `Missing separator at the specified field boundary on line ${n + 1}.`;
        }
        at += retainedPoints.length;
      }
      const value = chars.slice(at, at + width).join("").replace(/ +$/, "");
      at += width;
      return writeField(value, separator);
    });
    const record = fields.join(separator);
    size += record.length + 1;
    if (size > maxDelimitedOutput) throw "Delimited output would be too large.";
    records.push(record);
  });
  return joinRecords(records, text);
}
