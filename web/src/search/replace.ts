// Replacement texts and edit lists: the template expansion of one match,
// preserve case, and the edits of a Replace All within its limits.

import { expandPieces } from "./dialects";
import type { Found } from "./engine";
import type { EffectiveQuery, ScopedSearch } from "./query";

export const maxReplacement = 16 * 1024 * 1024;
export const maxEdits = 100_000;

export const tooManyEditsText = "More than 100,000 edits would be made. Narrow the search first.";
export const tooLargeText = "The replacement text is too large. Narrow the search first.";
export const oneTooLargeText = "The replacement text is too large.";

export interface Edit {
  from: number;
  to: number;
  insert: string;
}

const cased = (c: string) => c.toUpperCase() !== c.toLowerCase();

/** The replacement in the case pattern of the matched text. */
export function preserveCase(replacement: string, matched: string): string {
  const letters = [...matched].filter(cased);
  if (letters.length === 0) return replacement;
  if (matched === matched.toLowerCase()) return replacement.toLowerCase();
  if (matched === matched.toUpperCase()) return replacement.toUpperCase();
  const upper = (c: string) => c === c.toUpperCase();
  if (upper(letters[0]!) && letters.slice(1).every((c) => !upper(c))) {
    const lower = [...replacement.toLowerCase()];
    const first = lower.findIndex(cased);
    if (first >= 0) lower[first] = lower[first]!.toUpperCase();
    return lower.join("");
  }
  const chars = [...replacement];
  if (chars.filter(cased).length !== letters.length) return replacement;
  let k = 0;
  return chars.map((c) => (cased(c) ? (upper(letters[k++]!) ? c.toUpperCase() : c.toLowerCase()) : c)).join("");
}

/** The text that replaces one match. */
export function replacementFor(effective: EffectiveQuery, found: Found, keepCase: boolean): string {
  const text = effective.pieces && effective.query.regexp ? expandPieces(effective.pieces, found.match) : effective.replacement;
  return keepCase ? preserveCase(text, found.match[0]) : text;
}

/** What a Replace All may still do; shared by every tab of one run. */
export interface EditBudget {
  edits: number;
  inserted: number;
}

export const freshBudget = (): EditBudget => ({ edits: maxEdits, inserted: maxReplacement });

/**
 * The edits of every match from `from` on, dropping those that change
 * nothing; a limit throws its sentence and nothing is to be applied.
 */
export function collectEdits(search: ScopedSearch, keepCase: boolean, budget: EditBudget, from = 0): Edit[] {
  const found = search.all(Infinity, from)!;
  const edits: Edit[] = [];
  for (const m of found) {
    const insert = replacementFor(search.effective, m, keepCase);
    if (insert === m.match[0]) continue;
    if (budget.edits <= 0) throw tooManyEditsText;
    if (insert.length > budget.inserted) throw tooLargeText;
    budget.edits--;
    budget.inserted -= insert.length;
    edits.push({ from: m.from, to: m.to, insert });
  }
  return edits;
}
