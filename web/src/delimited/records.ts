// Delimited records: the separator entry, the quoting-aware record reader
// (a generator over one text that yields fields with their raw ranges), and
// the writing and joining of fields and records.

import { ownValue } from "../text/own";

export const separatorHint = "Use comma, tab, semicolon, or pipe.";
const separatorError = "Enter one separator character, or ^t for tab.";

const named: Record<string, string> = {
  ",": ",",
  comma: ",",
  tab: "\t",
  "\\t": "\t",
  "^t": "\t",
  ";": ";",
  semicolon: ";",
  "|": "|",
  pipe: "|",
};

const forbidden = new Set(['"', "\r", "\n", "\0"]);

/** The separator an entry names; fails with the entry rule's sentence. */
export function readSeparator(entry: string): string {
  if (entry === "\t") return "\t";
  const word = ownValue(named, entry.trim().toLowerCase());
  if (word) return word;
  const trimmed = entry.trim();
  const one = [...entry].length === 1 ? entry : [...trimmed].length === 1 ? trimmed : undefined;
  if (one === undefined || forbidden.has(one)) throw separatorError;
  return one;
}

/** How a separator shows in a field: a tab as ^t. */
export const separatorText = (separator: string): string => (separator === "\t" ? "^t" : separator);

export interface Field {
  value: string;
  /** Raw range in the text, quotes included. */
  from: number;
  to: number;
}

export interface DelimitedRecord {
  fields: Field[];
  /** Start of the first field and end of the last. */
  from: number;
  to: number;
}

export class ReadError extends Error {}

/** The 1-based line of an offset. */
export function lineOf(text: string, offset: number): number {
  let line = 1;
  for (let i = text.indexOf("\n"); i !== -1 && i < offset; i = text.indexOf("\n", i + 1)) line++;
  return line;
}

const failAt = (text: string, at: number): never => {
  throw new ReadError(`Invalid quoted field on line ${lineOf(text, at)}.`);
};

/**
 * The records of `text` from offset `start`, read lazily. `quotes` holds the
 * enabled quote characters (the double quote, the single quote, both or none).
 */
export function* readRecords(text: string, separator: string, start = 0, quotes = '"'): Generator<DelimitedRecord> {
  if (separator === "" || quotes.includes(separator)) throw new ReadError("Choose a separator that differs from the enabled quote characters.");
  const doubleQuoted = quotes.includes('"');
  const sep = separator.charCodeAt(0);
  const sepLength = separator.length;
  const length = text.length;
  let at = start;
  for (;;) {
    const fields: Field[] = [];
    for (;;) {
      const from = at;
      const first = text[at];
      let value: string;
      if (first !== undefined && quotes.includes(first)) {
        let pieces = "";
        let piece = at + 1;
        for (;;) {
          const close = text.indexOf(first, piece);
          if (close === -1) failAt(text, from);
          if (text[close + 1] === first) {
            pieces += text.slice(piece, close + 1);
            piece = close + 2;
            continue;
          }
          value = pieces + text.slice(piece, close);
          at = close + 1;
          break;
        }
        if (at < length && text.charCodeAt(at) !== 10 && !text.startsWith(separator, at)) failAt(text, at);
      } else {
        let end = at;
        while (end < length) {
          const code = text.charCodeAt(end);
          if (code === 10 || (code === sep && text.startsWith(separator, end))) break;
          if (code === 34 && doubleQuoted) failAt(text, end);
          end++;
        }
        value = text.slice(at, end);
        at = end;
      }
      fields.push({ value: value!, from, to: at });
      if (at < length && text.charCodeAt(at) !== 10) {
        at += sepLength;
        continue;
      }
      break;
    }
    yield { fields, from: fields[0]!.from, to: fields[fields.length - 1]!.to };
    // At a line feed or the end: the record is done; a final line feed starts nothing.
    if (at >= length || at + 1 >= length) return;
    at++;
  }
}

/** Every record of the text. */
export const readAll = (text: string, separator: string, quotes = '"'): DelimitedRecord[] => [...readRecords(text, separator, 0, quotes)];

/** A value written for a separator: quoted when it holds the separator, a line break or a double quote. */
export function writeField(value: string, separator: string): string {
  if (value.includes(separator) || /["\r\n]/.test(value)) return `"${value.replaceAll('"', '""')}"`;
  return value;
}

/**
 * Records' texts joined with line feeds, a final one when the input ended so;
 * a final empty record of an input without one is written as "" so it stays.
 */
export function joinRecords(records: readonly string[], input: string): string {
  const endsWithBreak = input.endsWith("\n");
  const out = records.slice();
  if (input !== "" && !endsWithBreak && out.length > 0 && out[out.length - 1] === "") out[out.length - 1] = '""';
  return out.join("\n") + (endsWithBreak ? "\n" : "");
}

/** The text written again with another separator. */
export function convertSeparator(text: string, from: string, to: string): string {
  const records: string[] = [];
  for (const record of readRecords(text, from)) records.push(record.fields.map((f) => writeField(f.value, to)).join(to));
  return joinRecords(records, text);
}
