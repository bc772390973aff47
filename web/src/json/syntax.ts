// The JSON syntax tree of the whole text (not the view's time-limited one):
// a leading byte-order mark is skipped and positions are shifted back to
// document positions by `offset`. A document the tools read keeps its tree
// for when a tool needs it: a valid text's top value is read from the text
// as it is walked, and its syntax tree parsed on first use.

import { jsonLanguage } from "@codemirror/lang-json";
import type { Tree } from "@lezer/common";
import { lazyJsonRoot, type JsonNode } from "./lazyTree";

export type { JsonNode } from "./lazyTree";

export interface ParsedJson {
  text: string;
  readonly tree: Tree;
  /** Added to a tree position to give a document position (1 after a byte-order mark). */
  offset: number;
  /** The document position of the first error, or null for valid JSON. */
  error: number | null;
  /** A valid text's top value read lazily from the text (rootValue reads the tree without one). */
  top?: JsonNode | null;
}

export function parseJson(text: string): ParsedJson {
  const offset = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  const tree = jsonLanguage.parser.parse(offset ? text.slice(1) : text);
  let error: number | null = null;
  tree.iterate({
    enter: (node) => {
      if (error !== null) return false;
      if (node.type.isError) {
        error = node.from + offset;
        return false;
      }
      return undefined;
    },
  });
  return { text, tree, offset, error };
}

const loneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

const anySurrogate = /[\ud800-\udfff]/;

/** Whether the text holds a lone surrogate (the look-behind pattern is slow, so only texts with surrogates try it). */
function holdsLoneSurrogate(text: string): boolean {
  const wellFormed = (text as { isWellFormed?: () => boolean }).isWellFormed;
  if (wellFormed) return !wellFormed.call(text);
  return anySurrogate.test(text) && loneSurrogate.test(text);
}

/** Valid JSON as the engine reads it, which the syntax tree then reads without an error. */
function readsAsJson(body: string): boolean {
  // The tree takes no lone surrogate in a string; the engine does.
  if (holdsLoneSurrogate(body)) return false;
  try {
    JSON.parse(body);
    return true;
  } catch {
    return false;
  }
}

/**
 * A document for the JSON tools: for valid JSON its top value read lazily
 * and its syntax tree parsed when first asked for; otherwise as parseJson.
 */
export function readJsonDocument(text: string): ParsedJson {
  const offset = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  const body = offset ? text.slice(1) : text;
  if (!readsAsJson(body)) return parseJson(text);
  let tree: Tree | undefined;
  return {
    text,
    offset,
    error: null,
    get tree() {
      tree ??= jsonLanguage.parser.parse(body);
      return tree;
    },
    top: lazyJsonRoot(text, offset),
  };
}

/** Line and column (both from 1, columns in UTF-16 units) of a position. */
export function lineColumn(text: string, pos: number): { line: number; column: number } {
  let line = 1;
  let start = 0;
  for (let at = text.indexOf("\n"); at >= 0 && at < pos; at = text.indexOf("\n", at + 1)) {
    line++;
    start = at + 1;
  }
  return { line, column: pos - start + 1 };
}

export function errorText(text: string, pos: number): string {
  const { line, column } = lineColumn(text, pos);
  return `Invalid JSON at line ${line}, column ${column}.`;
}

const valueNames = new Set(["Object", "Array", "String", "Number", "True", "False", "Null"]);

export const isValueNode = (node: { name: string }): boolean => valueNames.has(node.name);
export const isContainer = (node: { name: string }): boolean => node.name === "Object" || node.name === "Array";

/** The document's top value. */
export function rootValue(parsed: ParsedJson): JsonNode | null {
  if (parsed.top !== undefined) return parsed.top;
  for (let child = parsed.tree.topNode.firstChild; child; child = child.nextSibling) if (isValueNode(child)) return child;
  return null;
}

/** The value node of a Property. */
export function propertyValue<N extends JsonNode>(property: N): N | null {
  for (let child = property.firstChild as N | null; child; child = child.nextSibling as N | null) if (isValueNode(child)) return child;
  return null;
}

export function propertyName<N extends JsonNode>(property: N): N | null {
  return property.getChild("PropertyName") as N | null;
}

/** A container's entries: Property nodes of an object, value nodes of an array. */
export function* entries<N extends JsonNode>(container: N, from: N | null = container.firstChild as N | null): Generator<N> {
  const wanted = container.name === "Object" ? (n: JsonNode) => n.name === "Property" : isValueNode;
  for (let child = from; child; child = child.nextSibling as N | null) if (wanted(child)) yield child;
}

/** The decoded text of a JSON string token (valid in a tree without errors). */
export function decodeString(source: string): string {
  try {
    return JSON.parse(source) as string;
  } catch {
    return source;
  }
}

/** Document text of a node. */
export const sourceOf = (parsed: ParsedJson, node: { from: number; to: number }): string =>
  parsed.text.slice(node.from + parsed.offset, node.to + parsed.offset);

/** Calls `visit` for every token (leaf) in order. */
export function forEachToken(tree: Tree, visit: (name: string, from: number, to: number) => void): void {
  const cursor = tree.cursor();
  if (!cursor.firstChild()) return;
  for (;;) {
    if (cursor.firstChild()) continue;
    visit(cursor.name, cursor.from, cursor.to);
    while (!cursor.nextSibling()) {
      if (!cursor.parent() || cursor.name === "JsonText") return;
    }
  }
}
