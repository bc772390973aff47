// Character-level rewrites of Convert selected text: ROT13, accents and
// slugs, quotes, regular-expression escapes, HTML tags and JSON strings.

import { fail } from "../textTools/catalogue/entry";
import { readJson } from "../settings/readers";

export function rot13(text: string): string {
  return text.replace(/[A-Za-z]/g, (ch) => {
    const base = ch <= "Z" ? 65 : 97;
    return String.fromCharCode(((ch.charCodeAt(0) - base + 13) % 26) + base);
  });
}

const markedLetter = /((?=\p{L})[\p{Script=Latin}\p{Script=Greek}\p{Script=Cyrillic}])\p{M}+/gu;
const foldedLetters: Record<string, string> = { ß: "ss", æ: "ae", Æ: "AE", ø: "o", Ø: "O", ł: "l", Ł: "L" };

export function removeAccents(text: string): string {
  return text
    .normalize("NFD")
    .replace(markedLetter, "$1")
    .normalize("NFC")
    .replace(/[ßæÆøØłŁ]/gu, (ch) => foldedLetters[ch]!);
}

export function urlSlug(text: string): string {
  return removeAccents(text)
    .toLowerCase()
    .replace(/['’]/gu, "")
    .replace(/[^\p{L}\p{Nd}]+/gu, "-")
    .replace(/^-+|-+$/g, "");
}

export function straightQuotes(text: string): string {
  return text
    .replace(/[‘’‚‛′]/gu, "'")
    .replace(/[“”„‟″]/gu, '"')
    .replaceAll("…", "...")
    .replace(/[–—]/gu, "-");
}

/** Opening quotes at the start or after whitespace or ( [ { < — -, closing quotes everywhere else. */
export function curlyQuotes(text: string): string {
  return text
    .replace(/(?<=^|[\s([{<—-])"/gu, "“")
    .replaceAll('"', "”")
    .replace(/(?<=^|[\s([{<—-])'/gu, "‘")
    .replaceAll("'", "’");
}

export const escapeRegExp = (text: string): string => text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");

export const unescapeRegExp = (text: string): string => text.replace(/\\([.*+?^${}()|[\]\\/])/g, "$1");

export function stripHtmlTags(text: string): string {
  return text
    .replace(/<!--[\s\S]*?-->/g, "")
    .replace(/<(script|style)\b[^>]*>[\s\S]*?<\/\1\s*>/gi, "")
    .replace(/<br\b[^>]*>/gi, "\n")
    .replace(/<\/?[A-Za-z][^>]*>/g, "")
    .replaceAll("&nbsp;", " ")
    .replaceAll("&lt;", "<")
    .replaceAll("&gt;", ">")
    .replaceAll("&quot;", '"')
    .replaceAll("&#39;", "'")
    .replaceAll("&amp;", "&");
}

export const escapeJsonString = (text: string): string => JSON.stringify(text);

/** A quoted literal is read as it is; any other text as the inside of one. */
export function unescapeJsonString(text: string): string {
  const trimmed = text.trim();
  const literal = trimmed.length >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"') ? trimmed : `"${text}"`;
  const value = readJson(literal);
  if (typeof value !== "string") fail("Select a JSON string, with or without its quotes.");
  return value;
}
