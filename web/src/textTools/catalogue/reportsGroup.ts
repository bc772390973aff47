// Text toolbox, groups "Reports" and "Extract".

import { codeUnitOrder, collator } from "../../text/collation";
import { groupedNumbers } from "../../text/decimal";
import { codePointLength, codePointName } from "../../text/units";
import { fail, type Entry } from "./entry";

/** Whitespace, control and format characters are not shown beside their code point. */
const unshown = (ch: string) => /^[\s\p{Cc}\p{Cf}]$/u.test(ch);

export function characterFrequency(text: string): string {
  const counts = new Map<string, number>();
  for (const ch of text) if (ch !== "\n") counts.set(ch, (counts.get(ch) ?? 0) + 1);
  const order = collator("plain");
  const rows = [...counts].sort((a, b) => b[1] - a[1] || order.compare(a[0], b[0]) || codeUnitOrder(a[0], b[0]));
  if (rows.length === 0) return "";
  const width = String(rows[0]![1]).length;
  return rows
    .map(([ch, n]) => `${String(n).padStart(width)}  ${codePointName(ch.codePointAt(0)!)}${unshown(ch) ? "" : `  ${ch}`}`)
    .join("\n");
}

export function lineLengthStatistics(text: string): string {
  const lines = text.split("\n");
  if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
  const lengths = lines.map(codePointLength);
  const longest = Math.max(...lengths);
  const longestLines = lengths.flatMap((l, i) => (l === longest ? [i + 1] : [])).slice(0, 20);
  const average = lengths.reduce((a, b) => a + b, 0) / lengths.length;
  return [
    `Lines: ${lines.length}`,
    `Longest: ${longest} characters (line ${longestLines.join(", ")})`,
    `Shortest: ${Math.min(...lengths)} characters`,
    `Average: ${average.toFixed(1)} characters`,
    `Lines over 80 characters: ${lengths.filter((l) => l > 80).length}`,
    `Lines over 120 characters: ${lengths.filter((l) => l > 120).length}`,
  ].join("\n");
}

export function syllables(word: string): number {
  let w = word.toLowerCase().replace(/[^a-z]/g, "");
  if (w.length <= 3) return 1;
  w = w.replace(/(?:[^laeiouy]es|ed|[^laeiouy]e)$/, "").replace(/^y/, "");
  return Math.max(1, w.match(/[aeiouy]{1,2}/g)?.length ?? 0);
}

const band = (ease: number) =>
  ease >= 90 ? "very easy" : ease >= 70 ? "easy" : ease >= 60 ? "plain English" : ease >= 50 ? "fairly difficult" : ease >= 30 ? "difficult" : "very difficult";

export function readability(text: string): string {
  const sentences = Math.max(1, text.match(/[.!?]+(?=\s|$)/g)?.length ?? 0);
  const words = text.match(/[A-Za-z][A-Za-z'’-]*/g) ?? [];
  if (words.length < 3) fail("Select some English sentences.");
  const syllableCount = words.reduce((n, w) => n + syllables(w), 0);
  const perSentence = words.length / sentences;
  const perWord = syllableCount / words.length;
  const ease = 206.835 - 1.015 * perSentence - 84.6 * perWord;
  const grade = Math.max(0, 0.39 * perSentence + 11.8 * perWord - 15.59);
  return [
    `Flesch reading ease: ${ease.toFixed(1)} (${band(ease)})`,
    `Flesch-Kincaid grade level: ${grade.toFixed(1)}`,
    `Sentences: ${sentences}`,
    `Words: ${words.length}`,
    `Syllables: ${syllableCount}`,
    `Words per sentence: ${perSentence.toFixed(1)}`,
  ].join("\n");
}

/** Line and column (UTF-16 units, from 1) of every offset, in one pass over ascending offsets. */
function positions(text: string, offsets: number[]): Array<{ line: number; column: number }> {
  const out: Array<{ line: number; column: number }> = [];
  let line = 1;
  let lineStart = 0;
  let at = 0;
  for (const offset of offsets) {
    for (; at < offset; at++) {
      if (text.charCodeAt(at) === 10) {
        line++;
        lineStart = at + 1;
      }
    }
    out.push({ line, column: offset - lineStart + 1 });
  }
  return out;
}

export function findNonAscii(text: string): string {
  const found = [...text.matchAll(/[\u0080-\u{10ffff}]/gu)];
  const at = positions(text, found.map((m) => m.index));
  return found
    .map((m, i) => `Line ${at[i]!.line}, column ${at[i]!.column}: ${codePointName(m[0].codePointAt(0)!)}${unshown(m[0]) ? "" : ` ${m[0]}`}`)
    .join("\n");
}

export function findRepeatedWords(text: string): string {
  const found = [...text.matchAll(/(?<![\p{L}\p{Nd}])(\p{L}+)\s+\1(?![\p{L}\p{Nd}])/giu)];
  const at = positions(text, found.map((m) => m.index));
  return found.map((m, i) => `Line ${at[i]!.line}, column ${at[i]!.column}: ${m[0].replace(/\s+/gu, " ")}`).join("\n");
}

const distinct = (items: Iterable<string>) => [...new Set(items)].join("\n");

const octet = "(?:25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)";
const hextet = "[0-9a-f]{1,4}";
const ipPattern = new RegExp(
  [
    `\\b(?:${octet}\\.){3}${octet}\\b`,
    `\\b(?:${hextet}:){7}${hextet}\\b`,
    `\\b(?:${hextet}:){1,7}(?::${hextet}){1,7}\\b`,
    `\\b(?:${hextet}:){1,7}:(?![\\w:])`,
  ].join("|"),
  "gi",
);

export const extractIps = (text: string) => distinct(text.match(ipPattern) ?? []);

export const extractQuoted = (text: string) =>
  Array.from(text.matchAll(/"((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)'/g), (m) => m[1] ?? m[2]!).join("\n");

const R = "Reports";
const E = "Extract";

export const reportsEntries: Entry[] = [
  { group: R, label: "Character frequency", kind: "report", empty: "Nothing to count.", run: characterFrequency },
  { group: R, label: "Line length statistics", kind: "report", run: lineLengthStatistics },
  { group: R, label: "Readability", kind: "report", run: readability },
  { group: R, label: "Find non-ASCII characters", kind: "report", empty: "Everything is ASCII.", run: findNonAscii },
  { group: R, label: "Find repeated words", kind: "report", empty: "No repeated words found.", run: findRepeatedWords },
];

export const extractEntries: Entry[] = [
  { group: E, label: "Extract IP addresses", kind: "report", empty: "No IP addresses found.", run: extractIps },
  {
    group: E, label: "Extract numbers", kind: "report", empty: "No numbers found.",
    run: (t) => Array.from(t.matchAll(groupedNumbers()), (m) => m[0]).join("\n"),
  },
  { group: E, label: "Extract quoted strings", kind: "report", empty: "No quoted strings found.", run: extractQuoted },
  {
    group: E, label: "Extract hashtags and mentions", kind: "report", empty: "No hashtags or mentions found.",
    run: (t) => distinct(t.match(/(?<![\p{L}\p{Nd}_@#])[#@][\p{L}\p{Nd}_]+/gu) ?? []),
  },
];
