// The macro text form: one step per line, as shown in the Edit macro dialog.

import { validRecording, validSearch, validStep, maxAnswers, type FindOp, type FindStep, type MacroStep, type SearchFlags, type SearchRecord } from "./steps";
import { readJson } from "../settings/readers";

const findKeywords: ReadonlyArray<[string, FindOp]> = [
  ["FindNext", "next"], ["FindPrevious", "previous"], ["Replace", "replace"], ["ReplaceAll", "replaceAll"], ["SelectAllMatches", "selectAll"],
];

type Flags = SearchFlags;

function flagsJson(record: Flags, withReplace: boolean): Record<string, unknown> {
  const out: Record<string, unknown> = { search: record.search };
  if (withReplace) out.replace = record.replace;
  if (record.caseSensitive) out.matchCase = true;
  if (record.regexp) out.regex = true;
  if (record.wholeWord) out.wholeWord = true;
  if (record.literal) out.literal = true;
  return out;
}

/** The steps as text, one line each. */
export function macroToText(steps: readonly MacroStep[]): string {
  const lines: string[] = [];
  for (const step of steps) {
    switch (step.kind) {
      case "key":
        lines.push(`Key ${step.key}`);
        break;
      case "text":
        lines.push(`Type ${JSON.stringify(step.text)}`);
        break;
      case "command": {
        lines.push(`Command ${step.id}`);
        const search = step.search;
        if (search) {
          const json = flagsJson(search, search.replace !== "");
          if (search.scope) json.scope = search.scope;
          if (search.columns) json.columns = search.columns;
          if (search.preserveCase) json.preserveCase = true;
          if (search.dialect) json.dialect = search.dialect;
          if (search.special) json.special = true;
          lines.push(`Search ${JSON.stringify(json)}`);
        }
        for (const answer of step.answers ?? []) lines.push(`Answer ${JSON.stringify(answer)}`);
        break;
      }
      case "find": {
        const keyword = findKeywords.find(([, op]) => op === step.op)![0];
        lines.push(`${keyword} ${JSON.stringify(flagsJson(step, step.op === "replace" || step.op === "replaceAll"))}`);
        break;
      }
      default:
        lines.push(`Edit ${JSON.stringify({ changes: step.changes, ranges: step.ranges, main: step.main })}`);
    }
  }
  return lines.join("\n");
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

/** The search fields of a JSON object under their text-form names; undefined when a flag is not a boolean. */
function readFlags(json: Record<string, unknown>): Flags | undefined {
  const flag = (name: string) => (json[name] === undefined ? false : json[name]);
  const record = {
    search: json.search, replace: json.replace === undefined ? "" : json.replace,
    caseSensitive: flag("matchCase"), regexp: flag("regex"), wholeWord: flag("wholeWord"),
    ...(json.literal !== undefined ? { literal: json.literal } : {}),
  };
  return record as Flags;
}

const stepWords = "Use Key, Type, Command, Answer, Search, FindNext, FindPrevious, Replace, ReplaceAll, SelectAllMatches or Edit.";

/** Reads the text form; throws the first error with its line number. */
export function textToMacro(text: string): MacroStep[] {
  const steps: MacroStep[] = [];
  let previousLineCommand = false;
  const lines = text.split(/\r\n|\r|\n/);
  lines.forEach((raw, index) => {
    const line = raw.trim();
    if (line === "" || line.startsWith("#")) return;
    const fail = (message: string): never => {
      throw new Error(`Line ${index + 1}: ${message}`);
    };
    const space = line.search(/\s/);
    const word = space < 0 ? line : line.slice(0, space);
    const argument = space < 0 ? "" : line.slice(space).trim();
    const keyword = word.toLowerCase();
    const json = (example: string): unknown => {
      const value = readJson(argument);
      return value === undefined ? fail(`${word} needs JSON, such as ${example}.`) : value;
    };
    const last = steps[steps.length - 1];
    const command = previousLineCommand && last?.kind === "command" ? last : undefined;
    let continuesCommand = false;
    const push = (step: unknown) => {
      if (!validStep(step)) fail("This step is incomplete or invalid.");
      steps.push(step as MacroStep);
    };
    const find = findKeywords.find(([name]) => name.toLowerCase() === keyword);
    if (keyword === "key") push({ kind: "key", key: argument });
    else if (keyword === "type") {
      const value = json('"text"');
      if (typeof value !== "string") fail('Type needs quoted text, such as "hello".');
      push({ kind: "text", text: value });
    } else if (keyword === "command") {
      push({ kind: "command", id: argument });
      continuesCommand = true;
    } else if (keyword === "answer") {
      if (!command) fail("An Answer goes right after the Command whose dialog it fills in.");
      const value = json('"text"');
      if (typeof value !== "string") fail('Answer needs quoted text, such as "5".');
      if ((command!.answers?.length ?? 0) >= maxAnswers) fail(`A command takes at most ${maxAnswers} answers.`);
      (command!.answers ??= []).push(value as string);
      continuesCommand = true;
    } else if (keyword === "search") {
      if (!command) fail("A Search goes right after the Command that searches.");
      if (command!.search) fail("A command takes one Search.");
      const value = json('{"search": "x"}');
      if (!isObject(value)) return fail('Give the search as JSON, such as {"search": "x"}.');
      const record: Record<string, unknown> = { ...readFlags(value) };
      for (const name of ["scope", "columns", "preserveCase", "dialect", "special"]) if (value[name] !== undefined) record[name] = value[name];
      if (!validSearch(record)) {
        fail('This search is incomplete or invalid. A scope is "selected" or "tabs"; columns look like "4-12"; a dialect is "tessera" or "unix".');
      }
      command!.search = record as unknown as SearchRecord;
      continuesCommand = true;
    } else if (find) {
      const value = json('{"search": "x"}');
      if (!isObject(value)) return fail('Give the search as JSON, such as {"search": "x"}.');
      push({ kind: "find", op: find[1], ...readFlags(value) } satisfies Partial<FindStep>);
    } else if (keyword === "edit") {
      const value = json('{"search": "x"}');
      if (!isObject(value)) return fail("This step is incomplete or invalid.");
      push({ changes: value.changes, ranges: value.ranges, main: value.main });
    } else {
      fail(`“${line.slice(0, 30)}” isn’t a step. ${stepWords}`);
    }
    previousLineCommand = continuesCommand;
  });
  if (steps.length === 0) throw new Error("The macro has no steps.");
  if (!validRecording(steps)) throw new Error("The macro is too long.");
  return steps;
}
