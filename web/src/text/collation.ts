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

/**
 * The tag without ICU's POSIX variant ("en-US-u-va-posix", what a C or POSIX
 * system locale resolves to): its order ranks every ASCII character on its
 * own, so it stays case-sensitive whatever sensitivity is asked for.
 */
export function withoutPosixVariant(tag: string): string {
  const parts = tag.split("-");
  const kept: string[] = [];
  let singleton: string | undefined;
  for (let i = 0; i < parts.length; i++) {
    const part = parts[i]!;
    const lower = part.toLowerCase();
    if (singleton === "x") {
      // Private use runs to the end as it is.
      kept.push(...parts.slice(i));
      break;
    }
    if (part.length === 1) singleton = lower;
    else if (i > 0 && singleton === undefined && lower === "posix") continue;
    else if (singleton === "u" && lower === "va" && parts[i + 1]?.toLowerCase() === "posix") {
      i++;
      continue;
    }
    kept.push(part);
  }
  // An extension left without subtags goes too.
  const emptied = (i: number) => kept[i]!.length === 1 && kept[i]!.toLowerCase() !== "x" && (kept[i + 1] === undefined || kept[i + 1]!.length === 1);
  return kept.filter((_, i) => !emptied(i)).join("-");
}

const ignoresCase = (rule: CollationRule) => rules[rule].sensitivity === "base" || rules[rule].sensitivity === "accent";

export function collator(rule: CollationRule): Intl.Collator {
  let found = cache.get(rule);
  if (!found) {
    // The rules that ignore case take the locale without the POSIX variant, which could not.
    const tag = ignoresCase(rule) ? withoutPosixVariant(locale ?? new Intl.Collator().resolvedOptions().locale) : locale;
    found = new Intl.Collator(tag, rules[rule]);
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
