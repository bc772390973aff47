// The hex view's text without the DOM: row text and its marks, the byte under
// a character, cursor moves, and the readers of the boxes' hexadecimal input.

import type { Encoding } from "../documents/encodings";
import { grouped } from "../text/numbers";

export const pageSize = 4096;
export const rowWidths = [8, 16, 32] as const;
export type RowWidth = (typeof rowWidths)[number];
export const maxPatternBytes = 256;
export const maxSizeChanging = 16 * 1024 * 1024;

/** The page start of an offset: the largest multiple of the page size not above it. */
export const pageStart = (offset: number) => offset - (offset % pageSize);

/** Digits of a row's offset: the larger of 8 and the digits of the last offset. */
export function offsetDigits(size: number): number {
  return Math.max(8, Math.max(0, size - 1).toString(16).length);
}

/** Where a row's columns start: hex digits after the offset and three spaces, characters after three more. */
export function rowLayout(digits: number, width: number): { hexStart: number; charStart: number; length: number } {
  const hexStart = digits + 3;
  const charStart = hexStart + 3 * width - 1 + 3;
  return { hexStart, charStart, length: charStart + width };
}

const hexPair = (byte: number) => byte.toString(16).toUpperCase().padStart(2, "0");
const shown = (byte: number) => (byte >= 32 && byte <= 126 ? String.fromCharCode(byte) : ".");

/** One row: offset, hexadecimal bytes padded to a full row, and the printable characters. */
export function rowText(bytes: ArrayLike<number>, rowOffset: number, width: number, digits: number): string {
  const pairs: string[] = [];
  let chars = "";
  for (let i = 0; i < bytes.length; i++) {
    pairs.push(hexPair(bytes[i]!));
    chars += shown(bytes[i]!);
  }
  const offset = rowOffset.toString(16).toUpperCase().padStart(digits, "0");
  return `${offset}   ${pairs.join(" ").padEnd(3 * width - 1, " ")}   ${chars}`;
}

/**
 * The byte of the row (0-based) under character `column`: in the hex column
 * by thirds, in the character column directly; undefined on the offset, the
 * gaps or past the row's `count` bytes.
 */
export function byteAtColumn(column: number, width: number, digits: number, count: number): number | undefined {
  const { hexStart, charStart } = rowLayout(digits, width);
  let index: number | undefined;
  if (column >= hexStart && column < hexStart + 3 * width - 1) index = Math.floor((column - hexStart) / 3);
  else if (column >= charStart && column < charStart + width) index = column - charStart;
  return index !== undefined && index < count ? index : undefined;
}

export interface Segment {
  text: string;
  /** "hex-match", "hex-cursor-byte" or both; none for plain text. */
  marks: string[];
}

/**
 * The row's text cut into runs of equal marks: the matched bytes (with the
 * spaces between them) and the cursor byte, in both columns. `match` and
 * `cursor` are in row bytes; the match may reach past the row on either side.
 */
export function rowSegments(
  text: string,
  width: number,
  digits: number,
  count: number,
  cursor: number | undefined,
  match: { from: number; to: number } | undefined,
): Segment[] {
  const { hexStart, charStart } = rowLayout(digits, width);
  const marks: number[] = new Array<number>(text.length).fill(0);
  const matchBit = 1;
  const cursorBit = 2;
  if (match) {
    const from = Math.max(0, match.from);
    const to = Math.min(count, match.to);
    if (from < to) {
      for (let c = hexStart + 3 * from; c < hexStart + 3 * (to - 1) + 2; c++) marks[c]! |= matchBit;
      for (let c = charStart + from; c < charStart + to; c++) marks[c]! |= matchBit;
    }
  }
  if (cursor !== undefined && cursor >= 0 && cursor < count) {
    marks[hexStart + 3 * cursor]! |= cursorBit;
    marks[hexStart + 3 * cursor + 1]! |= cursorBit;
    marks[charStart + cursor]! |= cursorBit;
  }
  const segments: Segment[] = [];
  let start = 0;
  for (let i = 1; i <= text.length; i++) {
    if (i < text.length && marks[i] === marks[start]) continue;
    const bits = marks[start]!;
    const names = [...(bits & matchBit ? ["hex-match"] : []), ...(bits & cursorBit ? ["hex-cursor-byte"] : [])];
    segments.push({ text: text.slice(start, i), marks: names });
    start = i;
  }
  return segments;
}

export type MoveKey = "ArrowLeft" | "ArrowRight" | "ArrowUp" | "ArrowDown" | "PageUp" | "PageDown" | "Home" | "End";

/** The cursor after a navigation key; `rows` is the number of whole rows in view. Undefined for other keys. */
export function movedCursor(key: string, ctrl: boolean, cursor: number, width: number, size: number, rows: number): number | undefined {
  const last = Math.max(0, size - 1);
  const page = Math.max(1, rows) * width;
  const rowStart = cursor - (cursor % width);
  let next: number;
  if (ctrl && key === "Home") next = 0;
  else if (ctrl && key === "End") next = last;
  else if (ctrl) return undefined;
  else if (key === "ArrowLeft") next = cursor - 1;
  else if (key === "ArrowRight") next = cursor + 1;
  else if (key === "ArrowUp") next = cursor - width;
  else if (key === "ArrowDown") next = cursor + width;
  else if (key === "PageUp") next = cursor - page;
  else if (key === "PageDown") next = cursor + page;
  else if (key === "Home") next = rowStart;
  else if (key === "End") next = rowStart + width - 1;
  else return undefined;
  return clampOffset(next, size);
}

export const clampOffset = (offset: number, size: number) => Math.min(Math.max(0, offset), Math.max(0, size - 1));

/** The bytes of hexadecimal pairs, white space ignored; undefined for anything else. */
export function parseHexPairs(text: string): number[] | undefined {
  const digits = text.replace(/\s+/g, "");
  if (digits.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(digits)) return undefined;
  const bytes: number[] = [];
  for (let i = 0; i < digits.length; i += 2) bytes.push(parseInt(digits.slice(i, i + 2), 16));
  return bytes;
}

/** A hexadecimal offset with an optional "0x", trimmed; undefined when not one or not a safe integer. */
export function parseHexOffset(text: string): number | undefined {
  const match = /^(?:0[xX])?([0-9a-fA-F]+)$/.exec(text.trim());
  if (!match) return undefined;
  const value = parseInt(match[1]!, 16);
  return Number.isSafeInteger(value) ? value : undefined;
}

/** Bytes as upper-case pairs separated by spaces ("4D 5A"). */
export const hexPairs = (bytes: ArrayLike<number>) => Array.from(bytes, hexPair).join(" ");

export const byteCount = (n: number) => (n === 1 ? "1 byte" : `${grouped(n)} bytes`);
export const matchCount = (n: number) => (n === 1 ? "1 match" : `${grouped(n)} matches`);

/** What tells whether a marked match belongs to the current search. */
export function searchKey(mode: "bytes" | "text" | "regex", encoding: Encoding, text: string): string {
  const shownText = mode === "bytes" ? text.replace(/\s+/g, "").toUpperCase() : text;
  return JSON.stringify([mode, mode === "text" ? encoding : "", shownText]);
}

/** The encodings text mode offers: every wire name but "utf8-bom" and the "-no-bom" forms. */
export function findEncodingOf(tabEncoding: Encoding | undefined): Encoding {
  if (!tabEncoding || tabEncoding === "utf8-bom") return "utf8";
  if (tabEncoding.endsWith("-no-bom")) return tabEncoding.slice(0, -"-no-bom".length) as Encoding;
  return tabEncoding;
}

export const isFindEncoding = (encoding: Encoding) => encoding !== "utf8-bom" && !encoding.endsWith("-no-bom");

/** Text that holds only ASCII characters. */
export const isAscii = (text: string) => [...text].every((c) => c.charCodeAt(0) < 0x80);

/** Rows drawn beyond each edge of the visible part of the page. */
export const overscanRows = 8;

/**
 * The rows [from, to) of a page of `count` rows, each `rowHeight` high below
 * `padTop`, that the page draws at `scrollTop` in a view `height` high: the
 * visible ones and `overscan` more on each side.
 */
export function rowWindow(
  scrollTop: number,
  height: number,
  padTop: number,
  rowHeight: number,
  count: number,
  overscan = overscanRows,
): { from: number; to: number } {
  // Before the rows can be measured all of them are drawn.
  if (rowHeight <= 0) return { from: 0, to: count };
  const first = Math.floor((scrollTop - padTop) / rowHeight);
  const last = Math.ceil((scrollTop + height - padTop) / rowHeight);
  const from = Math.max(0, Math.min(count - 1, first - overscan));
  const to = Math.min(count, Math.max(from + 1, last + overscan));
  return { from, to };
}

/** The scroll position that shows row `index` whole, moving as little as possible from `scrollTop`. */
export function revealScroll(scrollTop: number, height: number, padTop: number, rowHeight: number, index: number): number {
  const top = padTop + index * rowHeight;
  if (top < scrollTop) return top;
  if (top + rowHeight > scrollTop + height) return top + rowHeight - height;
  return scrollTop;
}
