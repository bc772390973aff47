// The document type declaration in the prolog, read by hand: the grammar's
// declaration token stops at the first ">", so an internal subset would spill
// into the top level, and the platform parser must never see an external
// identifier or an external entity (nothing is fetched or expanded from
// outside the document).

export interface Doctype {
  from: number;
  /** After its closing ">". */
  to: number;
  /** The internal subset between "[" and "]", when there is one. */
  subset?: { from: number; to: number };
}

/** The end of a quoted literal starting at `at`, or the text's end when it never closes. */
function afterQuote(text: string, at: number): number {
  const end = text.indexOf(text[at]!, at + 1);
  return end < 0 ? text.length : end + 1;
}

/** The prolog's document type declaration, if the text has one before its first element. */
export function findDoctype(text: string): Doctype | undefined {
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  for (;;) {
    while (at < text.length && " \t\r\n".includes(text[at]!)) at++;
    if (text.startsWith("<?", at)) {
      const end = text.indexOf("?>", at + 2);
      if (end < 0) return undefined;
      at = end + 2;
    } else if (text.startsWith("<!--", at)) {
      const end = text.indexOf("-->", at + 4);
      if (end < 0) return undefined;
      at = end + 3;
    } else break;
  }
  const keyword = text.slice(at, at + 9);
  if (keyword !== "<!DOCTYPE" && keyword !== "<!doctype") return undefined;
  const from = at;
  let subset: Doctype["subset"];
  at += 9;
  while (at < text.length) {
    const ch = text[at]!;
    if (ch === '"' || ch === "'") at = afterQuote(text, at);
    else if (ch === ">") return { from, to: at + 1, subset };
    else if (ch === "[" && !subset) {
      const subsetFrom = at + 1;
      at = subsetFrom;
      while (at < text.length && text[at] !== "]") {
        const c = text[at]!;
        if (c === '"' || c === "'") at = afterQuote(text, at);
        else if (text.startsWith("<!--", at)) {
          const end = text.indexOf("-->", at + 4);
          at = end < 0 ? text.length : end + 3;
        } else at++;
      }
      subset = { from: subsetFrom, to: at };
      at++;
    } else at++;
  }
  return undefined;
}

/** The text with the declaration's inside blanked (line breaks kept), for the grammar walk. */
export function withDoctypeBlanked(text: string, doctype = findDoctype(text)): string {
  if (!doctype) return text;
  const inside = text.slice(doctype.from + 9, doctype.to - 1).replace(/[^\n]/g, " ");
  return text.slice(0, doctype.from + 9) + inside + text.slice(doctype.to - 1);
}

/** The subset's declarations with every entity declaration that names an outside resource dropped. */
function internalDeclarations(subset: string): string {
  let out = "";
  let at = 0;
  while (at < subset.length) {
    if (subset.startsWith("<!--", at)) {
      const end = subset.indexOf("-->", at + 4);
      const stop = end < 0 ? subset.length : end + 3;
      out += subset.slice(at, stop);
      at = stop;
      continue;
    }
    if (!subset.startsWith("<!", at) && !subset.startsWith("<?", at)) {
      out += subset[at];
      at++;
      continue;
    }
    // One markup declaration, quoted literals skipped, up to its ">".
    let end = at + 2;
    let outside = "";
    while (end < subset.length && subset[end] !== ">") {
      const c = subset[end]!;
      if (c === '"' || c === "'") {
        end = afterQuote(subset, end);
        outside += " ";
      } else {
        outside += c;
        end++;
      }
    }
    end = Math.min(end + 1, subset.length);
    const external = /^ENTITY\b/.test(subset.slice(at + 2)) && /\b(SYSTEM|PUBLIC)\b/.test(outside);
    if (!external) out += subset.slice(at, end);
    at = end;
  }
  return out;
}

/**
 * The text for the platform's parser: the declaration keeps its name and the
 * internal entities of its subset, and loses its external identifier and
 * every external entity, so a reference to one fails to parse instead.
 */
export function forPlatformParser(text: string, doctype = findDoctype(text)): string {
  if (!doctype) return text;
  const head = text.slice(doctype.from + 9, doctype.subset ? doctype.subset.from - 1 : doctype.to - 1);
  const name = /^\s*([^\s[>]+)/.exec(head)?.[1] ?? "";
  const subset = doctype.subset ? ` [${internalDeclarations(text.slice(doctype.subset.from, doctype.subset.to))}]` : "";
  return `${text.slice(0, doctype.from)}<!DOCTYPE ${name}${subset}>${text.slice(doctype.to)}`;
}
