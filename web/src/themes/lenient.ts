// Lenient JSON for theme files: JSON with comments, trailing commas and a
// leading byte-order mark.

/** Comments and trailing commas (outside strings) and one leading byte-order mark removed, then JSON. */
export function parseLenientJson(text: string): unknown {
  return JSON.parse(withoutTrailingCommas(withoutComments(text).replace(/^\uFEFF/, "")));
}

/** The index after the string that starts at `start` (a backslash escapes the next character). */
function stringEnd(text: string, start: number): number {
  let i = start + 1;
  while (i < text.length) {
    if (text[i] === "\\") i += 2;
    else if (text[i] === '"') return i + 1;
    else i++;
  }
  return text.length;
}

/**
 * `text` with strings kept as they are; at every other position `skip`
 * answers where to go on when the text there is dropped, or undefined to keep
 * the character.
 */
function dropOutsideStrings(text: string, skip: (at: number) => number | undefined): string {
  let out = "";
  let i = 0;
  while (i < text.length) {
    const end = text[i] === '"' ? stringEnd(text, i) : undefined;
    if (end !== undefined) {
      out += text.slice(i, end);
      i = end;
      continue;
    }
    const next = skip(i);
    if (next === undefined) out += text[i++];
    else i = next;
  }
  return out;
}

const lineEnd = /[\r\n]/g;

const withoutComments = (text: string) =>
  dropOutsideStrings(text, (at) => {
    if (text[at] !== "/") return undefined;
    if (text[at + 1] === "/") {
      // To the line's end: a line feed or a carriage return.
      lineEnd.lastIndex = at;
      return lineEnd.exec(text)?.index ?? text.length;
    }
    if (text[at + 1] === "*") {
      const end = text.indexOf("*/", at + 2);
      return end < 0 ? text.length : end + 2;
    }
    return undefined;
  });

const withoutTrailingCommas = (text: string) =>
  dropOutsideStrings(text, (at) => {
    if (text[at] !== ",") return undefined;
    let j = at + 1;
    while (j < text.length && /\s/.test(text[j]!)) j++;
    return text[j] === "}" || text[j] === "]" ? at + 1 : undefined;
  });
