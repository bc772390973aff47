// Shared collators, one per comparison rule, created once.

let locale: string | undefined;
const cache = new Map<string, Intl.Collator>();

/**
 * labels: labels and names, base letters only (no case or accents), numbers by value.
 * natural, naturalFull: line sorts, numbers by value; base letters only, or every difference.
 * base: base letters only. accent: case ignored, accents count. plain: the locale's default order.
 */
export type CollationRule = "labels" | "natural" | "naturalFull" | "base" | "accent" | "plain";

const rules: Record<CollationRule, Intl.CollatorOptions> = {
  labels: { sensitivity: "base", numeric: true },
  natural: { sensitivity: "base", numeric: true },
  naturalFull: { sensitivity: "variant", numeric: true },
  base: { sensitivity: "base" },
  accent: { sensitivity: "accent" },
  plain: {},
};

export function collator(rule: CollationRule): Intl.Collator {
  let found = cache.get(rule);
  if (!found) {
    found = new Intl.Collator(locale, rules[rule]);
    cache.set(rule, found);
  }
  return found;
}

/** Fixes the locale of every collator (tests pin "en-US"). */
export function pinCollationLocale(next: string | undefined): void {
  locale = next;
  cache.clear();
}

let englishNatural: Intl.Collator | undefined;

/** Numeric-aware English collation, whatever the user's locale. */
export function englishNaturalCollator(): Intl.Collator {
  englishNatural ??= new Intl.Collator("en", { numeric: true });
  return englishNatural;
}

/** Plain UTF-16 code-unit order. */
export const codeUnitOrder = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);
