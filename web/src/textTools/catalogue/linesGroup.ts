// Text toolbox, group "Lines".

import { codeUnitOrder, collator } from "../../text/collation";
import { sqlLiteralOrQuoted } from "../../text/sql";
import { codePointLength, sliceCodePoints } from "../../text/units";
import { isBlank, removeDuplicates } from "../editTools";
import { fail, type Entry } from "./entry";

/** N of the line tools: an optional minus and digits, at least 1. */
export function countAnswer(answer: string): number {
  if (!/^-?\d+$/.test(answer)) fail("Enter a number of 1 or more.");
  const n = Number(answer);
  if (n < 1) fail("Enter a number of 1 or more.");
  return n;
}

function lookFor(answer: string): string {
  if (answer === "") fail("Enter the text to look for.");
  return answer;
}

export function compileRegex(source: string): RegExp {
  try {
    return new RegExp(source, "u");
  } catch (error) {
    return fail(`That regular expression isn’t valid: ${error instanceof Error ? error.message : String(error)}`);
  }
}

const strongPrefix = /^\s*\d+\s*(?:[.):|](?!\d)\s?|\t)/u;
const weakPrefix = /^\s*\d+ +/u;

export function removeLineNumberPrefixes(lines: string[]): string[] {
  const all = lines.every((l) => isBlank(l) || strongPrefix.test(l) || weakPrefix.test(l));
  return lines.map((l) => {
    if (strongPrefix.test(l)) return l.replace(strongPrefix, "");
    return all ? l.replace(weakPrefix, "") : l;
  });
}

export function linesToSqlIn(lines: string[]): string[] {
  const values = lines.map((l) => l.trim()).filter((l) => l !== "");
  if (values.length === 0) fail("Select some lines.");
  return [`(${values.map(sqlLiteralOrQuoted).join(", ")})`];
}

function wordsOf(line: string): { lead: string; words: string[] } {
  const lead = /^\s*/u.exec(line)![0];
  const rest = line.slice(lead.length).trim();
  return { lead, words: rest === "" ? [] : rest.split(/\s+/u) };
}

function removeDuplicateWords(line: string): string {
  const seen = new Set<string>();
  return line.replace(/(\s*)(\S+)/gu, (all, _space: string, word: string) => {
    const key = word.toLowerCase();
    if (seen.has(key)) return "";
    seen.add(key);
    return all;
  });
}

export function alignOn(lines: string[], text: string): string[] {
  if (text === "") fail("Enter the text to line up.");
  const parts = lines.map((l) => {
    const at = l.indexOf(text);
    return at < 0 ? null : { before: l.slice(0, at).replace(/\s+$/u, ""), after: l.slice(at + text.length).replace(/^\s+/u, "") };
  });
  const widths = parts.flatMap((p) => (p ? [codePointLength(p.before)] : []));
  if (widths.length === 0) fail("No line contains that text.");
  const width = Math.max(...widths);
  return lines.map((l, i) => {
    const p = parts[i];
    if (!p) return l;
    return `${p.before}${" ".repeat(width + 1 - codePointLength(p.before))}${text} ${p.after}`;
  });
}

function everyNth(lines: string[], answer: string, keep: boolean): string[] {
  const n = countAnswer(answer);
  return lines.filter((_, i) => ((i + 1) % n === 0) === keep);
}

function joinEvery(lines: string[], answer: string): string[] {
  const n = countAnswer(answer);
  const out: string[] = [];
  for (let i = 0; i < lines.length; i += n) out.push(lines.slice(i, i + n).join(" "));
  return out;
}

function occurrences(lines: string[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const l of lines) counts.set(l, (counts.get(l) ?? 0) + 1);
  return counts;
}

const G = "Lines";
const N = (hint?: string) => ({ label: "N", initial: "2", ...(hint ? { hint } : {}) });
const lookForAsk = { label: "Text to look for", initial: "" };
const regexAsk = { label: "Regular expression", initial: "" };

export const linesEntries: Entry[] = [
  {
    group: G, label: "Sort lines ignoring case", kind: "lines",
    run: (lines) => [...lines].sort((a, b) => collator("base").compare(a, b) || codeUnitOrder(a, b)),
  },
  { group: G, label: "Remove lines containing…", kind: "lines", ask: lookForAsk, run: (lines, a) => lines.filter((l) => !l.includes(lookFor(a))) },
  { group: G, label: "Keep only lines containing…", kind: "lines", ask: lookForAsk, run: (lines, a) => lines.filter((l) => l.includes(lookFor(a))) },
  {
    group: G, label: "Remove lines matching regex…", kind: "lines", ask: regexAsk,
    run: (lines, a) => {
      const re = compileRegex(a);
      return lines.filter((l) => !re.test(l));
    },
  },
  {
    group: G, label: "Keep only lines matching regex…", kind: "lines", ask: regexAsk,
    run: (lines, a) => {
      const re = compileRegex(a);
      return lines.filter((l) => re.test(l));
    },
  },
  { group: G, label: "Remove every Nth line…", kind: "lines", ask: N("2 removes lines 2, 4, 6, and so on."), run: (lines, a) => everyNth(lines, a, false) },
  { group: G, label: "Keep every Nth line…", kind: "lines", ask: N("2 keeps lines 2, 4, 6, and so on."), run: (lines, a) => everyNth(lines, a, true) },
  { group: G, label: "Join every N lines…", kind: "lines", ask: N("Lines are joined with a space."), run: joinEvery },
  { group: G, label: "Duplicate each line", kind: "lines", run: (lines) => lines.flatMap((l) => [l, l]) },
  { group: G, label: "Remove line number prefixes", kind: "lines", run: removeLineNumberPrefixes },
  {
    group: G, label: "Remove duplicate lines ignoring case", kind: "lines",
    run: (lines) => removeDuplicates(lines, (l) => l.toLocaleLowerCase()),
  },
  {
    group: G, label: "Keep only duplicated lines", kind: "lines",
    run: (lines) => {
      const counts = occurrences(lines);
      return removeDuplicates(lines.filter((l) => counts.get(l)! > 1));
    },
  },
  {
    group: G, label: "Keep only unique lines", kind: "lines",
    run: (lines) => {
      const counts = occurrences(lines);
      return lines.filter((l) => counts.get(l) === 1);
    },
  },
  {
    group: G, label: "Pad lines to the same length", kind: "lines",
    run: (lines) => {
      const width = Math.max(0, ...lines.map(codePointLength));
      return lines.map((l) => l + " ".repeat(width - codePointLength(l)));
    },
  },
  {
    group: G, label: "Truncate lines…", kind: "lines", ask: { label: "Maximum characters", initial: "80" },
    run: (lines, a) => {
      const n = countAnswer(a);
      return lines.map((l) => sliceCodePoints(l, n));
    },
  },
  { group: G, label: "Lines to SQL IN list", kind: "lines", run: linesToSqlIn },
  {
    group: G, label: "Reverse words in each line", kind: "lines",
    run: (lines) => lines.map((l) => {
      const { lead, words } = wordsOf(l);
      return lead + words.reverse().join(" ");
    }),
  },
  {
    group: G, label: "Sort words in each line", kind: "lines",
    run: (lines) => lines.map((l) => {
      const { lead, words } = wordsOf(l);
      return lead + words.sort(collator("plain").compare).join(" ");
    }),
  },
  { group: G, label: "Remove duplicate words in each line", kind: "lines", run: (lines) => lines.map(removeDuplicateWords) },
  { group: G, label: "Align lines on…", kind: "lines", ask: { label: "Character or text to line up", initial: "=" }, run: alignOn },
];
