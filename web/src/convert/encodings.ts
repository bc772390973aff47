// Byte-level text forms of Convert selected text: Base64, percent escapes,
// HTML entities, quoted-printable, hexadecimal bytes and \u escapes.

import { base64Encode } from "../text/base64";
import { decodeUtf8, utf8Bytes } from "../text/utf8";
import { fail } from "../textTools/catalogue/entry";

const hexByte = Array.from({ length: 256 }, (_, b) => b.toString(16).toUpperCase().padStart(2, "0"));

function strictText(bytes: Uint8Array, message: string): string {
  const text = decodeUtf8(bytes);
  if (text === null) fail(message);
  return text;
}

/** The bytes of a binary string (one character per byte), as atob gives it. */
export function binaryBytes(binary: string): Uint8Array {
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export const encodeBase64 = (text: string): string => base64Encode(utf8Bytes(text));

const base64Message = "Select Base64 that encodes valid UTF-8 text.";

/** Forgiving Base64: ASCII whitespace ignored and padding optional (atob's own rules). */
export function decodeBase64(text: string): string {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return fail(base64Message);
  }
  return strictText(binaryBytes(binary), base64Message);
}

/** Percent-encodes every UTF-8 byte except A–Z a–z 0–9 - _ . ! ~ * ' ( ). */
export function urlEncode(text: string): string {
  let out = "";
  for (const byte of utf8Bytes(text)) {
    const ch = String.fromCharCode(byte);
    out += /[A-Za-z0-9\-_.!~*'()]/.test(ch) ? ch : `%${hexByte[byte]}`;
  }
  return out;
}

export function urlDecode(text: string): string {
  try {
    return decodeURIComponent(text.replaceAll("+", " "));
  } catch {
    return fail("Select URL-encoded text with valid percent escapes.");
  }
}

export function encodeHtmlEntities(text: string): string {
  return text
    .replaceAll("&", "&amp;")
    .replaceAll("<", "&lt;")
    .replaceAll(">", "&gt;")
    .replaceAll('"', "&quot;")
    .replaceAll("'", "&#39;");
}

const entityNames = new Map<string, string>([
  ["amp", "&"], ["lt", "<"], ["gt", ">"], ["quot", '"'], ["apos", "'"], ["nbsp", "\u00a0"], ["copy", "\u00a9"],
  ["reg", "®"], ["trade", "™"], ["hellip", "…"], ["mdash", "—"], ["ndash", "–"], ["lsquo", "‘"], ["rsquo", "’"],
  ["ldquo", "“"], ["rdquo", "”"], ["laquo", "«"], ["raquo", "»"], ["deg", "°"], ["euro", "€"], ["pound", "£"],
  ["yen", "¥"], ["cent", "¢"], ["sect", "§"], ["para", "¶"], ["middot", "·"], ["bull", "•"], ["times", "×"],
  ["divide", "÷"], ["plusmn", "±"], ["micro", "µ"],
]);

/** Named and numeric references; anything unknown or out of range stays as written. */
export function decodeHtmlEntities(text: string): string {
  return text.replace(/&(?:#x([0-9a-f]+)|#(\d+)|([a-z][a-z0-9]*));/giu, (all, hex: string | undefined, decimal: string | undefined, name: string | undefined) => {
    if (name !== undefined) return entityNames.get(name) ?? entityNames.get(name.toLowerCase()) ?? all;
    const value = hex !== undefined ? parseInt(hex, 16) : parseInt(decimal!, 10);
    if (value < 1 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return all;
    return String.fromCodePoint(value);
  });
}

const softBreakAt = 75;

/** Quoted-printable, line by line; no output line is longer than 76 characters with its soft break. */
export function encodeQuotedPrintable(text: string): string {
  const parts = text.split(/(\r\n|\n)/);
  let out = "";
  for (let p = 0; p < parts.length; p++) {
    if (p % 2 === 1) {
      out += parts[p];
      continue;
    }
    const bytes = utf8Bytes(parts[p]!);
    let count = 0;
    for (let i = 0; i < bytes.length; i++) {
      const byte = bytes[i]!;
      const last = i === bytes.length - 1;
      const plain = (byte >= 33 && byte <= 126 && byte !== 61) || ((byte === 32 || byte === 9) && !last);
      const token = plain ? String.fromCharCode(byte) : `=${hexByte[byte]}`;
      if (count + token.length > softBreakAt) {
        out += "=\n";
        count = 0;
      }
      out += token;
      count += token.length;
    }
  }
  return out;
}

export function decodeQuotedPrintable(text: string): string {
  const joined = text.replace(/=\r?\n/g, "");
  const chunks: Uint8Array[] = [];
  let at = 0;
  for (const m of joined.matchAll(/=([0-9A-Fa-f]{2})/g)) {
    chunks.push(utf8Bytes(joined.slice(at, m.index)), Uint8Array.of(parseInt(m[1]!, 16)));
    at = m.index + m[0].length;
  }
  chunks.push(utf8Bytes(joined.slice(at)));
  const bytes = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.length;
  }
  return strictText(bytes, "Select quoted-printable text that encodes valid UTF-8.");
}

export function textToHexBytes(text: string): string {
  const bytes = utf8Bytes(text);
  const parts = new Array<string>(bytes.length);
  for (let i = 0; i < bytes.length; i++) parts[i] = hexByte[bytes[i]!]!;
  return parts.join(" ");
}

export function hexBytesToText(text: string): string {
  const digits = text.replace(/0x/gi, "").replace(/[\s,:-]+/gu, "");
  if (!/^(?:[0-9A-Fa-f]{2})+$/.test(digits)) fail("Select pairs of hexadecimal digits, such as 48 65 6C 6C 6F.");
  const bytes = new Uint8Array(digits.length / 2);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(digits.slice(i * 2, i * 2 + 2), 16);
  return strictText(bytes, "Select hexadecimal bytes that encode valid UTF-8 text.");
}

/** Every UTF-16 unit from 128 up as \uXXXX, so a character beyond U+FFFF gives two escapes. */
export function escapeNonAscii(text: string): string {
  return text.replace(/[\u0080-\uffff]/g, (unit) => `\\u${unit.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0")}`);
}

export function unescapeUnicode(text: string): string {
  return text.replace(/\\u\{([0-9A-Fa-f]{1,6})\}|\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})/g, (all, braced: string | undefined, four: string | undefined, eight: string | undefined) => {
    if (four !== undefined) return String.fromCharCode(parseInt(four, 16));
    const value = parseInt(braced ?? eight!, 16);
    return value > 0x10ffff ? all : String.fromCodePoint(value);
  });
}
