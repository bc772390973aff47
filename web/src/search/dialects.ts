// Turning what the user typed into what an engine runs: the "tessera" and
// "unix" pattern dialects, their replacement texts, special search markers
// and the backend's replacement template. Every function is a pure text
// transformation; a failure throws the user's sentence.

import { escapeInSet, escapeRegex } from "./escape";

export type Dialect = "native" | "tessera" | "unix";
export const dialects: readonly Dialect[] = ["native", "tessera", "unix"];
/** "editor": the editing surface's LF-only text; "disk": file text as on disk. */
export type Target = "editor" | "disk";

export const readDialect = (text: unknown): Dialect => (dialects.includes(text as Dialect) ? (text as Dialect) : "native");

/** A replacement in pieces: literal text, a numbered or named group, or the whole match. */
export type ReplacementPiece =
  | { kind: "text"; text: string }
  | { kind: "group"; n: number }
  | { kind: "named"; name: string }
  | { kind: "whole" };

export interface TranslatedReplacement {
  /** The engine's template text (what tables and saved searches show). */
  text: string;
  /** What the expander uses, so that "\1" then "0" stays group 1 and a literal "0". */
  pieces: ReplacementPiece[];
}

export const defaultPageBreakCode = 12;

/** The page-break character for a stored code: 0 to 127, 13 read as 10. */
export function pageBreakCharacter(code: number = defaultPageBreakCode): string {
  const valid = Number.isInteger(code) && code >= 0 && code <= 127 ? code : defaultPageBreakCode;
  return String.fromCharCode(valid === 13 ? 10 : valid);
}

export { escapeInSet, escapeRegex };

const shortEscapes: Record<string, string> = { "\r": "\\r", "\n": "\\n", "\t": "\\t", "\f": "\\f", "\v": "\\v" };

/** Literal text written as pattern text. */
export const literalPattern = (text: string) => [...text].map((c) => shortEscapes[c] ?? escapeRegex(c)).join("");

/** What an escape letter stands for, or undefined for another letter. */
export function escapeLetter(letter: string, target: Target, pageBreak: string): string | undefined {
  switch (letter) {
    case "r":
      return target === "editor" ? "\n" : "\r";
    case "n":
      return "\n";
    case "p":
      return target === "editor" ? "\n" : "\r\n";
    case "t":
      return "\t";
    case "b":
      return pageBreak;
    case "f":
      return "\f";
    case "v":
      return "\v";
    default:
      return undefined;
  }
}

const letterOrDigit = /^[\p{L}\p{N}]$/u;

/** A "unix" pattern in the engine's syntax. */
export function translateUnix(pattern: string, target: Target, pageBreak = pageBreakCharacter()): string {
  const chars = [...pattern];
  let out = "";
  let inSet = false;
  for (let i = 0; i < chars.length; i++) {
    const c = chars[i]!;
    if (c !== "\\" || i === chars.length - 1) {
      if (c === "[") inSet = true;
      else if (c === "]") inSet = false;
      out += c;
      continue;
    }
    if (target === "editor" && !inSet && chars[i + 1] === "r" && chars[i + 2] === "\\" && chars[i + 3] === "n") {
      out += "\\n";
      i += 3;
      continue;
    }
    const next = chars[++i]!;
    if (next === "d") out += inSet ? "0-9" : "[0-9]";
    else if (next === "D" && !inSet) out += "[^0-9]";
    else if (next === "w") out += inSet ? "A-Za-z0-9_" : "[A-Za-z0-9_]";
    else if (next === "W" && !inSet) out += "[^A-Za-z0-9_]";
    else if (next === "s") out += inSet ? "\\t\\v\\f\\p{Zs}" : "[\\t\\v\\f\\p{Zs}]";
    else if (next === "p" || next === "r" || next === "n") out += literalPattern(escapeLetter(next, target, pageBreak)!);
    else if (letterOrDigit.test(next)) out += `\\${next}`;
    else out += inSet ? escapeInSet(next) : escapeRegex(next);
  }
  return out;
}

/** A "tessera" pattern in the engine's syntax. */
export function translateTessera(pattern: string, target: Target, pageBreak = pageBreakCharacter()): string {
  const chars = [...pattern];
  let at = 0;
  let tagged = 0;
  const tesseraLetters = new Set(["b", "p", "r", "n", "t"]);

  const readSet = (): string => {
    let out = "[";
    at++;
    if (chars[at] === "~") {
      out += "^";
      at++;
    }
    let first = true;
    for (;;) {
      if (at >= chars.length) throw "Close the character set with ].";
      const c = chars[at]!;
      if (c === "]" && !first) {
        at++;
        return `${out}]`;
      }
      if (c === "^" && at + 1 < chars.length) {
        out += escapeInSet(chars[at + 1]!);
        at += 2;
      } else {
        out += c === "-" ? "-" : escapeInSet(c);
        at++;
      }
      first = false;
    }
  };

  // Reads up to `closing` ("^)" or "^}"), or to the end for the top level.
  const read = (closing: ")" | "}" | undefined): string => {
    let out = "";
    while (at < chars.length) {
      const c = chars[at]!;
      if (c === "^") {
        if (at + 1 >= chars.length) throw "Add a character after the escape marker ^.";
        const next = chars[at + 1]!;
        if (next === "(") {
          if (++tagged > 9) throw "Use up to nine tagged expressions.";
          at += 2;
          out += `(${read(")")})`;
          continue;
        }
        if (next === "{") {
          const alternatives: string[] = [];
          while (chars[at] === "^" && chars[at + 1] === "{") {
            at += 2;
            alternatives.push(read("}"));
          }
          out += `(?:${alternatives.join("|")})`;
          continue;
        }
        if (next === ")" || next === "}") {
          if (closing === next) {
            at += 2;
            return out;
          }
          throw "The closing token has no matching opening token.";
        }
        if (target === "editor" && next === "r" && chars[at + 2] === "^" && chars[at + 3] === "n") {
          out += "\\n";
          at += 4;
          continue;
        }
        out += tesseraLetters.has(next) ? literalPattern(escapeLetter(next, target, pageBreak)!) : escapeRegex(next);
        at += 2;
        continue;
      }
      if (c === "[") {
        out += readSet();
        continue;
      }
      at++;
      if (c === "%") out += "^";
      else if (c === "$") out += "$";
      else if (c === "?") out += "[^\\r\\n]";
      else if (c === "*") out += "[^\\r\\n]*";
      else if (c === "+") {
        if (chars[at] === "+") {
          at++;
          out += "*";
        } else out += "+";
      } else out += escapeRegex(c);
    }
    if (closing) throw `Close the expression with ^${closing}.`;
    return out;
  };
  return read(undefined);
}

export function translatePattern(pattern: string, dialect: Dialect, target: Target, pageBreak = pageBreakCharacter()): string {
  if (dialect === "unix") return translateUnix(pattern, target, pageBreak);
  if (dialect === "tessera") return translateTessera(pattern, target, pageBreak);
  return pattern;
}

/** Joins pieces into the engine's template text. */
export function templateText(pieces: readonly ReplacementPiece[], target: Target): string {
  const editor = target === "editor";
  return pieces
    .map((p) => {
      if (p.kind === "group") return editor ? `$${p.n}` : `\${${p.n}}`;
      if (p.kind === "named") return editor ? `$<${p.name}>` : `\${${p.name}}`;
      if (p.kind === "whole") return editor ? "$&" : "${0}";
      return p.text.replaceAll("$", "$$$$");
    })
    .join("");
}

function pushText(pieces: ReplacementPiece[], text: string): void {
  const last = pieces[pieces.length - 1];
  if (last?.kind === "text") last.text += text;
  else pieces.push({ kind: "text", text });
}

/** A "tessera" or "unix" replacement as the engine's template, with its pieces. */
export function translateReplacement(
  replacement: string,
  dialect: "tessera" | "unix",
  target: Target,
  pageBreak = pageBreakCharacter(),
): TranslatedReplacement {
  const escape = dialect === "tessera" ? "^" : "\\";
  const letters = new Set(dialect === "tessera" ? ["b", "p", "r", "n", "t"] : ["f", "p", "r", "n", "t", "v"]);
  const chars = [...replacement];
  const pieces: ReplacementPiece[] = [];
  for (let i = 0; i < chars.length; i++) {
    const c = chars[i]!;
    if (c !== escape || i === chars.length - 1) {
      pushText(pieces, c);
      continue;
    }
    const next = chars[++i]!;
    if (next >= "1" && next <= "9") pieces.push({ kind: "group", n: Number(next) });
    else if (letters.has(next)) pushText(pieces, escapeLetter(next, target, pageBreak)!);
    else pushText(pieces, next);
  }
  return { text: templateText(pieces, target), pieces };
}

/**
 * Parses an editor template ("$$", "$&", "$<name>", "$" and digits) into
 * pieces, for a pattern with `count` groups and the group names `names`.
 */
export function editorTemplatePieces(template: string, count: number, names: ReadonlySet<string>): ReplacementPiece[] {
  const pieces: ReplacementPiece[] = [];
  const token = /\$(?:(\$)|(&)|<([^>]*)>|(\d+))/g;
  let last = 0;
  for (let m = token.exec(template); m; m = token.exec(template)) {
    pushText(pieces, template.slice(last, m.index));
    last = m.index + m[0].length;
    if (m[1]) pushText(pieces, "$");
    else if (m[2]) pieces.push({ kind: "whole" });
    else if (m[3] !== undefined) {
      if (names.size === 0) pushText(pieces, m[0]);
      else pieces.push({ kind: "named", name: m[3] });
    } else {
      const digits = m[4]!;
      const length = groupRun(digits, count);
      if (length === 0) pushText(pieces, m[0]);
      else {
        pieces.push({ kind: "group", n: Number(digits.slice(0, length)) });
        pushText(pieces, digits.slice(length));
      }
    }
  }
  pushText(pieces, template.slice(last));
  return pieces.filter((p) => p.kind !== "text" || p.text !== "");
}

/** The text of pieces for one match. */
export function expandPieces(pieces: readonly ReplacementPiece[], match: RegExpExecArray): string {
  let out = "";
  for (const p of pieces) {
    if (p.kind === "text") out += p.text;
    else if (p.kind === "whole") out += match[0];
    else if (p.kind === "group") out += match[p.n] ?? "";
    else out += match.groups?.[p.name] ?? "";
  }
  return out;
}

/** The length of the longest leading run of `digits` that is a group number from 1 to `groups`. */
export function groupRun(digits: string, groups: number): number {
  for (let length = digits.length; length > 0; length--) {
    const n = Number(digits.slice(0, length));
    if (n >= 1 && n <= groups) return length;
  }
  return 0;
}

/** The group count and names of an ECMAScript pattern, or the fallbacks when it does not compile. */
export function patternGroups(pattern: string): { count: number; names: Set<string> } {
  const names = new Set<string>();
  for (const m of pattern.matchAll(/\(\?P?<([A-Za-z_]\w*)>/g)) names.add(m[1]!);
  for (const flags of ["u", ""]) {
    try {
      const run = new RegExp(`(?:${pattern})|`, flags).exec("")!;
      return { count: run.length - 1, names: new Set(Object.keys(run.groups ?? {})) };
    } catch {
      // try without the Unicode flag, then keep the first values
    }
  }
  return { count: 9, names };
}

/** A native replacement for the backend: its template syntax, from the editor's one. */
export function nativeDiskReplacement(replacement: string, pattern: string): string {
  const { count, names } = patternGroups(pattern);
  const unescaped: Record<string, string> = { n: "\n", r: "\r", t: "\t", "\\": "\\" };
  let out = "";
  for (let i = 0; i < replacement.length; i++) {
    const c = replacement[i]!;
    if (c === "\\" && unescaped[replacement[i + 1] ?? ""] !== undefined) {
      out += unescaped[replacement[++i]!];
      continue;
    }
    if (c !== "$") {
      out += c;
      continue;
    }
    const rest = replacement.slice(i + 1);
    let m: RegExpExecArray | null;
    if (rest.startsWith("$")) {
      out += "$$";
      i++;
    } else if (rest.startsWith("&")) {
      out += "${0}";
      i++;
    } else if ((m = /^<([^>]*)>/.exec(rest))) {
      out += `\${${m[1]}}`;
      i += m[0].length;
    } else if ((m = /^\{[^}]*\}/.exec(rest))) {
      out += `$${m[0]}`;
      i += m[0].length;
    } else if ((m = /^[A-Za-z_]\w*/.exec(rest))) {
      out += names.has(m[0]) ? `$${m[0]}` : `$$${m[0]}`;
      i += m[0].length;
    } else if ((m = /^\d+/.exec(rest))) {
      const length = groupRun(m[0], count);
      out += length === 0 ? `$$${m[0]}` : `\${${m[0].slice(0, length)}}${m[0].slice(length)}`;
      i += m[0].length;
    } else out += "$$";
  }
  return out;
}

// Special search markers

export const defaultMarker = "^";
const markerLetters = new Set(["t", "p", "r", "n", "b", "s", "c"]);

export function isValidMarker(marker: string): boolean {
  const points = [...marker];
  if (points.length !== 1) return false;
  if (/^[\s\p{C}]$/u.test(marker)) return false;
  return !markerLetters.has(marker);
}

export const readMarker = (text: unknown): string => (typeof text === "string" && isValidMarker(text) ? text : defaultMarker);

export type SpecialToken =
  | { kind: "text"; value: string }
  | { kind: "tab" | "crlf" | "cr" | "lf" | "lineBreak" | "escapedMarker" | "selectedText" | "clipboardText" };

const tokenKinds: Record<string, SpecialToken["kind"]> = {
  t: "tab",
  p: "crlf",
  r: "cr",
  n: "lf",
  b: "lineBreak",
  s: "selectedText",
  c: "clipboardText",
};

export function tokenize(text: string, marker: string): SpecialToken[] {
  if (!isValidMarker(marker)) throw "Invalid special search marker.";
  const tokens: SpecialToken[] = [];
  let plain = "";
  const flush = () => {
    if (plain) tokens.push({ kind: "text", value: plain });
    plain = "";
  };
  const chars = [...text];
  for (let i = 0; i < chars.length; i++) {
    const c = chars[i]!;
    const next = chars[i + 1];
    if (c === marker && next !== undefined) {
      const kind = next === marker ? "escapedMarker" : tokenKinds[next];
      if (kind) {
        flush();
        tokens.push({ kind } as SpecialToken);
        i++;
        continue;
      }
    }
    plain += c;
  }
  flush();
  return tokens;
}

export const needsClipboard = (tokens: readonly SpecialToken[]) => tokens.some((t) => t.kind === "clipboardText");
export const onlyText = (tokens: readonly SpecialToken[]) => tokens.every((t) => t.kind === "text");

/** A resolved piece: text, or a slot for any line break. */
export type ResolvedPiece = string | { lineBreak: true };

export function resolveTokens(
  tokens: readonly SpecialToken[],
  marker: string,
  selection: string | undefined,
  clipboard: string | undefined,
): ResolvedPiece[] {
  const out: ResolvedPiece[] = [];
  for (const token of tokens) {
    switch (token.kind) {
      case "text":
        out.push(token.value);
        break;
      case "tab":
        out.push("\t");
        break;
      case "crlf":
        out.push("\r\n");
        break;
      case "cr":
        out.push("\r");
        break;
      case "lf":
        out.push("\n");
        break;
      case "lineBreak":
        out.push({ lineBreak: true });
        break;
      case "escapedMarker":
        out.push(marker);
        break;
      case "selectedText":
        if (!selection) throw `Select text before using ${marker}s.`;
        out.push(selection);
        break;
      case "clipboardText":
        if (!clipboard) throw `The clipboard has no text for ${marker}c.`;
        out.push(clipboard);
        break;
    }
  }
  return out;
}

/** Resolved pieces as editor text: every line break (and slot) becomes LF. */
export const editorText = (pieces: readonly ResolvedPiece[]) =>
  pieces.map((p) => (typeof p === "string" ? p.replace(/\r\n?/g, "\n") : "\n")).join("");

/** Resolved pieces as a backend pattern: text escaped, slots as any line break. */
export const diskPattern = (pieces: readonly ResolvedPiece[]) =>
  pieces.map((p) => (typeof p === "string" ? escapeRegex(p) : "(?:\\r\\n|\\r|\\n)")).join("");

/** Resolved replacement pieces split at each line-break slot, for "specialReplacement". */
export function diskReplacement(pieces: readonly ResolvedPiece[]): string[] {
  const parts = [""];
  for (const p of pieces) {
    if (typeof p === "string") parts[parts.length - 1] += p;
    else parts.push("");
  }
  return parts;
}

/** Clipboard text for the markers: its first 30,000 units, a dangling high surrogate dropped. */
export function clipboardForMarkers(text: string | null | undefined): string | undefined {
  if (!text) return undefined;
  let cut = text.slice(0, 30_000);
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut || undefined;
}

export const markerTooltip = (marker: string) => `Use ${marker}t for a tab or ${marker}${marker} for the literal marker.`;
export const invalidMarkerText = "Choose one visible character other than t, p, r, n, b, s, or c.";

// Regex help

export type HelpPlace = "editor" | "hex" | "large" | "files";

const nativeSamples = [
  "[0-9]+  One or more ASCII digits",
  "\\bword\\b  The word with boundaries on both sides",
  "cat|dog  Either alternative",
  "\\t  A tab",
  "\\.  A literal dot",
  "(ABC)  Capture ABC as group 1",
];

const nativeIntro: Record<HelpPlace, string> = {
  editor: "The editor searches with JavaScript (ECMAScript) regular expressions.",
  hex: "The hex view searches with the backend's regular expressions over ASCII bytes.",
  large: "The large-text view searches with the backend's regular expressions.",
  files: "Find in Files searches with the backend's regular expressions.",
};

const nativeRemark: Record<HelpPlace, string> = {
  editor: "^ and $ match the start and end of a line. Use $1 for capture group 1 and $<name> for a named group in replacement text.",
  hex: "Use \\x41 to match byte 41 in hexadecimal. Hex replacement inserts literal text.",
  large: "Enable Match across lines to use a pattern such as first\\r?\\nsecond.",
  files: "Turn on Match across lines to use a pattern such as first\\r?\\nsecond.",
};

export const regexHelpTitle = "Regular expression syntax";

export function regexHelpText(dialect: Dialect, place: HelpPlace): string {
  if (dialect === "tessera") {
    return [
      "% and $ match the start and end of a line.",
      "? matches one character. * matches any number of characters on a line.",
      "a+ matches one or more a characters. a++ also lets a be absent.",
      "[~0-9] matches a character outside the digit range.",
      "^{cat^}^{dog^} matches cat or dog.",
      "^(ABC^) captures group 1. In replacement text, ^1 inserts that group.",
      "^t matches a tab. ^p matches a line break in a Windows file.",
    ].join("\n");
  }
  if (dialect === "unix") {
    return [
      "^ and $ match the start and end of a line.",
      ". matches one character. * and + repeat the preceding character or set.",
      "(cat|dog) captures cat or dog. In replacement text, \\1 inserts that group.",
      "[^0-9] matches a character outside the digit range.",
      "\\d matches an ASCII digit. \\p matches a Windows line break.",
    ].join("\n");
  }
  return [`${nativeIntro[place]} ${nativeRemark[place]}`, "", ...nativeSamples].join("\n");
}
