// Shared collators, one per comparison rule, created once.

let locale: string | undefined;
const cache = new Map<string, Intl.Collator>();

/** Labels and names: base letters only (no case or accents), numbers by value. */
export type CollationRule = "labels";

const rules: Record<CollationRule, Intl.CollatorOptions> = {
  labels: { sensitivity: "base", numeric: true },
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
