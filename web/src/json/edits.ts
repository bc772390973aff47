// The inspector's edits and search as document ranges: nothing here touches
// the page, so each rule is tested on its own.

import type { Replacement } from "./layout";
import { forEachScalar } from "./lazyTree";
import { decodeString, entries, errorText, isContainer, parseJson, propertyName, propertyValue, sourceOf, type JsonNode, type ParsedJson } from "./syntax";

/** A member (Property) or an array element, with the container holding it. */
export interface Entry {
  node: JsonNode;
  container: JsonNode;
}

/** One row of a container in the inspector: its label, the value it shows and its entry. */
export interface EntryRow {
  label: string;
  value: JsonNode;
  entry: Entry;
}

/** The rows of a container's entries in order: "[<index>]" for an element, a member's key as written. */
export function* entryRows(parsed: ParsedJson, container: JsonNode): Generator<EntryRow> {
  let index = 0;
  for (const node of entries(container)) {
    const entry = { node, container };
    if (node.name !== "Property") yield { label: `[${index}]`, value: node, entry };
    else {
      const key = propertyName(node);
      const value = propertyValue(node);
      if (value) yield { label: key ? sourceOf(parsed, key) : "", value, entry };
    }
    index++;
  }
}

const docRange = (parsed: ParsedJson, node: { from: number; to: number }) => ({ from: node.from + parsed.offset, to: node.to + parsed.offset });

/** Removes the entry with the comma after it (before it, for the last one). */
export function deleteEntry(parsed: ParsedJson, { node, container }: Entry): Replacement {
  const list = [...entries(container)];
  const at = list.findIndex((e) => e.from === node.from);
  let from: number;
  let to: number;
  if (list.length === 1) {
    from = container.firstChild!.to;
    to = container.lastChild!.from;
  } else if (at < list.length - 1) {
    from = node.from;
    to = list[at + 1]!.from;
  } else {
    from = list[at - 1]!.to;
    to = node.to;
  }
  return { from: from + parsed.offset, to: to + parsed.offset, insert: "" };
}

/** A copy of the entry after it: on a line of its own when the entry starts its line. */
export function duplicateEntry(parsed: ParsedJson, { node }: Entry): Replacement & { select: { from: number; to: number } } {
  const { from, to } = docRange(parsed, node);
  const text = parsed.text;
  const lineStart = text.lastIndexOf("\n", from - 1) + 1;
  const before = text.slice(lineStart, from);
  const startsLine = /^[ \t]*$/.test(before);
  const copy = text.slice(from, to);
  const separator = startsLine ? ",\n" + before : ", ";
  return { from: to, to, insert: separator + copy, select: { from: to + separator.length, to: to + separator.length + copy.length } };
}

export type ValueCheck = "value" | "key" | "any";

/** The trimmed field text when it reads as wanted, else the failure text. */
export function checkedText(field: string, wanted: ValueCheck): { text: string } | { error: string } {
  const parsed = parseJson(field);
  if (parsed.error !== null) return { error: errorText(field, parsed.error) };
  const root = parsed.tree.topNode.firstChild;
  if (wanted === "key" && root?.name !== "String") return { error: "Enter a JSON string in double quotes for the key." };
  if (wanted === "value" && root && isContainer(root)) return { error: "Enter a JSON string, number, true, false, or null." };
  return { text: field.trim() };
}

export interface SearchHit {
  kind: "Key" | "Value";
  /** The node the hit selects: the property name or the value. */
  from: number;
  to: number;
  preview: string;
}

export const hitLimit = 100;

export const cut = (text: string, limit = 160) => (text.length > limit ? text.slice(0, limit) + "…" : text);

/** Up to `hitLimit + 1` hits in document order (one more tells that there are more), in a valid document. */
export function searchJson(parsed: ParsedJson, query: string): SearchHit[] {
  const needle = query.toLowerCase();
  const hits: SearchHit[] = [];
  forEachScalar(parsed.text, parsed.offset, (name, from, to) => {
    const node = { from, to };
    const text = sourceOf(parsed, node);
    const haystack = name === "PropertyName" || name === "String" ? decodeString(text) : text;
    if (haystack.toLowerCase().includes(needle)) {
      const range = docRange(parsed, node);
      hits.push({ kind: name === "PropertyName" ? "Key" : "Value", ...range, preview: cut(text) });
    }
    return hits.length <= hitLimit;
  });
  return hits;
}

export const matchStatus = (count: number): string =>
  count > hitLimit ? "Showing the first 100 matches." : count === 1 ? "1 match" : `${count} matches`;
