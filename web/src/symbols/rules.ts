// Symbol rules: the user's per-extension patterns, read and checked.

export interface SymbolRule {
  group: string;
  pattern: RegExp;
  subgroups: SubgroupRule[];
}

export interface SubgroupRule {
  group: string;
  pattern: RegExp;
  open: RegExp;
  close: RegExp;
  subgroups: SubgroupRule[];
}

export type RuleMap = Map<string, SymbolRule[]>;

/** Subgroups nest at most this deep. */
export const subgroupDepthLimit = 16;

/** A rule's file extension: letters, digits, "_", "+" and "-", with an optional leading dot. */
export const extensionShape = /^\.?[A-Za-z0-9_+-]+$/;

/** The number of capture groups of an expression (it throws when the expression is invalid). */
export function captureGroups(source: string, flags: string): number {
  return (new RegExp(`(?:${source})|`, flags.replace(/[gyd]/g, "")).exec("")?.length ?? 1) - 1;
}

class RuleError {
  constructor(readonly message: string) {}
}

function fail(message: string): never {
  throw new RuleError(message);
}

function regex(value: unknown, flags: string, who: string, what: string): RegExp {
  if (typeof value !== "string" || value.trim() === "") fail(`${who} needs a ${what} pattern.`);
  try {
    return new RegExp(value, flags);
  } catch {
    return fail(`${who} has an invalid ${what} pattern.`);
  }
}

function group(value: unknown, who: string): string {
  if (typeof value !== "string" || value.trim() === "") fail(`${who} needs a group name.`);
  return value.trim();
}

function capture(value: unknown, flags: string, who: string): RegExp {
  const pattern = regex(value, flags, who, "capture");
  if (captureGroups(pattern.source, pattern.flags) < 1) fail(`${who} needs a capture group for the symbol name.`);
  return pattern;
}

function subgroups(value: unknown, who: string, depth: number): SubgroupRule[] {
  if (value === undefined) return [];
  if (!Array.isArray(value)) fail(`${who} needs an array of subgroups.`);
  if (value.length > 0 && depth >= subgroupDepthLimit) fail(`${who} exceeds the ${subgroupDepthLimit}-level subgroup limit.`);
  return value.map((raw: unknown, index) => {
    const name = `${who}, subgroup ${index + 1}`;
    const record = (typeof raw === "object" && raw !== null ? raw : {}) as Record<string, unknown>;
    return {
      group: group(record.group, name),
      pattern: capture(record.pattern, "gmud", name),
      open: regex(record.open, "gmu", name, "opening boundary"),
      close: regex(record.close, "gmu", name, "closing boundary"),
      subgroups: subgroups(record.subgroups, name, depth + 1),
    };
  });
}

/** The rules by extension (lower case, no dot), in order; or the message of the first fault. */
export function parseSymbolRules(json: string): RuleMap | string {
  let value: unknown;
  try {
    value = JSON.parse(json);
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  if (!Array.isArray(value)) return "Enter a JSON array of symbol rules.";
  const rules: RuleMap = new Map();
  try {
    value.forEach((raw: unknown, index) => {
      const who = `Rule ${index + 1}`;
      const record = (typeof raw === "object" && raw !== null ? raw : {}) as Record<string, unknown>;
      const extension = record.extension;
      if (typeof extension !== "string" || !extensionShape.test(extension)) fail(`${who} needs a file extension.`);
      const key = extension.replace(/^\./, "").toLowerCase();
      const rule: SymbolRule = {
        group: group(record.group, who),
        pattern: capture(record.pattern, "ud", who),
        subgroups: subgroups(record.subgroups, who, 1),
      };
      rules.set(key, [...(rules.get(key) ?? []), rule]);
    });
  } catch (error) {
    if (error instanceof RuleError) return error.message;
    throw error;
  }
  return rules;
}
