// How a stored setting text reads as a value. Every reader falls back to the
// default for anything it does not accept; nothing here writes.

/** Off-by-default settings are on only for "true"; on-by-default ones are off only for "false". */
export function readFlag(text: string | undefined, defaultValue: boolean): boolean {
  if (defaultValue) return text !== "false";
  return text === "true";
}

export function readChoice<T extends string>(text: string | undefined, allowed: readonly T[], defaultValue: T): T {
  return text !== undefined && (allowed as readonly string[]).includes(text) ? (text as T) : defaultValue;
}

/** A choice without a default word: absent (the entry removed) unless an allowed word is stored. */
export function readOptionalChoice<T extends string>(text: string | undefined, allowed: readonly T[]): T | undefined {
  return text !== undefined && (allowed as readonly string[]).includes(text) ? (text as T) : undefined;
}

const decimalWhole = /^-?\d{1,16}$/;

/** A whole decimal number from min to max; anything else gives the default. */
export function readWholeNumber(text: string | undefined, min: number, max: number, defaultValue: number): number {
  if (text === undefined || !decimalWhole.test(text)) return defaultValue;
  const value = Number(text);
  return value >= min && value <= max ? value : defaultValue;
}

/** Parsed JSON, or undefined for text that is not JSON. */
export function readJson(text: string | undefined): unknown {
  if (text === undefined) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/**
 * A JSON list: each element goes through `element` (undefined drops it) and
 * the list is cut to `limit`; invalid JSON or a non-list gives an empty list.
 */
export function readJsonList<T>(text: string | undefined, element: (item: unknown) => T | undefined, limit: number): T[] {
  const value = readJson(text);
  if (!Array.isArray(value)) return [];
  const list: T[] = [];
  for (const item of value) {
    if (list.length >= limit) break;
    const read = element(item);
    if (read !== undefined) list.push(read);
  }
  return list;
}

/** A JSON object (not a list, not null), or undefined. */
export function readJsonRecord(text: string | undefined): Record<string, unknown> | undefined {
  const value = readJson(text);
  return typeof value === "object" && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

/** Element test of path lists: a non-empty text. */
export function pathElement(item: unknown): string | undefined {
  return typeof item === "string" && item !== "" ? item : undefined;
}
