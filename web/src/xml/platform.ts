// The web platform's XML parser and XPath evaluator over a document, with
// the parsed nodes mapped back to the grammar walk's source positions.

import { forPlatformParser } from "./doctype";
import { checkEntityExpansion } from "./entities";
import type { XmlDocument, XmlElement, XmlNode } from "./structure";

export const notWellFormedText = "The document is not well-formed XML.";
export const unmappableText = "The expanded XML nodes cannot be mapped reliably to their source.";

function probeId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(12));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

const xhtml = "http://www.w3.org/1999/xhtml";

/**
 * Parses the text with a unique instruction appended: well-formed when that
 * instruction comes back as the document's last node (it is removed again)
 * and the parser added no error report (WebKit reads on after a namespace
 * error, and reports it in an element of its own). External identifiers and
 * entities are taken out first, so nothing outside the text is read, and a
 * text whose entities expand past the bound is refused before parsing.
 */
export function parseWellFormed(text: string): Document | null {
  const target = `brightquill-${probeId()}`;
  const platformText = forPlatformParser(text);
  checkEntityExpansion(platformText);
  const parsed = new DOMParser().parseFromString(`${platformText}<?${target}?>`, "application/xml");
  const last = parsed.lastChild;
  if (!last || last.nodeType !== Node.PROCESSING_INSTRUCTION_NODE || (last as ProcessingInstruction).target !== target) return null;
  if (parsed.getElementsByTagNameNS(xhtml, "parsererror").length > 0) return null;
  parsed.removeChild(last);
  return parsed;
}

function nodeName(node: Node): string {
  if (node.nodeType === Node.COMMENT_NODE) return "#comment";
  if (node.nodeType === Node.PROCESSING_INSTRUCTION_NODE) return (node as ProcessingInstruction).target;
  return node.nodeName;
}

/** Pairs the parsed elements, comments and instructions with the walk's, or fails when they disagree. */
export function mapNodes(parsed: Document, doc: XmlDocument): Map<Node, XmlNode> {
  const walker = parsed.createTreeWalker(parsed, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_COMMENT | NodeFilter.SHOW_PROCESSING_INSTRUCTION);
  const map = new Map<Node, XmlNode>();
  let index = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const source = doc.nodes[index++];
    if (!source || source.name !== nodeName(node)) throw unmappableText;
    map.set(node, source);
  }
  if (index !== doc.nodes.length) throw unmappableText;
  return map;
}

/** Resolves prefixes on the root: "default" is the root's own binding of it, else its default namespace. */
export function rootResolver(root: Element): XPathNSResolver {
  return (prefix: string | null) => {
    if (prefix === "default") return root.lookupNamespaceURI("default") ?? root.lookupNamespaceURI(null);
    return prefix === null ? null : root.lookupNamespaceURI(prefix);
  };
}

export type XPathAnswer =
  | { kind: "value"; text: string }
  | { kind: "nodes"; nodes: Node[] };

/** Evaluates the expression with any result type; node sets are read up to `limit` nodes. */
export function evaluateXPath(parsed: Document, expression: string, limit: number): XPathAnswer {
  const root = parsed.documentElement;
  let result: XPathResult;
  try {
    result = parsed.evaluate(expression, parsed, rootResolver(root), XPathResult.ANY_TYPE, null);
  } catch (error) {
    const detail = error instanceof Error ? error.message : String(error);
    throw `That XPath expression can’t be evaluated: ${detail}`;
  }
  switch (result.resultType) {
    case XPathResult.NUMBER_TYPE:
      return { kind: "value", text: String(result.numberValue) };
    case XPathResult.BOOLEAN_TYPE:
      return { kind: "value", text: String(result.booleanValue) };
    case XPathResult.STRING_TYPE:
      return { kind: "value", text: result.stringValue === "" ? "(empty string)" : result.stringValue };
  }
  const nodes: Node[] = [];
  for (let node = result.iterateNext(); node && nodes.length < limit; node = nodes.length < limit ? result.iterateNext() : null) {
    nodes.push(node);
  }
  return { kind: "nodes", nodes };
}

export interface XPathMatch {
  label: string;
  detail: string;
  from: number;
  to: number;
}

const cut = (text: string, limit: number) => text.slice(0, limit);

/** A matched node's label, detail and source range. */
export function describeMatch(node: Node, map: Map<Node, XmlNode>, doc: XmlDocument): XPathMatch {
  const whole = { from: 0, to: doc.text.length };
  const elementOf = (n: Node | null): XmlElement | undefined => (n ? map.get(n)?.element : undefined);
  const range = (element: XmlElement | undefined) => (element ? { from: element.from, to: element.to } : whole);
  if (node.nodeType === Node.ATTRIBUTE_NODE) {
    const attribute = node as Attr;
    const element = elementOf(attribute.ownerElement);
    const written = element?.attributes.find((a) => a.name === attribute.name);
    const place = written ? { from: written.from, to: written.to } : element ? { from: element.from, to: element.startTo } : whole;
    return { label: `@${attribute.name}`, detail: cut(attribute.value, 160), ...place };
  }
  if (node.nodeType === Node.ELEMENT_NODE) {
    const element = elementOf(node);
    const detail = element ? doc.text.slice(element.from, element.startTo) : "";
    return { label: node.nodeName, detail: cut(detail, 160), ...range(element) };
  }
  if (node.nodeType === Node.DOCUMENT_NODE) return { label: node.nodeName, detail: "", ...whole };
  return { label: node.nodeName, detail: cut(node.nodeValue ?? "", 160), ...range(elementOf(node.parentNode)) };
}
