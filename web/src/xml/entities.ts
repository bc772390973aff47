// The expanded size of a document's internal entities, measured from the
// internal subset before the platform's parser sees the text: that parser
// expands nested entities without bound, so a few hundred bytes could hold
// the page for minutes.

import { findDoctype } from "./doctype";

/** Most characters one entity, all references of the document, or all parameter-entity references may expand to. */
export const entityExpansionLimit = 1024 * 1024;
/** Most entities nested inside one another. */
export const entityDepthLimit = 64;
export const entityExpansionText =
  "This document’s entities expand to more than 1 MiB of text or nest more than 64 deep, which is more than Brightquill reads.";

const predefined = new Set(["lt", "gt", "amp", "apos", "quot"]);
const nameChars = String.raw`[^\s&;%<>"'#=/\[\]()|,?*+]+`;
const generalReference = new RegExp(String.raw`&(${nameChars});|&#(x[0-9a-fA-F]+|[0-9]+);`, "y");
const anyGeneralReference = new RegExp(generalReference.source, "g");
const parameterReference = new RegExp(String.raw`%(${nameChars});`, "y");
const entityHead = new RegExp(String.raw`<!ENTITY\s+(%\s*)?(${nameChars})\s*`, "y");

class TooLarge {}

/** The end of the quoted literal at `at` (after its closing quote), or the text's end. */
function afterQuote(text: string, at: number): number {
  const end = text.indexOf(text[at]!, at + 1);
  return end < 0 ? text.length : end + 1;
}

/** The end of the markup declaration at `at`, quoted literals skipped, after its ">". */
function declarationEnd(text: string, at: number): number {
  let end = at + 2;
  while (end < text.length && text[end] !== ">") {
    end = text[end] === '"' || text[end] === "'" ? afterQuote(text, end) : end + 1;
  }
  return Math.min(end + 1, text.length);
}

function characterOf(code: string): string {
  const value = code.startsWith("x") ? parseInt(code.slice(1), 16) : parseInt(code, 10);
  return value <= 0x10ffff ? String.fromCodePoint(value) : "";
}

class Entities {
  /** The literals declared for each name; a name declared twice counts at its largest. */
  private readonly general = new Map<string, string[]>();
  private readonly parameter = new Map<string, string[]>();
  private readonly replacements = new Map<string, string>();
  private readonly sizes = new Map<string, { size: number; depth: number }>();
  private readonly measuring = new Set<string>();
  private readonly expanding = new Set<string>();
  /** What parameter-entity references have added so far. */
  private parameterAdded = 0;
  private depth = 0;
  /** References outside entity values (the content, attribute defaults). */
  readonly used: string[] = [];

  /** Reads the declarations of a subset, expanding the parameter entities that stand between them. */
  readSubset(subset: string): void {
    let at = 0;
    while (at < subset.length) {
      if (subset.startsWith("<!--", at)) {
        const end = subset.indexOf("-->", at + 4);
        at = end < 0 ? subset.length : end + 3;
      } else if (subset.startsWith("<?", at)) {
        const end = subset.indexOf("?>", at + 2);
        at = end < 0 ? subset.length : end + 2;
      } else if (subset.startsWith("<!ENTITY", at)) {
        at = this.readEntity(subset, at);
      } else if (subset.startsWith("<!", at)) {
        const end = declarationEnd(subset, at);
        this.noteReferences(subset.slice(at, end));
        at = end;
      } else if (subset[at] === "%") {
        parameterReference.lastIndex = at;
        const found = parameterReference.exec(subset);
        if (!found) {
          at++;
          continue;
        }
        at = parameterReference.lastIndex;
        const name = found[1]!;
        if (this.expanding.has(name)) throw new TooLarge();
        const text = this.parameterText(name);
        if (text === undefined) continue;
        this.expanding.add(name);
        this.nested(() => this.readSubset(text));
        this.expanding.delete(name);
      } else at++;
    }
  }

  private readEntity(subset: string, at: number): number {
    const end = declarationEnd(subset, at);
    entityHead.lastIndex = at;
    const head = entityHead.exec(subset);
    if (head && head.index === at) {
      const quote = entityHead.lastIndex;
      if (subset[quote] === '"' || subset[quote] === "'") {
        const close = afterQuote(subset, quote);
        const literal = subset.slice(quote + 1, Math.max(quote + 1, close - 1));
        const table = head[1] ? this.parameter : this.general;
        const literals = table.get(head[2]!) ?? [];
        literals.push(literal);
        table.set(head[2]!, literals);
      }
    }
    return end;
  }

  private noteReferences(text: string): void {
    for (const found of text.matchAll(anyGeneralReference)) {
      if (found[1] !== undefined) this.used.push(found[1]);
    }
  }

  private nested<T>(step: () => T): T {
    if (++this.depth > entityDepthLimit) throw new TooLarge();
    try {
      return step();
    } finally {
      this.depth--;
    }
  }

  private addParameter(length: number): void {
    this.parameterAdded += length;
    if (this.parameterAdded > entityExpansionLimit) throw new TooLarge();
  }

  /** A parameter entity's replacement text where it is referenced, counted against the bound. */
  private parameterText(name: string): string | undefined {
    const text = this.parameterReplacement(name);
    if (text !== undefined) this.addParameter(text.length);
    return text;
  }

  /** A parameter entity's replacement text (its largest declaration), or undefined when undeclared. */
  parameterReplacement(name: string): string | undefined {
    const literals = this.parameter.get(name);
    if (!literals) return undefined;
    const key = `%${name}`;
    let text = this.replacements.get(key);
    if (text === undefined) {
      if (this.measuring.has(key)) throw new TooLarge();
      this.measuring.add(key);
      text = "";
      for (const literal of literals) {
        const one = this.nested(() => this.replacement(literal));
        if (one.length > text.length) text = one;
      }
      this.measuring.delete(key);
      this.replacements.set(key, text);
    }
    return text;
  }

  /**
   * A literal's replacement text: character references become their
   * characters and parameter-entity references their texts; general
   * references stay for later.
   */
  private replacement(literal: string): string {
    let out = "";
    let at = 0;
    while (at < literal.length) {
      const c = literal[at]!;
      if (c === "&") {
        generalReference.lastIndex = at;
        const found = generalReference.exec(literal);
        if (found?.[2] !== undefined) {
          out += characterOf(found[2]);
          at = generalReference.lastIndex;
          continue;
        }
      } else if (c === "%") {
        parameterReference.lastIndex = at;
        const found = parameterReference.exec(literal);
        if (found) {
          at = parameterReference.lastIndex;
          out += this.parameterText(found[1]!) ?? found[0];
          if (out.length > entityExpansionLimit) throw new TooLarge();
          continue;
        }
      }
      out += c;
      at++;
    }
    return out;
  }

  /** How many characters a general entity expands to, with every nested reference expanded. */
  size(name: string): number {
    return this.measure(name).size;
  }

  /** A general entity's expanded size and how deep references nest inside it (1 for plain text). */
  private measure(name: string): { size: number; depth: number } {
    const known = this.sizes.get(name);
    if (known !== undefined) return known;
    const literals = this.general.get(name);
    if (!literals) return { size: predefined.has(name) ? 1 : name.length + 2, depth: 0 };
    if (this.measuring.has(name)) throw new TooLarge();
    this.measuring.add(name);
    const measured = { size: 0, depth: 0 };
    for (const literal of literals) {
      const one = this.nested(() => this.expanded(this.replacement(literal)));
      measured.size = Math.max(measured.size, one.size);
      measured.depth = Math.max(measured.depth, one.depth + 1);
    }
    if (measured.depth > entityDepthLimit) throw new TooLarge();
    this.measuring.delete(name);
    this.sizes.set(name, measured);
    return measured;
  }

  /** A replacement text's length once its general references are expanded, and their deepest nesting. */
  private expanded(text: string): { size: number; depth: number } {
    let size = 0;
    let depth = 0;
    let at = 0;
    while (at < text.length) {
      if (text[at] === "&") {
        generalReference.lastIndex = at;
        const found = generalReference.exec(text);
        if (found) {
          if (found[1] === undefined) size += found[0].length;
          else {
            const inner = this.measure(found[1]);
            size += inner.size;
            depth = Math.max(depth, inner.depth);
          }
          at = generalReference.lastIndex;
          if (size > entityExpansionLimit) throw new TooLarge();
          continue;
        }
      }
      size++;
      at++;
    }
    if (size > entityExpansionLimit) throw new TooLarge();
    return { size, depth };
  }

  /** What the general references in a text add to its length once expanded. */
  added(text: string): number {
    let total = 0;
    for (let at = text.indexOf("&"); at >= 0; at = text.indexOf("&", at + 1)) {
      generalReference.lastIndex = at;
      const found = generalReference.exec(text);
      if (found?.[1] === undefined) continue;
      total += this.size(found[1]) - found[0].length;
      if (total > entityExpansionLimit) throw new TooLarge();
    }
    return total;
  }

  names(): string[] {
    return [...this.general.keys()];
  }

  parameterNames(): string[] {
    return [...this.parameter.keys()];
  }
}

export interface EntityExpansion {
  /** Each declared general entity's expanded length. */
  entities: Map<string, number>;
  /** What all the references outside entity values add to the text. */
  references: number;
}

/**
 * The expanded size of every internal entity, and of all the references in
 * the document together, when each is within the bound; undefined past it.
 * An entity that refers to itself counts as past the bound.
 */
export function entityExpansion(text: string, doctype = findDoctype(text)): EntityExpansion | undefined {
  const entities = new Entities();
  const sizes = new Map<string, number>();
  try {
    if (doctype?.subset) entities.readSubset(text.slice(doctype.subset.from, doctype.subset.to));
    for (const name of entities.parameterNames()) entities.parameterReplacement(name);
    for (const name of entities.names()) sizes.set(name, entities.size(name));
    const body = doctype ? text.slice(0, doctype.from) + text.slice(doctype.to) : text;
    let references = 0;
    for (const name of entities.used) {
      references += entities.size(name);
      if (references > entityExpansionLimit) return undefined;
    }
    references += entities.added(body);
    if (references > entityExpansionLimit) return undefined;
    return { entities: sizes, references };
  } catch (error) {
    if (error instanceof TooLarge) return undefined;
    throw error;
  }
}

/** Fails with the sentence when the document's entities expand past the bound. */
export function checkEntityExpansion(text: string): void {
  if (!entityExpansion(text)) throw entityExpansionText;
}
