// Find in Files results as text: the summary and skipped-file texts, the
// report a new tab or the Output panel shows, and the reading of one report
// line back into a result. Pure.

import type { ResultMode, SearchFile, SearchMatch, SkippedFile, WorkspaceSearchResult } from "../backend/workspace";
import { grouped } from "../text/numbers";

export const reportTitle = "Find in Files";

/** One result as the panel holds it. */
export type Result = ({ kind: "file" } & SearchFile) | ({ kind: "match" } & SearchMatch);

export function resultsOf(answer: Pick<WorkspaceSearchResult, "matches" | "files">): Result[] {
  if (answer.files) return answer.files.map((f) => ({ kind: "file" as const, ...f }));
  return (answer.matches ?? []).map((m) => ({ kind: "match" as const, ...m }));
}

const fileNouns: Record<ResultMode, [string, string]> = {
  matches: ["file", "files"],
  linesWithoutMatch: ["file", "files"],
  filesWithMatch: ["file with matches", "files with matches"],
  filesWithoutMatch: ["file without matches", "files without matches"],
};

/** The summary line of an answer. */
export function summaryText(answer: WorkspaceSearchResult, mode: ResultMode): string {
  const listed = answer.files !== undefined;
  const count = listed ? answer.files!.length : (answer.matches ?? []).length;
  const one = count === 1 && !answer.truncated;
  let noun: string;
  if (listed) noun = fileNouns[mode][one ? 0 : 1];
  else if (mode === "linesWithoutMatch") noun = one ? "line without matches" : "lines without matches";
  else noun = one ? "match" : "matches";
  return `${grouped(count)}${answer.truncated ? "+" : ""} ${noun} · ${grouped(answer.skipped)} skipped`;
}

/** The skipped files one a line: the listed ones with their reasons, then what was not listed. */
export function skippedLines(skipped: number, files: readonly SkippedFile[]): string[] {
  if (skipped === 0) return [];
  if (files.length === 0) return [`${grouped(skipped)} ${skipped === 1 ? "file" : "files"} (reason unknown)`];
  const lines = files.map((f) => `${f.relative} (${f.reason})`);
  if (skipped > files.length) lines.push(`…and ${grouped(skipped - files.length)} more`);
  return lines;
}

export const skippedTitle = (skipped: number) => (skipped === 1 ? "1 file skipped" : `${grouped(skipped)} files skipped`);

const endsLikeALine = /:\d+:\d+$/;

/**
 * A path as a report writes it: a JSON string when it holds a tab, CR or LF,
 * begins with a double quote, or could be read as another location (it ends
 * in ":<digits>:<digits>" or holds ";encoding=").
 */
export function reportPath(path: string): string {
  const quoted = /[\t\r\n]/.test(path) || path.startsWith('"') || endsLikeALine.test(path) || path.includes(";encoding=");
  return quoted ? JSON.stringify(path) : path;
}

export function reportLine(result: Result): string {
  const path = reportPath(result.path);
  if (result.kind === "file") return result.encoding ? `${path}\t;encoding=${result.encoding}` : path;
  const encoding = result.encoding ? `;encoding=${result.encoding}` : "";
  return `${path}:${result.line}:${result.column + 1}${encoding}\t${result.preview}`;
}

export interface ReportInput {
  summary: string;
  description: string;
  query: string;
  truncated: boolean;
  skipped: readonly string[];
  results: readonly Result[];
}

export function reportText(input: ReportInput): string {
  const lines = [reportTitle, input.summary, `Location: ${input.description.replace(/[\r\n]/g, " ")}`];
  if (input.query !== "") lines.push(`Search: ${JSON.stringify(input.query)}`);
  if (input.truncated) lines.push("Result limit reached. Narrow the filters to see more.");
  if (input.skipped.length > 0) lines.push("Skipped:", ...input.skipped.map((s) => `  ${s}`));
  lines.push("", ...input.results.map(reportLine));
  return `${lines.join("\n")}\n`;
}

/** A result read back from a report line: a file (no line) or a match (line from 1, column from 0). */
export interface ReadResult {
  path: string;
  line?: number;
  column?: number;
  encoding?: string;
}

// On this system a path is absolute only with a leading "/".
const absolute = (path: string) => path.startsWith("/");
const encodingPart = /^;encoding=([a-z0-9-]+)$/;
const positionPart = /^:(\d+):(\d+)(?:;encoding=([a-z0-9-]+))?$/;

/** The JSON string at the start of `text` and the rest, or undefined when it is not one. */
function leadingJsonString(text: string): { value: string; rest: string } | undefined {
  for (let at = 1; at < text.length; at++) {
    if (text[at] === "\\") {
      at++;
      continue;
    }
    if (text[at] !== '"') continue;
    try {
      const value: unknown = JSON.parse(text.slice(0, at + 1));
      return typeof value === "string" ? { value, rest: text.slice(at + 1) } : undefined;
    } catch {
      return undefined;
    }
  }
  return undefined;
}

function position(line: string, column: string): { line: number; column: number } | undefined {
  const l = Number(line);
  const c = Number(column);
  if (!Number.isSafeInteger(l) || !Number.isSafeInteger(c) || l < 1 || c < 1) return undefined;
  return { line: l, column: c - 1 };
}

function checked(result: ReadResult): ReadResult | undefined {
  return absolute(result.path) && !result.path.includes("\0") ? result : undefined;
}

/** Reads one report line; undefined when it is no result. */
export function readReportLine(text: string): ReadResult | undefined {
  const tab = text.indexOf("\t");
  const location = tab < 0 ? text : text.slice(0, tab);
  const after = tab < 0 ? undefined : text.slice(tab + 1);
  let path: string;
  let rest: string;
  if (location.startsWith('"')) {
    const quoted = leadingJsonString(location);
    if (!quoted) return undefined;
    path = quoted.value;
    rest = quoted.rest;
  } else {
    const m = /^(.*):(\d+):(\d+)(?:;encoding=([a-z0-9-]+))?$/s.exec(location);
    if (after !== undefined && m) {
      const at = position(m[2]!, m[3]!);
      if (at) return checked({ path: m[1]!, ...at, ...(m[4] ? { encoding: m[4] } : {}) });
    }
    path = location;
    rest = "";
  }
  if (rest !== "") {
    const m = positionPart.exec(rest);
    if (!m || after === undefined) return undefined;
    const at = position(m[1]!, m[2]!);
    return at ? checked({ path, ...at, ...(m[3] ? { encoding: m[3] } : {}) }) : undefined;
  }
  if (after === undefined) return checked({ path });
  const m = encodingPart.exec(after);
  return m ? checked({ path, encoding: m[1]! }) : undefined;
}

/** Whether line `lineNumber` (from 1) of a document's lines may be a result line of a report. */
export function inReportResults(lineAt: (n: number) => string, lines: number, lineNumber: number): boolean {
  if (lines < 1 || lineAt(1) !== reportTitle) return false;
  for (let n = 3; n < lineNumber; n++) if (lineAt(n) === "") return true;
  return false;
}
