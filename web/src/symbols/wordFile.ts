// Word files: the function-list section of another editor's language files
// translated into symbol rules for one extension, with a warning for every
// line that could not be translated.

import { grouped } from "../text/numbers";
import { captureGroups, extensionShape } from "./rules";

export interface RuleRecord {
  extension?: string;
  group: string;
  pattern: string;
  open?: string;
  close?: string;
  subgroups?: RuleRecord[];
}

export interface Warning {
  line: number;
  message: string;
}

const ruleLimit = 5_000;
const depthLimit = 16;

interface Expression {
  pattern: string;
  line: number;
  open?: string;
  close?: string;
  invalid?: boolean;
}

interface Group {
  name: string;
  line: number;
  closed: boolean;
  expressions: Expression[];
  children: Group[];
}

/** The text between the first and the last double quote of the rest of the line. */
function quoted(rest: string): string {
  const first = rest.indexOf('"');
  const last = rest.lastIndexOf('"');
  return first >= 0 && last > first ? rest.slice(first + 1, last) : "";
}

type Warn = (line: number, message: string) => void;

const isDirective = (line: string) => /^\/(TG\w*|Function String)\b/i.test(line);

/** Only files that declare Perl regular expressions, and nothing else, are imported. */
function notPerlWarning(lines: readonly string[]): Warning | undefined {
  const types = lines.map((l, i) => ({ line: i + 1, mode: /^\/Regexp Type\s*=\s*(.*)$/i.exec(l)?.[1]?.trim() })).filter((t) => t.mode !== undefined);
  const notPerl = types.find((t) => t.mode!.toLowerCase() !== "perl");
  if (types.length > 0 && !notPerl) return undefined;
  return { line: notPerl?.line ?? 1, message: "Only wordfiles explicitly using Perl regular expressions can be imported. Legacy and other regex modes require translation." };
}

// Reading the directives into groups

/** Where the directives are read into: the top-level groups, the open ones and the Function String numbers used. */
interface Reading {
  top: Group[];
  stack: Group[];
  usedIndices: Set<number>;
  warn: Warn;
}

/** "/Function String [k] = "…"": a top-level "Functions" group of one expression. */
function functionString(r: Reading, match: RegExpExecArray, number: number): void {
  const explicit = match[1];
  const k = explicit === undefined ? undefined : Number(explicit);
  const value = quoted(match[2]!);
  if (r.stack.length > 0 || (k !== undefined && (k < 1 || k > 5 || r.usedIndices.has(k))) || value.trim() === "") {
    r.warn(number, "Unsupported or malformed Function String directive.");
    return;
  }
  if (k !== undefined) r.usedIndices.add(k);
  r.top.push({ name: "Functions", line: number, closed: true, expressions: [{ pattern: value, line: number }], children: [] });
}

function findString(r: Reading, current: Group | undefined, rest: string, number: number): void {
  if (!current) {
    r.warn(number, "TGFindStr is outside a group.");
    return;
  }
  const value = quoted(rest.replace(/^\s*=/, ""));
  if (value.trim() === "") {
    r.warn(number, "TGFindStr requires a quoted, nonempty expression.");
    current.expressions.push({ pattern: "", line: number, invalid: true });
    return;
  }
  current.expressions.push({ pattern: value, line: number });
}

/** TGFindBStart and TGFindBEnd: the opening or closing boundary of the group's last expression. */
function findBoundary(r: Reading, current: Group | undefined, name: string, rest: string, number: number): void {
  const written = `/${name}`;
  const last = current?.expressions[current.expressions.length - 1];
  if (!last) {
    r.warn(number, `${written} has no preceding TGFindStr in this group.`);
    return;
  }
  const key = name.toLowerCase() === "tgfindbstart" ? "open" : "close";
  const value = quoted(rest.replace(/^\s*=/, ""));
  if (last[key] !== undefined || value.trim() === "") {
    last.invalid = true;
    r.warn(number, `${written} requires one quoted, nonempty boundary per expression.`);
    return;
  }
  last[key] = value;
}

function groupDirective(r: Reading, name: string, rest: string, number: number): void {
  const current = r.stack[r.stack.length - 1];
  switch (name.toLowerCase()) {
    case "tgbegin": {
      const group: Group = { name: quoted(rest).trim(), line: number, closed: false, expressions: [], children: [] };
      if (!group.name) r.warn(number, "TGBegin requires a quoted group name.");
      (current ? current.children : r.top).push(group);
      r.stack.push(group);
      return;
    }
    case "tgend":
      if (rest.trim() !== "" || !current) {
        r.warn(number, "Unexpected or malformed TGEnd directive.");
        return;
      }
      current.closed = true;
      r.stack.pop();
      return;
    case "tgfindstr":
      return findString(r, current, rest, number);
    case "tgfindbstart":
    case "tgfindbend":
      return findBoundary(r, current, name, rest, number);
    default:
      r.warn(number, `Unsupported Function List directive /${name}.`);
  }
}

/** The top-level groups of the function-list directives; a group left open is warned about. */
function readGroups(lines: readonly string[], warn: Warn): Group[] {
  const r: Reading = { top: [], stack: [], usedIndices: new Set(), warn };
  lines.forEach((line, index) => {
    const number = index + 1;
    const match = /^\/Function String(?:\s+(\d+))?\s*=(.*)$/i.exec(line);
    if (match) return functionString(r, match, number);
    const tg = /^\/(TG\w*)(.*)$/i.exec(line);
    if (tg) groupDirective(r, tg[1]!, tg[2]!, number);
  });
  for (const group of r.stack) warn(group.line, "Group is missing TGEnd.");
  return r.top;
}

// Translating the groups into rules

/** The translation's state: the warnings, the rule budget and the subgroup rules made once per group. */
interface Translation {
  warn: Warn;
  budget: number;
  stopped: boolean;
  subgroupCache: Map<Group, RuleRecord[]>;
}

function valid(t: Translation, pattern: string, line: number, what: string, capture: boolean): boolean {
  try {
    if (capture && captureGroups(pattern, "u") < 1) {
      t.warn(line, `${what[0]!.toUpperCase()}${what.slice(1)} needs a first capture group for the symbol name.`);
      return false;
    }
    new RegExp(pattern, "u");
    return true;
  } catch {
    t.warn(line, `Unsupported JavaScript regex syntax in ${what}.`);
    return false;
  }
}

/** Counts one rule against the limit; false once the limit is reached. */
function take(t: Translation): boolean {
  if (t.stopped) return false;
  if (t.budget === 0) {
    t.stopped = true;
    t.warn(1, "Import stopped at the expanded symbol rule limit.");
    return false;
  }
  t.budget -= 1;
  return true;
}

function subgroupsOf(t: Translation, group: Group, depth: number): RuleRecord[] {
  const out: RuleRecord[] = [];
  for (const child of group.children) out.push(...subgroupRules(t, child, depth));
  return out;
}

function subgroupRules(t: Translation, group: Group, depth: number): RuleRecord[] {
  const cached = t.subgroupCache.get(group);
  if (cached) return cached;
  // Shared between the rules that nest them: countedCopy copies each use.
  const rules: RuleRecord[] = [];
  if (!group.name || !group.closed) {
    // no subgroups
  } else if (depth > depthLimit) {
    t.warn(group.line, "Subgroups beyond the supported nesting depth were skipped.");
  } else {
    const nested = subgroupsOf(t, group, depth + 1);
    for (const e of group.expressions) {
      const rule = subgroupRule(t, group, e);
      if (!rule) continue;
      if (nested.length > 0) rule.subgroups = nested;
      rules.push(rule);
    }
    if (group.children.length > 0 && rules.length === 0 && group.expressions.length > 0) t.warn(group.line, "Nested groups require a valid parent expression.");
  }
  t.subgroupCache.set(group, rules);
  return rules;
}

function subgroupRule(t: Translation, group: Group, e: Expression): RuleRecord | undefined {
  if (e.invalid) return undefined;
  if (e.open === undefined || e.close === undefined) {
    t.warn(e.line, "Subgroup expression requires both opening and closing boundaries.");
    return undefined;
  }
  if (!valid(t, e.pattern, e.line, "subgroup expression", true)) return undefined;
  if (!valid(t, e.open, e.line, "opening boundary", false) || !valid(t, e.close, e.line, "closing boundary", false)) return undefined;
  return { group: group.name, pattern: e.pattern, open: e.open, close: e.close };
}

/** A copy of the rule and its subgroups, each counted against the limit. */
function countedCopy(t: Translation, rule: RuleRecord): RuleRecord | undefined {
  if (!take(t)) return undefined;
  const copy: RuleRecord = { ...rule };
  if (rule.subgroups) {
    const subgroups: RuleRecord[] = [];
    for (const sub of rule.subgroups) {
      const counted = countedCopy(t, sub);
      if (!counted) break;
      subgroups.push(counted);
    }
    if (subgroups.length > 0) copy.subgroups = subgroups;
    else delete copy.subgroups;
  }
  return copy;
}

/** The rules of the closed top-level groups, each expression with the group's subgroup rules. */
function topRules(t: Translation, top: readonly Group[], extension: string): RuleRecord[] {
  const rules: RuleRecord[] = [];
  for (const group of top) {
    if (t.stopped) break;
    if (!group.name || !group.closed) continue;
    if (group.children.length > 0 && group.expressions.length === 0) {
      t.warn(group.line, "Nested groups require a parent expression.");
      continue;
    }
    const nested = subgroupsOf(t, group, 1);
    for (const e of group.expressions) {
      if (t.stopped) break;
      if (e.invalid) continue;
      if (e.open !== undefined || e.close !== undefined) {
        t.warn(e.line, "A top-level rule with boundaries cannot be imported.");
        continue;
      }
      if (!valid(t, e.pattern, e.line, "symbol expression", true)) continue;
      const rule = countedCopy(t, { extension, group: group.name, pattern: e.pattern, ...(nested.length > 0 ? { subgroups: nested } : {}) });
      if (rule) rules.push(rule);
    }
  }
  return rules;
}

export function importWordFile(text: string, targetExtension: string): { rules: RuleRecord[]; warnings: Warning[] } {
  const warnings: Warning[] = [];
  const warn: Warn = (line, message) => warnings.push({ line, message });
  if (!extensionShape.test(targetExtension.trim())) return { rules: [], warnings: [{ line: 1, message: "Enter a valid target file extension." }] };
  const extension = targetExtension.trim().toLowerCase().replace(/^\./, "");
  const lines = text.split(/\r\n|\r|\n/).map((l) => l.trim());
  if (!lines.some(isDirective)) return { rules: [], warnings: [] };
  const notPerl = notPerlWarning(lines);
  if (notPerl) return { rules: [], warnings: [notPerl] };
  const top = readGroups(lines, warn);
  const rules = topRules({ warn, budget: ruleLimit, stopped: false, subgroupCache: new Map() }, top, extension);
  if (rules.length > 0) {
    warn(1, "Brightquill matches symbols with JavaScript regular expressions; the other editor's case-insensitive matching and comment stripping are not imported.");
  }
  return { rules, warnings };
}

/** The import's report, one line each: how many rules went into the draft, then every warning. */
export function importReport(added: number, warnings: readonly Warning[]): string[] {
  const head =
    added === 0 ? "No rules imported." : `Added ${grouped(added)} ${added === 1 ? "rule" : "rules"} to the draft. Choose Apply to save.`;
  return [head, ...warnings.map((w) => `Line ${grouped(w.line)} · ${w.message}`)];
}
