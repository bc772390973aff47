// Paragraph reformatting: the stored settings and the greedy layout of each
// paragraph's words between its indentation and the right margin.

import { displayWidth } from "../column/columns";

export type Alignment = "left" | "center" | "right" | "fill";

export interface ParagraphSettings {
  alignment: Alignment;
  /** The last column a line may reach. */
  rightMargin: number;
  /** Indentation of every line; absent keeps each paragraph's own. */
  leftMargin?: number;
  /** Indentation of the first line (left alignment only). */
  firstLineIndent?: number;
}

export const settingsName = "paragraph-format";
export const defaultParagraphSettings: ParagraphSettings = { alignment: "left", rightMargin: 80 };
export const alignments: readonly Alignment[] = ["left", "center", "right", "fill"];

const wholeIn = (value: unknown, min: number, max: number): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= min && value <= max;

/** Stored settings: a bad alignment or right margin gives the defaults, a bad indent is dropped. */
export function readParagraphSettings(value: unknown): ParagraphSettings {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return { ...defaultParagraphSettings };
  const r = value as Record<string, unknown>;
  if (!alignments.includes(r.alignment as Alignment) || !wholeIn(r.rightMargin, 1, 400)) return { ...defaultParagraphSettings };
  const out: ParagraphSettings = { alignment: r.alignment as Alignment, rightMargin: r.rightMargin };
  if (wholeIn(r.leftMargin, 0, out.rightMargin - 1)) out.leftMargin = r.leftMargin;
  if (wholeIn(r.firstLineIndent, 0, out.rightMargin - 1)) out.firstLineIndent = r.firstLineIndent;
  return out;
}

const hasText = (line: string) => /\S/.test(line);

/** A word's display width; below U+0300 every character is a cell of its own. */
function wordWidth(word: string, tabWidth: number): number {
  for (let i = 0; i < word.length; i++) if (word.charCodeAt(i) >= 0x300) return displayWidth(word, tabWidth);
  return word.length;
}
const leadingBlanks = (line: string) => /^[ \t]*/.exec(line)![0];

const whitespace = /\s/;
const isSpace = (c: number) =>
  c === 32 || c === 9 || (c < 32 ? c >= 10 && c <= 13 : c >= 0x80 && whitespace.test(String.fromCharCode(c)));

/** Appends the line's words (runs of non-whitespace). */
function pushWords(line: string, words: string[]): void {
  let start = -1;
  for (let i = 0; i <= line.length; i++) {
    if (i === line.length || isSpace(line.charCodeAt(i))) {
      if (start >= 0) words.push(line.slice(start, i));
      start = -1;
    } else if (start < 0) start = i;
  }
}

const spaceRuns: string[] = [];
function spaces(n: number): string {
  if (n > 400) return " ".repeat(n);
  return (spaceRuns[n] ??= " ".repeat(n));
}

/** The laid-out lines of one paragraph (lines that each hold text). */
function layoutParagraph(lines: readonly string[], settings: ParagraphSettings, tabWidth: number): string[] {
  const indent = settings.leftMargin !== undefined ? " ".repeat(settings.leftMargin) : leadingBlanks(lines[0]!);
  const firstPrefix =
    settings.alignment === "left" && settings.firstLineIndent !== undefined ? " ".repeat(settings.firstLineIndent) : indent;
  const words: string[] = [];
  for (const line of lines) pushWords(line, words);
  const out: string[] = [];
  let current: string[] = [];
  let used = 0;
  const firstBudget = settings.rightMargin - displayWidth(firstPrefix, tabWidth);
  const restBudget = settings.rightMargin - displayWidth(indent, tabWidth);
  const prefix = () => (out.length === 0 ? firstPrefix : indent);
  const budget = () => (out.length === 0 ? firstBudget : restBudget);
  const emit = (last: boolean) => {
    const free = Math.max(0, budget() - used);
    const gaps = current.length - 1;
    let body: string;
    if (settings.alignment === "fill" && !last && gaps > 0) {
      const each = 1 + Math.floor(free / gaps);
      const wider = free % gaps;
      const gap = spaces(each);
      const wide = spaces(each + 1);
      body = current[0]!;
      for (let i = 1; i < current.length; i++) body += (i <= wider ? wide : gap) + current[i]!;
    } else {
      const lead = settings.alignment === "right" ? free : settings.alignment === "center" ? Math.floor(free / 2) : 0;
      body = spaces(lead) + current.join(" ");
    }
    out.push(prefix() + body);
    current = [];
    used = 0;
  };
  for (const word of words) {
    const width = wordWidth(word, tabWidth);
    if (current.length > 0 && used + 1 + width > budget()) emit(false);
    used += (current.length > 0 ? 1 : 0) + width;
    current.push(word);
  }
  if (current.length > 0) emit(true);
  return out;
}

/** Reformats every paragraph of the text; the lines between paragraphs stay as they are. */
export function reformatText(text: string, settings: ParagraphSettings, tabWidth: number): string {
  const lines = text.split("\n");
  const out: string[] = [];
  for (let i = 0; i < lines.length; ) {
    if (!hasText(lines[i]!)) {
      out.push(lines[i++]!);
      continue;
    }
    const start = i;
    while (i < lines.length && hasText(lines[i]!)) i++;
    out.push(...layoutParagraph(lines.slice(start, i), settings, tabWidth));
  }
  return out.join("\n");
}

/** The run of non-blank lines around line `n` (from 1), or undefined when that line is blank. */
export function paragraphAround(lineText: (n: number) => string, lineCount: number, n: number): { first: number; last: number } | undefined {
  if (!hasText(lineText(n))) return undefined;
  let first = n;
  let last = n;
  while (first > 1 && hasText(lineText(first - 1))) first--;
  while (last < lineCount && hasText(lineText(last + 1))) last++;
  return { first, last };
}
