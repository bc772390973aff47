// Document symbols by line-oriented patterns: the user's rules for the
// extension, else built-in patterns for common languages and Markdown.
// Pure, so the worker and the tests share it.

import { parseSymbolRules, subgroupDepthLimit, type RuleMap, type SubgroupRule, type SymbolRule } from "./rules";

export interface DocumentSymbol {
  name: string;
  /** Line, from 1. */
  number: number;
  /** Offset of the line start, or of the name for a nested symbol; each line break counts one. */
  position: number;
  group?: string;
  id?: number;
  parentId?: number;
}

export interface ScanResult {
  symbols: DocumentSymbol[];
  truncated: boolean;
}

export const textLimit = 2_097_152;
export const symbolLimit = 1_000;
const lineLimit = 4_096;

const name = String.raw`[\p{L}_$][\p{L}\p{M}\p{N}_$]*`;
const modifiers = String.raw`(?:(?:export|pub(?:\([^)]*\))?|async|static|public|private|protected|default|declare|abstract|unsafe)\s+)*`;
const declaration = new RegExp(String.raw`^\s*${modifiers}(?:function\*?|class|interface|enum|struct|trait|fn|def|type|namespace|module)\s+(${name})`, "u");
const boundFunction = new RegExp(
  String.raw`^\s*(?:export\s+)?(?:(?:const|let|var)\s+)?(${name})\s*=\s*(?:async\s+)?(?:function\b|(?:\([^)]*\)|${name})\s*=>)`,
  "u",
);
const heading = /^ {0,3}#{1,6}[ \t]+(.*)$/u;

/** The name built-in matching finds on a line: a declaration, a function bound to a name or a Markdown heading. */
export function builtIn(line: string): string | undefined {
  const found = declaration.exec(line) ?? boundFunction.exec(line);
  if (found) return found[1];
  const title = heading.exec(line)?.[1]?.replace(/[#\s]+$/u, "").trim();
  return title ? title : undefined;
}

const interpreters: Array<[RegExp, string]> = [
  [/^(?:node|nodejs)(?:-?\d+(?:\.\d+)*)?$/, "js"],
  [/^python(?:-?\d+(?:\.\d+)*)?$/, "py"],
  [/^ruby(?:-?\d+(?:\.\d+)*)?$/, "rb"],
  [/^perl(?:-?\d+(?:\.\d+)*)?$/, "pl"],
  [/^(?:sh|ash|bash|dash|ksh|mksh|zsh)(?:-?\d+(?:\.\d+)*)?$/, "sh"],
  [/^fish$/, "fish"],
  [/^(?:pwsh|powershell)$/, "ps1"],
];

/** The rule key a shebang line names, if any. */
export function shebangExtension(text: string): string | undefined {
  const first = /^[^\r\n]*/.exec(text.slice(0, 4096))![0];
  const line = /^#![ \t]*(\S+)((?:[ \t]+\S+)*)[ \t]*$/.exec(first);
  if (!line || first.includes("\0")) return undefined;
  const lastPart = (path: string) => {
    if (/["'\p{Cc}]/u.test(path)) return undefined;
    return path.slice(path.lastIndexOf("/") + 1).toLowerCase().replace(/\.exe$/, "");
  };
  let interpreter = lastPart(line[1]!);
  if (interpreter === "env") {
    const args = line[2]!.trim().replace(/^-S[ \t]*/, "").trim();
    const firstArg = args.split(/[ \t]+/)[0];
    interpreter = firstArg ? lastPart(firstArg) : undefined;
  }
  if (!interpreter) return undefined;
  return interpreters.find(([shape]) => shape.test(interpreter))?.[1];
}

let cached: { json: string; rules: RuleMap } | undefined;

function rulesFor(json: string): RuleMap {
  if (cached?.json !== json) {
    const parsed = parseSymbolRules(json);
    if (typeof parsed === "string") throw new Error(parsed);
    cached = { json, rules: parsed };
  }
  return cached.rules;
}

interface Line {
  text: string;
  start: number;
  number: number;
}

/** The lines of a text split at CR LF, CR and LF, each break counting one character in positions. */
function splitLines(text: string): { lines: Line[]; flat: string } {
  const lines: Line[] = [];
  const parts = text.split(/\r\n|\r|\n/);
  let start = 0;
  parts.forEach((part, index) => {
    lines.push({ text: part, start, number: index + 1 });
    start += part.length + 1;
  });
  return { lines, flat: parts.join("\n") };
}

function lineOf(starts: readonly number[], position: number): number {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (starts[mid]! <= position) low = mid;
    else high = mid - 1;
  }
  return low + 1;
}

function firstMatch(pattern: RegExp, text: string, from: number, before = text.length): RegExpExecArray | undefined {
  pattern.lastIndex = from;
  for (let found = pattern.exec(text); found; found = pattern.exec(text)) {
    if (found.index >= before) return undefined;
    if (found[0] !== "") return found;
    pattern.lastIndex = found.index + 1;
  }
  return undefined;
}

export function scan(text: string, extension: string, ruleJson: string): ScanResult {
  let truncated = false;
  let body = text;
  if (body.length > textLimit) {
    body = body.slice(0, textLimit);
    const lastBreak = Math.max(body.lastIndexOf("\n"), body.lastIndexOf("\r"));
    body = lastBreak < 0 ? "" : body.slice(0, body[lastBreak] === "\n" && body[lastBreak - 1] === "\r" ? lastBreak - 1 : lastBreak);
    truncated = true;
  }
  const key = extension.replace(/^\./, "").toLowerCase() || shebangExtension(body) || "";
  const rules = rulesFor(ruleJson).get(key);
  const { lines, flat } = splitLines(body);
  const symbols: DocumentSymbol[] = [];
  const nesting = !!rules?.some((rule) => rule.subgroups.length > 0);
  const parents: Array<{ symbol: DocumentSymbol; rule: SymbolRule; at: number }> = [];
  scanning: for (const line of lines) {
    const text = line.text.slice(0, lineLimit);
    if (!rules) {
      const found = builtIn(text);
      if (found === undefined) continue;
      if (symbols.length >= symbolLimit) {
        truncated = true;
        break;
      }
      symbols.push({ name: found, number: line.number, position: line.start });
      continue;
    }
    for (const rule of rules) {
      const found = rule.pattern.exec(text);
      const captured = found?.[1]?.trim();
      if (!found || !captured) continue;
      if (symbols.length >= symbolLimit) {
        truncated = true;
        break scanning;
      }
      const symbol: DocumentSymbol = { name: captured, number: line.number, position: line.start, group: rule.group };
      if (nesting) symbol.id = symbols.length + 1;
      symbols.push(symbol);
      if (rule.subgroups.length > 0) parents.push({ symbol, rule, at: line.start + found.index });
    }
  }
  if (nesting) truncated = nest(flat, lines.map((l) => l.start), symbols, parents) || truncated;
  symbols.sort((a, b) => a.position - b.position);
  return { symbols, truncated };
}

/** Adds the nested symbols of every parent's region; true when the budget ran out. */
function nest(
  text: string,
  starts: readonly number[],
  symbols: DocumentSymbol[],
  parents: Array<{ symbol: DocumentSymbol; rule: SymbolRule; at: number }>,
): boolean {
  let truncated = false;
  let nextId = symbols.length + 1;
  const ordered = [...parents].sort((a, b) => a.at - b.at);
  const regionEnd = (index: number): number => {
    const mine = ordered[index]!;
    for (let i = index + 1; i < ordered.length; i++) {
      const other = ordered[i]!;
      if (other.symbol.group !== mine.symbol.group) continue;
      if (other.at === mine.at) return regionEnd(i);
      return other.at;
    }
    return text.length;
  };
  const search = (subgroups: SubgroupRule[], from: number, to: number, parentId: number, depth: number): void => {
    for (const rule of subgroups) {
      const open = firstMatch(rule.open, text, from, to);
      if (!open) continue;
      const close = firstMatch(rule.close, text, open.index + open[0].length, to);
      if (!close) continue;
      const end = close.index;
      let at = open.index + open[0].length;
      for (let found = firstMatch(rule.pattern, text, at, end); found; found = firstMatch(rule.pattern, text, at, end)) {
        at = found.index + found[0].length;
        const captured = found[1];
        if (!captured) continue;
        if (symbols.length >= symbolLimit) {
          truncated = true;
          return;
        }
        const position = found.indices?.[1]?.[0] ?? found.index;
        const symbol: DocumentSymbol = { name: captured, number: lineOf(starts, position), position, group: rule.group, id: nextId++, parentId };
        symbols.push(symbol);
        if (rule.subgroups.length > 0) {
          if (depth >= subgroupDepthLimit) {
            truncated = true;
            continue;
          }
          const next = firstMatch(rule.pattern, text, at, end);
          search(rule.subgroups, found.index, next ? next.index : end, symbol.id!, depth + 1);
        }
      }
    }
  };
  ordered.forEach((parent, index) => {
    if (truncated) return;
    if (symbols.length >= symbolLimit) {
      truncated = true;
      return;
    }
    search(parent.rule.subgroups, parent.at, regionEnd(index), parent.symbol.id!, 1);
  });
  return truncated;
}
