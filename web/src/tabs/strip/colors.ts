// Tab colour rules: the stored record read in a guarded way, the patterns
// text normalised, and a tab's name matched against the rules' wildcards.

import { nameMatches } from "../../text/wildcard";

export interface ColorRule {
  /** 1 to 32 patterns joined with "; ". */
  patterns: string;
  /** "#rrggbb" in lower case. */
  color: string;
}

export interface TabColors {
  enabled: boolean;
  rules: ColorRule[];
}

export const maxColorRules = 64;
export const maxPatterns = 32;
export const maxPatternLength = 255;
export const newRuleColor = "#397fa3";
export const patternsRefusal = "Enter file names or wildcard patterns separated by semicolons.";

/** The patterns text trimmed and joined with "; ", or undefined when it breaks a rule. */
export function normalizePatterns(text: string): string | undefined {
  const patterns = text
    .split(";")
    .map((p) => p.trim())
    .filter((p) => p !== "");
  if (patterns.length === 0 || patterns.length > maxPatterns) return undefined;
  for (const pattern of patterns) {
    if ([...pattern].length > maxPatternLength || /[\\/\r\n\0]/.test(pattern)) return undefined;
  }
  return patterns.join("; ");
}

function readRule(value: unknown): ColorRule | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { patterns, color } = value as Record<string, unknown>;
  if (typeof patterns !== "string" || typeof color !== "string" || !/^#[0-9a-fA-F]{6}$/.test(color)) return undefined;
  const normalized = normalizePatterns(patterns);
  return normalized === undefined ? undefined : { patterns: normalized, color: color.toLowerCase() };
}

/** The stored record; anything unreadable reads as colouring off without rules. */
export function readTabColors(value: unknown): TabColors {
  if (typeof value !== "object" || value === null || !Array.isArray((value as { rules?: unknown }).rules)) {
    return { enabled: false, rules: [] };
  }
  const record = value as { enabled?: unknown; rules: unknown[] };
  const rules = record.rules.slice(0, maxColorRules).flatMap((r) => {
    const rule = readRule(r);
    return rule ? [rule] : [];
  });
  return { enabled: record.enabled === true, rules };
}

/** The colour of the first rule that matches a named tab, when colouring is on. */
export function tabColor(colors: TabColors, tab: { path: string | null; name: string }): string | undefined {
  if (!colors.enabled || tab.path === null) return undefined;
  for (const rule of colors.rules) {
    if (rule.patterns.split("; ").some((p) => nameMatches(p, tab.name))) return rule.color;
  }
  return undefined;
}
