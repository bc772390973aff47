// Tabs and spaces: conversions between them by display column, and adding
// and removing indentation levels. A text may start inside a line, at a
// given display column.

import { nextCell } from "../column/columns";
import { wholeAnswer } from "./answers";

const tab = 9;
const space = 32;
const nextStop = (column: number, tabWidth: number) => (Math.floor(column / tabWidth) + 1) * tabWidth;

/** Tabs and spaces filling display columns `from` to `to`: a tab for each stop reached, then spaces. */
function fill(from: number, to: number, tabWidth: number): string {
  let out = "";
  let column = from;
  for (let stop = nextStop(from, tabWidth); stop <= to; stop += tabWidth) {
    out += "\t";
    column = stop;
  }
  return out + " ".repeat(to - column);
}

/** Walks the text's runs of one character, tracking display columns; `rewrite` may replace a run. */
function rewriteRuns(
  text: string,
  tabWidth: number,
  startColumn: number,
  code: number,
  rewrite: (from: number, to: number, length: number) => string | undefined,
): string {
  let out = "";
  let column = startColumn;
  let i = 0;
  while (i < text.length) {
    const c = text.charCodeAt(i);
    if (c === code) {
      let j = i;
      let end = column;
      while (j < text.length && text.charCodeAt(j) === code) {
        end = c === tab ? nextStop(end, tabWidth) : end + 1;
        j++;
      }
      out += rewrite(column, end, j - i) ?? text.slice(i, j);
      column = end;
      i = j;
      continue;
    }
    const next = nextCell(text, i);
    out += text.slice(i, next);
    column = c === 10 ? 0 : c === tab ? nextStop(column, tabWidth) : column + 1;
    i = next;
  }
  return out;
}

/** Every run of tabs becomes the spaces reaching the same display column. */
export function tabsToSpaces(text: string, tabWidth: number, startColumn = 0): string {
  return rewriteRuns(text, tabWidth, startColumn, tab, (from, to) => " ".repeat(to - from));
}

/** Every run of spaces reaching at least the next tab stop becomes tabs and the remaining spaces. */
export function spacesToTabs(text: string, tabWidth: number, startColumn = 0): string {
  if (tabWidth <= 1) return text;
  return rewriteRuns(text, tabWidth, startColumn, space, (from, to, length) => {
    const stop = nextStop(from, tabWidth);
    if (to < stop || (length === 1 && to === stop)) return undefined;
    return fill(from, to, tabWidth);
  });
}

/**
 * The leading whitespace of each line rewritten as tabs and spaces of the same
 * display width. `atLineStart`: the text's first line starts at its line's
 * start or after whitespace only.
 */
export function leadingSpacesToTabs(text: string, tabWidth: number, startColumn = 0, atLineStart = true): string {
  return text
    .split("\n")
    .map((line, index) => {
      if (index === 0 && !atLineStart) return line;
      const from = index === 0 ? startColumn : 0;
      const lead = /^[ \t]*/.exec(line)![0];
      let to = from;
      for (let i = 0; i < lead.length; i++) to = lead.charCodeAt(i) === tab ? nextStop(to, tabWidth) : to + 1;
      return fill(from, to, tabWidth) + line.slice(lead.length);
    })
    .join("\n");
}

/** The levels answer: digits from 1 to 100. */
export const readLevels = (answer: string): number => wholeAnswer(answer, 1, 100, "Enter a whole number from 1 to 100.");

export const indentLimitText = "The added indentation exceeds 16 MiB.";
const indentLimit = 16 * 1024 * 1024;

/** Adds the unit `levels` times to every line: a tab unit at the line start, spaces after the leading whitespace. */
export function addIndents(lines: readonly string[], levels: number, unit: string): string[] {
  if (lines.length * levels * unit.length > indentLimit) throw indentLimitText;
  const added = unit.repeat(levels);
  if (unit === "\t") return lines.map((line) => added + line);
  return lines.map((line) => {
    const lead = /^[ \t]*/.exec(line)![0].length;
    return line.slice(0, lead) + added + line.slice(lead);
  });
}

/** Narrows every line's leading whitespace by `width` columns (at least to 0); a straddling tab becomes spaces. */
export function removeIndents(lines: readonly string[], width: number, tabWidth: number): string[] {
  return lines.map((line) => {
    const lead = /^[ \t]*/.exec(line)![0];
    let total = 0;
    for (let i = 0; i < lead.length; i++) total = lead.charCodeAt(i) === tab ? nextStop(total, tabWidth) : total + 1;
    const target = Math.max(0, total - width);
    let kept = "";
    let column = 0;
    for (let i = 0; i < lead.length && column < target; i++) {
      const end = lead.charCodeAt(i) === tab ? nextStop(column, tabWidth) : column + 1;
      kept += end <= target ? lead[i] : " ".repeat(target - column);
      column = Math.min(end, target);
    }
    return kept + line.slice(lead.length);
  });
}
