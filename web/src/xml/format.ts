// Advanced › XML › Format XML: re-indents elements whose content is only
// child elements, comments and instructions between whitespace, and leaves
// xml:space-preserved subtrees, mixed content and text alone.

import type { XmlDocument, XmlElement } from "./structure";

export interface Replacement {
  from: number;
  to: number;
  insert: string;
}

export const formatSizeLimit = 16 * 1024 * 1024;

/** The element's own xml:space choice: true preserve, false default, undefined none. */
function spaceChoice(element: XmlElement): boolean | undefined {
  const attribute = element.attributes.find((a) => a.name === "xml:space");
  return attribute ? attribute.value !== "default" : undefined;
}

/** Only the whitespace runs that differ, in document order. */
export function formatXmlChanges(doc: XmlDocument, unit: string): Replacement[] {
  const text = doc.text;
  const changes: Replacement[] = [];
  const preserved = new Map<XmlElement, boolean>();
  const replace = (from: number, to: number, insert: string) => {
    if (text.slice(from, to) !== insert) changes.push({ from, to, insert });
  };
  for (const element of doc.elements) {
    const inherited = element.parent ? preserved.get(element.parent)! : false;
    const keep = spaceChoice(element) ?? inherited;
    preserved.set(element, keep);
    if (keep || element.selfClosing) continue;
    const content = element.content;
    if (!content.some((c) => c.kind === "element" || c.kind === "comment" || c.kind === "instruction")) continue;
    if (content.some((c) => c.kind === "other" || (c.kind === "text" && !c.blank))) continue;
    const inner = "\n" + unit.repeat(element.depth + 1);
    let gapFrom = element.startTo;
    for (const c of content) {
      if (c.kind === "text") continue;
      replace(gapFrom, c.from, inner);
      gapFrom = c.to;
    }
    replace(gapFrom, element.endFrom, "\n" + unit.repeat(element.depth));
  }
  return changes.sort((a, b) => a.from - b.from);
}

/** The length of the text after the changes. */
export function lengthAfter(length: number, changes: readonly Replacement[]): number {
  return changes.reduce((n, c) => n + c.insert.length - (c.to - c.from), length);
}
