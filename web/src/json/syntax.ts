// The JSON syntax tree of the whole text (not the view's time-limited one):
// a leading byte-order mark is skipped and positions are shifted back to
// document positions by `offset`.

import { jsonLanguage } from "@codemirror/lang-json";
import type { SyntaxNode, Tree } from "@lezer/common";

export interface ParsedJson {
  text: string;
  tree: Tree;
  /** Added to a tree position to give a document position (1 after a byte-order mark). */
  offset: number;
  /** The document position of the first error, or null for valid JSON. */
  error: number | null;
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
export function rootValue(parsed: ParsedJson): SyntaxNode | null {
  for (let child = parsed.tree.topNode.firstChild; child; child = child.nextSibling) if (isValueNode(child)) return child;
  return null;
}

/** The value node of a Property. */
export function propertyValue(property: SyntaxNode): SyntaxNode | null {
  for (let child = property.firstChild; child; child = child.nextSibling) if (isValueNode(child)) return child;
  return null;
}

export function propertyName(property: SyntaxNode): SyntaxNode | null {
  return property.getChild("PropertyName");
}

/** A container's entries: Property nodes of an object, value nodes of an array. */
export function* entries(container: SyntaxNode, from: SyntaxNode | null = container.firstChild): Generator<SyntaxNode> {
  const wanted = container.name === "Object" ? (n: SyntaxNode) => n.name === "Property" : isValueNode;
  for (let child = from; child; child = child.nextSibling) if (wanted(child)) yield child;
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
