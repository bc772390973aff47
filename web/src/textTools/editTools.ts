// The pure parts of the Edit and Search menus' text commands: line sorts and
// clean-ups, the Transform text functions, joins, and the extract reports.

import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";
import { codeUnitOrder, collator } from "../text/collation";
import { codePointLength, graphemes } from "../text/units";
import { toolTransaction } from "./apply";
import { naturalSort } from "./naturalSort";
import { fail } from "./catalogue/entry";

// Sorting

export const sortAscending = (lines: string[]): string[] => naturalSort(lines);
export const sortDescending = (lines: string[]): string[] => naturalSort(lines, true);

function byLength(lines: string[], longestFirst: boolean): string[] {
  const keyed = lines.map((line, index) => ({ line, index, length: codePointLength(line) }));
  keyed.sort((a, b) => (longestFirst ? b.length - a.length : a.length - b.length) || a.index - b.index);
  return keyed.map((k) => k.line);
}

export const sortByLength = (lines: string[]) => byLength(lines, false);
export const sortByLengthLongestFirst = (lines: string[]) => byLength(lines, true);
export const reverseLines = (lines: string[]): string[] => [...lines].reverse();

export function shuffle<T>(items: T[], random: () => number = Math.random): T[] {
  const out = [...items];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j]!, out[i]!];
  }
  return out;
}

// Clean up

export const isBlank = (line: string): boolean => /^\s*$/u.test(line);

export const trimTrailing = (lines: string[]) => lines.map((l) => l.replace(/[ \t]+$/, ""));
export const trimLeading = (lines: string[]) => lines.map((l) => l.replace(/^[ \t]+/, ""));
export const collapseBlankLines = (lines: string[]) => lines.filter((l, i) => !isBlank(l) || i === 0 || !isBlank(lines[i - 1]!));
export const removeAdjacentDuplicates = (lines: string[]) => lines.filter((l, i) => i === 0 || l !== lines[i - 1]);
export function removeDuplicates(lines: string[], key: (line: string) => string = (l) => l): string[] {
  const seen = new Set<string>();
  return lines.filter((l) => {
    const k = key(l);
    if (seen.has(k)) return false;
    seen.add(k);
    return true;
  });
}
export const removeEmptyLines = (lines: string[]) => lines.filter((l) => l.length > 0);
export const removeBlankLines = (lines: string[]) => lines.filter((l) => !isBlank(l));

// Transform text

/** The two characters backslash and t become a tab. */
export const withTabs = (answer: string) => answer.replaceAll("\\t", "\t");

export function splitAtSeparator(text: string, separator: string): string {
  if (separator === "") fail("Enter a separator to split at.");
  return text
    .split(separator)
    .map((piece) => piece.trim())
    .join("\n");
}

export function checkNumberFormat(format: string): void {
  if (!format.includes("#")) fail('Put # in the format where the number goes, such as "#. ".');
}

export function checkStart(start: string): void {
  if (!/^-?\d+$/.test(start)) fail("Enter a whole number to start from.");
}

export function numberLines(lines: string[], format: string, start: string): string[] {
  const first = BigInt(start);
  return lines.map((line, i) => format.replace("#", () => String(first + BigInt(i))) + line);
}

const pairedOpeners: ReadonlyArray<[string, string]> = [
  ["<!--", "-->"], ["<?php", "?>"], ["<?", "?>"], ["<?=", "?>"], ["<%", "%>"], ["<%=", "%>"], ["<%#", "%>"],
  ["<![CDATA[", "]]>"], ["{{", "}}"], ["{%", "%}"], ["{#", "#}"], ["/*", "*/"], ["/**", "*/"], ["(*", "*)"], ["{-", "-}"],
];

const bracketPartners: Record<string, string> = {
  "(": ")", ")": "(", "[": "]", "]": "[", "{": "}", "}": "{", "<": ">", ">": "<",
  "“": "”", "”": "“", "‘": "’", "’": "‘", "«": "»", "»": "«",
};

/** The text that goes after the selection for an opener. */
export function closerFor(opener: string): string {
  if (opener === "") fail("Enter the text to put before the selection, such as ( or <b>.");
  const tag = /^<([A-Za-z][\w:-]*)(?:\s[^>]*)?>$/.exec(opener);
  if (tag) return `</${tag[1]}>`;
  const bare = opener.trimEnd();
  const paired = pairedOpeners.find(([open]) => open === bare);
  if (paired) return opener.slice(bare.length) + paired[1];
  return [...opener]
    .reverse()
    .map((ch) => bracketPartners[ch] ?? ch)
    .join("");
}

/** The opener before and the closer after every range; each range then selects its former text. */
export function surround(state: EditorState, opener: string): TransactionSpec {
  const closer = closerFor(opener);
  return toolTransaction(
    state.changeByRange((range) => ({
      changes: [
        { from: range.from, insert: opener },
        { from: range.to, insert: closer },
      ],
      range: EditorSelection.range(range.anchor + opener.length, range.head + opener.length),
    })),
  );
}

export function addToLineEnds(lines: string[], prefix: string, suffix: string): string[] {
  return lines.map((line) => (/\S/u.test(line) ? prefix + line + suffix : line));
}

export const reverseCharacters = (text: string): string => graphemes(text).reverse().join("");

// Lines

/** Joins each range's lines (a caret's line with the next) into one line. */
export function joinLines(state: EditorState): TransactionSpec | null {
  const doc = state.doc;
  const junctions = new Set<number>();
  for (const range of state.selection.ranges) {
    const first = doc.lineAt(range.from).number;
    const last = doc.lineAt(range.to).number;
    if (range.empty) junctions.add(first);
    else for (let n = first; n < last; n++) junctions.add(n);
  }
  const changes = [...junctions]
    .filter((n) => n < doc.lines)
    .sort((a, b) => a - b)
    .map((n) => {
      const line = doc.line(n);
      const next = doc.line(n + 1);
      const space = line.length > 0 && next.length > 0 && !/[ \t]$/.test(line.text) && !/^[ \t]/.test(next.text);
      return { from: line.to, to: next.from, insert: space ? " " : "" };
    });
  return changes.length === 0 ? null : toolTransaction({ changes });
}

/** A line break at the end of every line holding a caret; the carets go to the new empty lines. */
export function insertBlankLineBelow(state: EditorState): TransactionSpec {
  const ends = [...new Set(state.selection.ranges.map((r) => state.doc.lineAt(r.head).to))].sort((a, b) => a - b);
  return toolTransaction({
    changes: ends.map((at) => ({ from: at, insert: "\n" })),
    selection: EditorSelection.create(ends.map((at, k) => EditorSelection.cursor(at + k + 1))),
  });
}

// Extract to a new tab

const distinct = (items: Iterable<string>): string[] => [...new Set(items)];

export function extractEmails(text: string): string {
  const found = text.match(/(?<![\p{L}\p{Nd}._%+-])[\p{L}\p{Nd}._%+-]+@[\p{L}\p{Nd}.-]+\.\p{L}{2,}/gu) ?? [];
  return distinct(found).join("\n");
}

/** Trailing punctuation off, and one unmatched closing parenthesis, until nothing changes. */
export function trimLink(link: string): string {
  for (;;) {
    let next = link.replace(/[.,;:!?\]}>'"]+$/, "");
    if (next.endsWith(")") && count(next, ")") > count(next, "(")) next = next.slice(0, -1);
    if (next === link) return link;
    link = next;
  }
}

function count(text: string, ch: string): number {
  let n = 0;
  for (const c of text) if (c === ch) n++;
  return n;
}

const linkPattern = (mail: boolean) =>
  new RegExp(`\\b(?:https?://|www\\.${mail ? "|mailto:" : ""})[^\\s<>"'\`“”‘’]+`, "giu");

export function extractLinks(text: string): string {
  return distinct(Array.from(text.matchAll(linkPattern(false)), (m) => trimLink(m[0])).filter((l) => l !== "")).join("\n");
}

/** Lines of a text, a final empty line after a trailing break not counted; none for the empty text. */
export function countedLines(text: string): string[] {
  if (text === "") return [];
  const lines = text.split("\n");
  if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
  return lines;
}

/** "count  item" rows by count descending, then by locale order; counts right-aligned. */
export function countRows(items: Iterable<string>, limit = Infinity): string {
  const counts = new Map<string, number>();
  for (const item of items) counts.set(item, (counts.get(item) ?? 0) + 1);
  const order = collator("plain");
  const rows = [...counts].sort((a, b) => b[1] - a[1] || order.compare(a[0], b[0]) || codeUnitOrder(a[0], b[0])).slice(0, limit);
  if (rows.length === 0) return "";
  const width = String(rows[0]![1]).length;
  return rows.map(([item, n]) => `${String(n).padStart(width)}  ${item}`).join("\n");
}

export const countDuplicateLines = (text: string): string => countRows(countedLines(text));

export const wordFrequency = (text: string): string =>
  countRows(text.toLowerCase().match(/\p{L}[\p{L}\p{M}\p{Nd}'’-]*/gu) ?? [], 500);

// Open link at caret

/** The link to open: in the caret's line around the caret, or at the start of the selection; null when none. */
export function linkAt(state: EditorState): string | null {
  const range = state.selection.main;
  let link: string | null = null;
  if (range.empty) {
    const line = state.doc.lineAt(range.head);
    const caret = range.head - line.from;
    for (const m of line.text.matchAll(linkPattern(true))) {
      const trimmed = trimLink(m[0]);
      if (trimmed !== "" && m.index <= caret && caret <= m.index + trimmed.length) {
        link = trimmed;
        break;
      }
    }
  } else {
    const text = state.sliceDoc(range.from, range.to).trim();
    const m = /^(?:https?:\/\/|www\.|mailto:)[^\s<>"'`“”‘’]+/iu.exec(text);
    if (m) link = trimLink(m[0]);
  }
  if (!link) return null;
  if (/^www\./i.test(link)) link = `https://${link}`;
  return /^(?:mailto:|https?:\/\/)/i.test(link) ? link : `https://${link}`;
}
