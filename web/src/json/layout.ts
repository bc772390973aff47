// Format JSON and Minify JSON: only the whitespace between the tokens
// changes; every token stays as written.

import { forEachToken, type ParsedJson } from "./syntax";

export const layoutLimit = 16 * 1024 * 1024;

export interface Replacement {
  from: number;
  to: number;
  insert: string;
}

const opening = new Set(["{", "["]);
const closing = new Set(["}", "]"]);

/**
 * The whitespace replacements of a valid document (`unit` is one level of
 * indentation; null minifies). Fails when the result would pass the limit.
 */
export function layoutChanges(parsed: ParsedJson, unit: string | null): Replacement[] {
  const { text, offset } = parsed;
  const changes: Replacement[] = [];
  let growth = 0;
  const indents: string[] = [];
  const indent = (depth: number) => (indents[depth] ??= "\n" + (unit ?? "").repeat(depth));
  const place = (from: number, to: number, wanted: string) => {
    const had = to - from;
    if (had === wanted.length && (had === 0 || text.slice(from, to) === wanted)) return;
    changes.push({ from, to, insert: wanted });
    growth += wanted.length - had;
  };
  let depth = 0;
  let previous: string | null = null;
  let end = offset;
  forEachToken(parsed.tree, (name, tokenFrom, tokenTo) => {
    const from = tokenFrom + offset;
    if (closing.has(name)) depth--;
    let wanted = "";
    if (unit !== null && previous !== null) {
      if (previous === ":") wanted = " ";
      else if (previous === ",") wanted = indent(depth);
      else if (opening.has(previous)) wanted = closing.has(name) ? "" : indent(depth);
      else if (closing.has(name)) wanted = indent(depth);
    }
    place(end, from, wanted);
    if (opening.has(name)) depth++;
    previous = name;
    end = tokenTo + offset;
  });
  const trailing = text.slice(end);
  place(end, text.length, unit !== null && trailing.includes("\n") ? "\n" : "");
  if (text.length + growth > Math.max(text.length, layoutLimit)) throw "Formatted JSON exceeds the size limit.";
  return changes;
}

/** The text after the replacements (ascending and apart). */
export function applyReplacements(text: string, changes: readonly Replacement[]): string {
  const parts: string[] = [];
  let at = 0;
  for (const change of changes) {
    parts.push(text.slice(at, change.from), change.insert);
    at = change.to;
  }
  parts.push(text.slice(at));
  return parts.join("");
}

/** The replacements as one change from the first to the last of them. */
export function spanReplacement(text: string, changes: readonly Replacement[]): Replacement {
  const from = changes[0]!.from;
  const to = changes[changes.length - 1]!.to;
  const inner = changes.map((c) => ({ from: c.from - from, to: c.to - from, insert: c.insert }));
  return { from, to, insert: applyReplacements(text.slice(from, to), inner) };
}

/** A position after the replacements: inside a replaced run it goes to the run's end. */
export function mapThrough(changes: readonly Replacement[], pos: number): number {
  let low = 0;
  let high = changes.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (changes[mid]!.to <= pos) low = mid + 1;
    else high = mid;
  }
  let shift = 0;
  for (let i = 0; i < low; i++) shift += changes[i]!.insert.length - (changes[i]!.to - changes[i]!.from);
  const inside = changes[low];
  if (inside && inside.from < pos) return inside.from + shift + inside.insert.length;
  return pos + shift;
}
