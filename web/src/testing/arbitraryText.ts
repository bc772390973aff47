// Texts for property tests, drawn from every character class the page's
// parsers treat specially: all ASCII punctuation, line breaks, white space,
// letters and digits, non-ASCII characters of the Basic Multilingual Plane
// and characters outside it (surrogate pairs).

import fc from "fast-check";

export const asciiPunctuation = [..."!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"];
export const lineBreaks = ["\n", "\r\n", "\r"];
const blanks = [" ", "\t", "\u00a0", "\ufeff", "\u2028", "\u3000"];
const wordCharacters = [..."aZx09_é"];
export const nonBmp = ["😀", "𝄞", "𠀀", "\u{10ffff}", "👩‍💻"];

/** One character (or line break) of any class; `extra` adds characters of the caller's grammar. */
export function anyCharacter(extra: readonly string[] = []): fc.Arbitrary<string> {
  return fc.oneof(
    fc.constantFrom(...asciiPunctuation),
    fc.constantFrom(...lineBreaks),
    fc.constantFrom(...blanks),
    fc.constantFrom(...wordCharacters),
    fc.constantFrom(...nonBmp),
    ...(extra.length > 0 ? [fc.constantFrom(...extra)] : []),
  );
}

/** A text of such characters. */
export function anyText(options: { maxLength?: number; extra?: readonly string[] } = {}): fc.Arbitrary<string> {
  return fc.array(anyCharacter(options.extra), { maxLength: options.maxLength ?? 40 }).map((parts) => parts.join(""));
}

/** JSON values whose strings and keys hold characters of every class. */
export function jsonValue(maxDepth = 4): fc.Arbitrary<unknown> {
  return fc.jsonValue({ maxDepth, stringUnit: anyCharacter() });
}
