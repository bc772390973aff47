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

export function importWordFile(text: string, targetExtension: string): { rules: RuleRecord[]; warnings: Warning[] } {
  const warnings: Warning[] = [];
  const warn = (line: number, message: string) => warnings.push({ line, message });
  if (!extensionShape.test(targetExtension.trim())) return { rules: [], warnings: [{ line: 1, message: "Enter a valid target file extension." }] };
  const extension = targetExtension.trim().toLowerCase().replace(/^\./, "");
  const lines = text.split(/\r\n|\r|\n/).map((l) => l.trim());
  const directive = (line: string) => /^\/(TG\w*|Function String)\b/i.test(line);
  if (!lines.some(directive)) return { rules: [], warnings: [] };

  const types = lines.map((l, i) => ({ line: i + 1, mode: /^\/Regexp Type\s*=\s*(.*)$/i.exec(l)?.[1]?.trim() })).filter((t) => t.mode !== undefined);
  const notPerl = types.find((t) => t.mode!.toLowerCase() !== "perl");
  if (types.length === 0 || notPerl) {
    return {
      rules: [],
      warnings: [{ line: notPerl?.line ?? 1, message: "Only wordfiles explicitly using Perl regular expressions can be imported. Legacy and other regex modes require translation." }],
    };
  }

  const top: Group[] = [];
  const stack: Group[] = [];
  const usedIndices = new Set<number>();
  lines.forEach((line, index) => {
    const number = index + 1;
    const functionString = /^\/Function String(?:\s+(\d+))?\s*=(.*)$/i.exec(line);
    if (functionString) {
      const explicit = functionString[1];
      const k = explicit === undefined ? undefined : Number(explicit);
      const value = quoted(functionString[2]!);
      if (stack.length > 0 || (k !== undefined && (k < 1 || k > 5 || usedIndices.has(k))) || value.trim() === "") {
        warn(number, "Unsupported or malformed Function String directive.");
        return;
      }
      if (k !== undefined) usedIndices.add(k);
      top.push({ name: "Functions", line: number, closed: true, expressions: [{ pattern: value, line: number }], children: [] });
      return;
    }
    const tg = /^\/(TG\w*)(.*)$/i.exec(line);
    if (!tg) return;
    const name = tg[1]!;
    const rest = tg[2]!;
    const current = stack[stack.length - 1];
    switch (name.toLowerCase()) {
      case "tgbegin": {
        const group: Group = { name: quoted(rest).trim(), line: number, closed: false, expressions: [], children: [] };
        if (!group.name) warn(number, "TGBegin requires a quoted group name.");
        (current ? current.children : top).push(group);
        stack.push(group);
        return;
      }
      case "tgend":
        if (rest.trim() !== "" || !current) {
          warn(number, "Unexpected or malformed TGEnd directive.");
          return;
        }
        current.closed = true;
        stack.pop();
        return;
      case "tgfindstr": {
        if (!current) {
          warn(number, "TGFindStr is outside a group.");
          return;
        }
        const value = quoted(rest.replace(/^\s*=/, ""));
        if (value.trim() === "") {
          warn(number, "TGFindStr requires a quoted, nonempty expression.");
          current.expressions.push({ pattern: "", line: number, invalid: true });
          return;
        }
        current.expressions.push({ pattern: value, line: number });
        return;
      }
      case "tgfindbstart":
      case "tgfindbend": {
        const written = `/${name}`;
        const last = current?.expressions[current.expressions.length - 1];
        if (!last) {
          warn(number, `${written} has no preceding TGFindStr in this group.`);
          return;
        }
        const key = name.toLowerCase() === "tgfindbstart" ? "open" : "close";
        const value = quoted(rest.replace(/^\s*=/, ""));
        if (last[key] !== undefined || value.trim() === "") {
          last.invalid = true;
          warn(number, `${written} requires one quoted, nonempty boundary per expression.`);
          return;
        }
        last[key] = value;
        return;
      }
      default:
        warn(number, `Unsupported Function List directive /${name}.`);
    }
  });
  for (const group of stack) warn(group.line, "Group is missing TGEnd.");

  const valid = (pattern: string, line: number, what: string, capture: boolean): boolean => {
    try {
      if (capture && captureGroups(pattern, "u") < 1) {
        warn(line, `${what[0]!.toUpperCase()}${what.slice(1)} needs a first capture group for the symbol name.`);
        return false;
      }
      new RegExp(pattern, "u");
      return true;
    } catch {
      warn(line, `Unsupported JavaScript regex syntax in ${what}.`);
      return false;
    }
  };

  let budget = ruleLimit;
  let stopped = false;
  const take = (): boolean => {
    if (stopped) return false;
    if (budget === 0) {
      stopped = true;
      warn(1, "Import stopped at the expanded symbol rule limit.");
      return false;
    }
    budget -= 1;
    return true;
  };

  const subgroupCache = new Map<Group, RuleRecord[]>();
  const subgroupsOf = (group: Group, depth: number): RuleRecord[] => {
    const out: RuleRecord[] = [];
    for (const child of group.children) out.push(...subgroupRules(child, depth));
    return out;
  };
  const subgroupRules = (group: Group, depth: number): RuleRecord[] => {
    const cached = subgroupCache.get(group);
    if (cached) return cached;
    // Shared between the rules that nest them: countedCopy copies each use.
    const rules: RuleRecord[] = [];
    if (!group.name || !group.closed) {
      // no subgroups
    } else if (depth > depthLimit) {
      warn(group.line, "Subgroups beyond the supported nesting depth were skipped.");
    } else {
      const nested = subgroupsOf(group, depth + 1);
      for (const e of group.expressions) {
        if (e.invalid) continue;
        if (e.open === undefined || e.close === undefined) {
          warn(e.line, "Subgroup expression requires both opening and closing boundaries.");
          continue;
        }
        if (!valid(e.pattern, e.line, "subgroup expression", true)) continue;
        if (!valid(e.open, e.line, "opening boundary", false) || !valid(e.close, e.line, "closing boundary", false)) continue;
        const rule: RuleRecord = { group: group.name, pattern: e.pattern, open: e.open, close: e.close };
        if (nested.length > 0) rule.subgroups = nested;
        rules.push(rule);
      }
      if (group.children.length > 0 && rules.length === 0 && group.expressions.length > 0) warn(group.line, "Nested groups require a valid parent expression.");
    }
    subgroupCache.set(group, rules);
    return rules;
  };
  const countedCopy = (rule: RuleRecord): RuleRecord | undefined => {
    if (!take()) return undefined;
    const copy: RuleRecord = { ...rule };
    if (rule.subgroups) {
      const subgroups: RuleRecord[] = [];
      for (const sub of rule.subgroups) {
        const counted = countedCopy(sub);
        if (!counted) break;
        subgroups.push(counted);
      }
      if (subgroups.length > 0) copy.subgroups = subgroups;
      else delete copy.subgroups;
    }
    return copy;
  };

  const rules: RuleRecord[] = [];
  for (const group of top) {
    if (stopped) break;
    if (!group.name || !group.closed) continue;
    if (group.children.length > 0 && group.expressions.length === 0) {
      warn(group.line, "Nested groups require a parent expression.");
      continue;
    }
    const nested = subgroupsOf(group, 1);
    for (const e of group.expressions) {
      if (stopped) break;
      if (e.invalid) continue;
      if (e.open !== undefined || e.close !== undefined) {
        warn(e.line, "A top-level rule with boundaries cannot be imported.");
        continue;
      }
      if (!valid(e.pattern, e.line, "symbol expression", true)) continue;
      const rule = countedCopy({ extension, group: group.name, pattern: e.pattern, ...(nested.length > 0 ? { subgroups: nested } : {}) });
      if (rule) rules.push(rule);
    }
  }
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
