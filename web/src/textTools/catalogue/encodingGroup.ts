// Text toolbox, group "Encoding".

import { base32Decode, base32Encode, base64Decode, base64Encode } from "../../text/base64";
import { punycodeDecode, punycodeEncode } from "../../text/punycode";
import { decodeUtf8, utf8Bytes } from "../../text/utf8";
import { codePointName } from "../../text/units";
import { fail, type Entry } from "./entry";

function strictText(bytes: Uint8Array, what: string): string {
  const text = decodeUtf8(bytes);
  if (text === null) fail(`Select ${what} that encodes valid UTF-8 text.`);
  return text;
}

export const base64UrlEncode = (text: string) =>
  base64Encode(utf8Bytes(text)).replaceAll("+", "-").replaceAll("/", "_").replace(/=+$/, "");

export function base64UrlDecode(text: string): string {
  let standard = text.replace(/\s+/gu, "").replaceAll("-", "+").replaceAll("_", "/");
  standard = standard.padEnd(Math.ceil(standard.length / 4) * 4, "=");
  const bytes = base64Decode(standard);
  if (!bytes) fail("Select Base64URL text.");
  return strictText(bytes, "Base64URL");
}

export function base32TextDecode(text: string): string {
  const bytes = base32Decode(text.replace(/[\s=]+/gu, "").toUpperCase());
  if (!bytes) fail("Select Base32 text (A–Z and 2–7).");
  return strictText(bytes, "Base32");
}

const byteDigits = Array.from({ length: 256 }, (_, b) => b.toString(2).padStart(8, "0"));

export function textToBinary(text: string): string {
  const bytes = utf8Bytes(text);
  const parts = new Array<string>(bytes.length);
  for (let i = 0; i < bytes.length; i++) parts[i] = byteDigits[bytes[i]!]!;
  return parts.join(" ");
}

export function binaryToText(text: string): string {
  const digits = text.replace(/\s+/gu, "");
  if (digits === "" || digits.length % 8 !== 0 || /[^01]/.test(digits)) fail("Select groups of eight 0s and 1s.");
  const bytes = new Uint8Array(digits.length / 8);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(digits.slice(i * 8, i * 8 + 8), 2);
  return strictText(bytes, "binary");
}

/** Dotted names: two or more non-empty labels joined by ".", inside runs free of whitespace, "/", ":", "@", "?" and "#". */
const dottedNames = /[^\s/:@?#.]+(?:\.[^\s/:@?#.]+)+/gu;

export function domainToPunycode(text: string): string {
  return text.replace(dottedNames, (name) =>
    name
      .split(".")
      .map((label) => (/[\u0080-\u{10ffff}]/u.test(label) ? `xn--${punycodeEncode(label.toLowerCase())}` : label))
      .join("."),
  );
}

export function punycodeToDomain(text: string): string {
  return text.replace(dottedNames, (name) =>
    name
      .split(".")
      .map((label) => {
        if (!/^xn--/i.test(label)) return label;
        const decoded = punycodeDecode(label.slice(4).toLowerCase());
        if (decoded === null) fail("That isn’t valid Punycode.");
        return decoded;
      })
      .join("."),
  );
}

export function escapeCString(text: string): string {
  return text
    .replaceAll("\\", "\\\\")
    .replaceAll('"', '\\"')
    .replaceAll("\n", "\\n")
    .replaceAll("\r", "\\r")
    .replaceAll("\t", "\\t")
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f]/g, (ch) => `\\${ch.charCodeAt(0).toString(8).padStart(3, "0")}`);
}

const simpleEscapes: Record<string, string> = { n: "\n", r: "\r", t: "\t", b: "\b", f: "\f", v: "\v" };

export function unescapeCString(text: string): string {
  return text.replace(/\\(?:u([0-9a-fA-F]{4})|x([0-9a-fA-F]{2})|([0-7]{1,3})|([\s\S]))/g, (_all, u: string | undefined, x: string | undefined, octal: string | undefined, other: string | undefined) => {
    if (u) return String.fromCharCode(parseInt(u, 16));
    if (x) return String.fromCharCode(parseInt(x, 16));
    if (octal) return String.fromCharCode(parseInt(octal, 8));
    return simpleEscapes[other!] ?? other!;
  });
}

const asciiNames = Array.from({ length: 128 }, (_, cp) => codePointName(cp));

export function textToCodePoints(text: string): string {
  const parts: string[] = [];
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    parts.push(cp < 128 ? asciiNames[cp]! : codePointName(cp));
  }
  return parts.join(" ");
}

const codePointToken = /(?:U\+|0x|\\u\{|\\u)?([0-9A-Fa-f]{2,6})\}?/giu;

export function codePointsToText(text: string): string {
  const tokens = [...text.matchAll(codePointToken)];
  if (tokens.length === 0 || !/^[\s,]*$/u.test(text.replace(codePointToken, ""))) fail("Select code points such as U+0041 U+1F600.");
  return tokens
    .map((m) => {
      const value = parseInt(m[1]!, 16);
      if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) fail(`${m[0]} isn’t a character.`);
      return String.fromCodePoint(value);
    })
    .join("");
}

const queryMessage = "Select a URL or query string, such as ?a=1&b=2.";

export function urlQueryToLines(text: string): string {
  let query = text.trim();
  const question = query.indexOf("?");
  if (question >= 0) query = query.slice(question + 1);
  const hash = query.indexOf("#");
  if (hash >= 0) query = query.slice(0, hash);
  if (!query.includes("=")) fail(queryMessage);
  const pairs = [...new URLSearchParams(query)];
  if (pairs.length === 0) fail(queryMessage);
  return pairs.map(([name, value]) => `${name}=${value}`).join("\n");
}

export function linesToUrlQuery(text: string): string {
  const params = new URLSearchParams();
  for (const line of text.split("\n")) {
    if (line.trim() === "") continue;
    const at = line.indexOf("=");
    if (at < 0) params.append(line.trim(), "");
    else params.append(line.slice(0, at).trim(), line.slice(at + 1).trim());
  }
  return params.toString();
}

const G = "Encoding";

export const encodingEntries: Entry[] = [
  { group: G, label: "Base64URL encode", kind: "text", run: base64UrlEncode },
  { group: G, label: "Base64URL decode", kind: "text", run: base64UrlDecode },
  { group: G, label: "Base32 encode", kind: "text", run: (t) => base32Encode(utf8Bytes(t)) },
  { group: G, label: "Base32 decode", kind: "text", run: base32TextDecode },
  { group: G, label: "Text to binary", kind: "text", run: textToBinary },
  { group: G, label: "Binary to text", kind: "text", run: binaryToText },
  { group: G, label: "Domain to Punycode", kind: "text", run: domainToPunycode },
  { group: G, label: "Punycode to domain", kind: "text", run: punycodeToDomain },
  { group: G, label: "Escape as a C or Java string", kind: "text", run: escapeCString },
  { group: G, label: "Unescape a C or Java string", kind: "text", run: unescapeCString },
  { group: G, label: "Escape for SQL string", kind: "text", run: (t) => t.replaceAll("'", "''") },
  {
    group: G, label: "Quote as a PowerShell argument", kind: "text", selection: true,
    run: (t) => `'${t.replace(/['‘’‚‛]/gu, (q) => q + q)}'`,
  },
  { group: G, label: "Quote as a CSV field", kind: "text", selection: true, run: (t) => `"${t.replaceAll('"', '""')}"` },
  { group: G, label: "Text to Unicode code points", kind: "text", run: textToCodePoints },
  { group: G, label: "Unicode code points to text", kind: "text", run: codePointsToText },
  { group: G, label: "URL query to lines", kind: "text", run: urlQueryToLines },
  { group: G, label: "Lines to URL query", kind: "text", run: linesToUrlQuery },
];
