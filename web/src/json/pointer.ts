// JSON Pointers: the pointer of the value at a position, and the value a
// pointer names.

import type { SyntaxNode } from "@lezer/common";
import { decodeString, entries, isValueNode, propertyName, propertyValue, rootValue, sourceOf, type JsonNode, type ParsedJson } from "./syntax";

const escapeSegment = (key: string) => key.replace(/~/g, "~0").replace(/\//g, "~1");

const keyOf = (parsed: ParsedJson, property: JsonNode): string => {
  const name = propertyName(property);
  return name ? decodeString(sourceOf(parsed, name)) : "";
};

/** The pointer of the innermost value at a document position (a valid document). */
export function pointerAt(parsed: ParsedJson, pos: number): string {
  const at = pos - parsed.offset;
  const length = parsed.tree.length;
  let node: SyntaxNode | null = parsed.tree.resolveInner(Math.max(0, at), at >= length ? -1 : 1);
  const segments: string[] = [];
  for (; node && node.parent; node = node.parent) {
    const parent: SyntaxNode = node.parent;
    if (node.name === "Property") {
      const key = keyOf(parsed, node);
      for (const other of entries(parent)) {
        if (other.from !== node.from && keyOf(parsed, other) === key) throw "A duplicate key prevents creating a unique JSON Pointer.";
      }
      segments.push(escapeSegment(key));
    } else if (parent.name === "Array" && isValueNode(node)) {
      let index = 0;
      for (const item of entries(parent)) {
        if (item.from === node.from) break;
        index++;
      }
      segments.push(String(index));
    }
  }
  return segments.length === 0 ? "" : "/" + segments.reverse().join("/");
}

export const badTildeText = "Use ~0 for a tilde and ~1 for a slash in a key.";
export const noValueText = "No value at that JSON Pointer.";

/** The document range of the value a pointer names. */
export function resolvePointer(parsed: ParsedJson, pointer: string): { from: number; to: number } {
  const root = rootValue(parsed);
  if (!root) throw noValueText;
  const range = (node: JsonNode) => ({ from: node.from + parsed.offset, to: node.to + parsed.offset });
  if (pointer === "") return range(root);
  if (!pointer.startsWith("/")) throw "Start the JSON Pointer with /, or leave it empty for the root.";
  const segments = pointer.slice(1).split("/");
  if (segments.some((s) => /~(?![01])/.test(s))) throw badTildeText;
  let node: JsonNode = root;
  for (const raw of segments) {
    const segment = raw.replace(/~1/g, "/").replace(/~0/g, "~");
    let next: JsonNode | null = null;
    if (node.name === "Object") {
      for (const property of entries(node)) {
        if (keyOf(parsed, property) !== segment) continue;
        if (next) throw "That JSON Pointer names a duplicate key.";
        next = propertyValue(property);
      }
    } else if (node.name === "Array" && /^(?:0|[1-9]\d*)$/.test(segment)) {
      let index = Number(segment);
      for (const item of entries(node)) {
        if (index-- === 0) {
          next = item;
          break;
        }
      }
    }
    if (!next) throw noValueText;
    node = next;
  }
  return range(node);
}
