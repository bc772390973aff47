// The steps a macro is made of, their validation and their size accounting.

export interface EditChange {
  from: number;
  to: number;
  insert: string;
}

export interface EditRange {
  anchor: number;
  head: number;
}

/** Positions are relative to the main caret before the edit. */
export interface EditStep {
  kind?: "edit";
  changes: EditChange[];
  ranges: EditRange[];
  main: number;
}

export interface KeyStep {
  kind: "key";
  key: string;
}

export interface TextStep {
  kind: "text";
  text: string;
}

/** The query fields a search record and a find step share. */
export interface SearchFlags {
  search: string;
  replace: string;
  caseSensitive: boolean;
  regexp: boolean;
  wholeWord: boolean;
  literal?: boolean;
}

export interface SearchRecord extends SearchFlags {
  scope?: "selected" | "tabs";
  columns?: string;
  preserveCase?: boolean;
  dialect?: "tessera" | "unix";
  special?: boolean;
}

export interface CommandStep {
  kind: "command";
  id: string;
  search?: SearchRecord;
  answers?: string[];
}

export type FindOp = "next" | "previous" | "replace" | "replaceAll" | "selectAll";

export interface FindStep extends SearchFlags {
  kind: "find";
  op: FindOp;
}

export type MacroStep = EditStep | KeyStep | TextStep | CommandStep | FindStep;

export const maxSteps = 5000;
export const maxSize = 524_288;
export const maxAnswers = 20;
export const findOps: readonly FindOp[] = ["next", "previous", "replace", "replaceAll", "selectAll"];

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === "string";
const isFlag = (value: unknown): value is boolean => typeof value === "boolean";
const optional = (value: unknown, test: (v: unknown) => boolean) => value === undefined || test(value);

/** A number, "n-", or "n-m" with m not below n; each 1 to 7 digits without a leading zero. */
export function validColumns(text: unknown): boolean {
  if (!isText(text)) return false;
  const match = /^([1-9]\d{0,6})(?:(-)([1-9]\d{0,6})?)?$/.exec(text);
  if (!match) return false;
  return match[3] === undefined || Number(match[3]) >= Number(match[1]);
}

export function validSearch(value: unknown): value is SearchRecord {
  if (!isRecord(value)) return false;
  return (
    isText(value.search) && value.search !== "" && isText(value.replace) &&
    isFlag(value.caseSensitive) && isFlag(value.regexp) && isFlag(value.wholeWord) &&
    optional(value.literal, isFlag) && optional(value.preserveCase, isFlag) && optional(value.special, isFlag) &&
    optional(value.scope, (s) => s === "selected" || s === "tabs") &&
    optional(value.columns, validColumns) &&
    optional(value.dialect, (d) => d === "tessera" || d === "unix")
  );
}

function validEdit(value: Record<string, unknown>): boolean {
  const { changes, ranges, main } = value;
  if (!Array.isArray(changes) || !Array.isArray(ranges) || ranges.length === 0) return false;
  if (!Number.isInteger(main) || (main as number) < 0 || (main as number) >= ranges.length) return false;
  let previousTo = -Infinity;
  for (const change of changes) {
    if (!isRecord(change) || !Number.isSafeInteger(change.from) || !Number.isSafeInteger(change.to)) return false;
    const from = change.from as number;
    const to = change.to as number;
    if (from > to || from < previousTo || !isText(change.insert)) return false;
    previousTo = to;
  }
  return ranges.every((r) => isRecord(r) && Number.isSafeInteger(r.anchor) && Number.isSafeInteger(r.head));
}

export function validStep(value: unknown): value is MacroStep {
  if (!isRecord(value)) return false;
  switch (value.kind) {
    case undefined:
    case "edit":
      return validEdit(value);
    case "key":
      return isText(value.key) && value.key.length >= 1 && value.key.length <= 40 && !/\s/.test(value.key);
    case "text":
      return isText(value.text) && value.text !== "";
    case "command":
      return (
        isText(value.id) && value.id.length >= 1 && value.id.length <= 200 &&
        optional(value.search, validSearch) &&
        optional(value.answers, (a) => Array.isArray(a) && a.length <= maxAnswers && a.every(isText))
      );
    case "find":
      return (
        findOps.includes(value.op as FindOp) && isText(value.search) && value.search !== "" && isText(value.replace) &&
        isFlag(value.caseSensitive) && isFlag(value.regexp) && isFlag(value.wholeWord) && optional(value.literal, isFlag)
      );
    default:
      return false;
  }
}

export const searchSize = (search: SearchRecord) => search.search.length + search.replace.length + 60;

export function stepSize(step: MacroStep): number {
  switch (step.kind) {
    case undefined:
    case "edit":
      return 36 * (step.changes.length + step.ranges.length) + step.changes.reduce((n, c) => n + c.insert.length, 0);
    case "key":
      return 40;
    case "text":
      return step.text.length + 8;
    case "command":
      return step.id.length + 8 + (step.search ? searchSize(step.search) : 0) + (step.answers ?? []).reduce((n, a) => n + a.length + 8, 0);
    case "find":
      return step.search.length + step.replace.length + 40;
  }
}

export const isEditStep = (step: MacroStep): step is EditStep => step.kind === undefined || step.kind === "edit";

/** A non-empty list of at most 5,000 valid steps of at most 512 KiB in all. */
export function validRecording(value: unknown): value is MacroStep[] {
  if (!Array.isArray(value) || value.length === 0 || value.length > maxSteps) return false;
  let size = 0;
  for (const step of value) {
    if (!validStep(step)) return false;
    size += stepSize(step);
  }
  return size <= maxSize;
}

/** A deep copy of steps (steps are plain JSON). */
export const copySteps = (steps: readonly MacroStep[]): MacroStep[] => JSON.parse(JSON.stringify(steps)) as MacroStep[];
