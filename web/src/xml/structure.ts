// The XML tools' reading of a document: the grammar's tree of the whole text
// (the document type declaration blanked), checked for a sound structure, and
// its elements, comments and processing instructions with their positions.

import { xmlLanguage } from "@codemirror/lang-xml";
import type { SyntaxNode } from "@lezer/common";
import { withDoctypeBlanked } from "./doctype";

export interface XmlAttribute {
  /** As written, prefix included. */
  name: string;
  /** The value as written, without its quotes. */
  value: string;
  /** From the name to the end of the quoted value. */
  from: number;
  to: number;
}

export interface XmlElement {
  name: string;
  from: number;
  /** After its end tag (or its self-closing tag). */
  to: number;
  /** After its start tag. */
  startTo: number;
  /** Where its end tag starts (`to` for a self-closing element). */
  endFrom: number;
  selfClosing: boolean;
  /** Where its name starts in the start tag and in the end tag. */
  nameAt: number[];
  depth: number;
  parent: XmlElement | null;
  attributes: XmlAttribute[];
  /** Child elements, comments and instructions, texts and other content, in order. */
  content: XmlContent[];
}

export type XmlContent =
  | { kind: "element"; element: XmlElement; from: number; to: number }
  | { kind: "comment" | "instruction"; from: number; to: number }
  | { kind: "text"; from: number; to: number; blank: boolean }
  | { kind: "other"; from: number; to: number };

/** A node of the walk that is matched with the platform parser's nodes. */
export interface XmlNode {
  /** An element's name, "#comment", or an instruction's target. */
  name: string;
  from: number;
  to: number;
  element?: XmlElement;
  parent: XmlElement | null;
}

export interface XmlDocument {
  text: string;
  root: XmlElement;
  /** Every element in document order. */
  elements: XmlElement[];
  /** Elements, comments and instructions (not the XML declaration) in document order. */
  nodes: XmlNode[];
}

export class XmlStructureError extends Error {
  constructor(readonly position: number) {
    super("Invalid XML structure.");
  }
}

/** The failure text of a structure error at a line and column (both from 1). */
export const structureErrorText = (line: number, column: number) => `Invalid XML structure at line ${line}, column ${column}.`;

const textLike = new Set(["Text", "EntityReference", "CharacterReference", "Cdata"]);

/** The instruction's target: the name after "<?". */
export function instructionTarget(source: string): string {
  return /^<\?([^\s?]*)/.exec(source)?.[1] ?? "";
}

function readTag(tag: SyntaxNode, text: string, fault: (at: number) => void): { name: string; nameAt: number; attributes: XmlAttribute[] } {
  let name = "";
  let nameAt = tag.from;
  const attributes: XmlAttribute[] = [];
  const seen = new Set<string>();
  for (let child = tag.firstChild; child; child = child.nextSibling) {
    if (child.name === "TagName") {
      name = text.slice(child.from, child.to);
      nameAt = child.from;
    }
    else if (child.name === "Attribute") {
      const attributeName = child.getChild("AttributeName");
      const value = child.getChild("AttributeValue");
      if (!attributeName || !value) continue;
      const written = text.slice(attributeName.from, attributeName.to);
      if (seen.has(written)) fault(attributeName.from);
      seen.add(written);
      attributes.push({ name: written, value: text.slice(value.from + 1, value.to - 1), from: attributeName.from, to: value.to });
    }
  }
  return { name, nameAt, attributes };
}

/**
 * Reads the whole text with the grammar and checks it: the first error
 * node, missing, mismatched or incomplete end tag, repeated attribute,
 * missing or second top-level element, or non-blank top-level text fails
 * with its position.
 */
export function readXml(text: string): XmlDocument {
  const tree = xmlLanguage.parser.parse(withDoctypeBlanked(text));
  let first = Infinity;
  const fault = (at: number) => {
    if (at < first) first = at;
  };
  const elements: XmlElement[] = [];
  const nodes: XmlNode[] = [];
  let root: XmlElement | undefined;
  const stack: XmlElement[] = [];

  tree.iterate({
    enter(ref) {
      const node = ref.node;
      const parentName = node.parent?.name;
      if (ref.type.isError) {
        fault(ref.from);
        return false;
      }
      switch (ref.name) {
        case "MissingCloseTag":
        case "MismatchedCloseTag":
          fault(ref.from);
          return false;
        case "StartCloseTag":
          if (parentName !== "CloseTag") fault(ref.from);
          return false;
        case "Element": {
          const parent = stack[stack.length - 1] ?? null;
          const open = node.firstChild;
          if (!open || (open.name !== "OpenTag" && open.name !== "SelfClosingTag")) {
            fault(ref.from);
            return false;
          }
          const selfClosing = open.name === "SelfClosingTag";
          const { name, nameAt, attributes } = readTag(open, text, fault);
          const names = [nameAt];
          const close = node.lastChild;
          let endFrom = ref.to;
          if (!selfClosing) {
            if (!close || close.name !== "CloseTag") fault(close?.from ?? ref.to);
            else {
              endFrom = close.from;
              const closeName = close.getChild("TagName");
              if (!closeName || text.slice(closeName.from, closeName.to) !== name) fault(close.from);
              else names.push(closeName.from);
            }
          }
          const element: XmlElement = {
            name, from: ref.from, to: ref.to, startTo: open.to, endFrom, selfClosing, nameAt: names, depth: stack.length, parent, attributes, content: [],
          };
          elements.push(element);
          nodes.push({ name, from: ref.from, to: ref.to, element, parent });
          if (parent) parent.content.push({ kind: "element", element, from: ref.from, to: ref.to });
          else if (root) fault(ref.from);
          else root = element;
          stack.push(element);
          return true;
        }
        case "OpenTag":
        case "SelfClosingTag":
        case "CloseTag":
          return false;
        case "Comment":
        case "ProcessingInst": {
          const parent = stack[stack.length - 1] ?? null;
          const comment = ref.name === "Comment";
          const name = comment ? "#comment" : instructionTarget(text.slice(ref.from, ref.to));
          if (comment || name !== "xml") nodes.push({ name, from: ref.from, to: ref.to, parent });
          parent?.content.push({ kind: comment ? "comment" : "instruction", from: ref.from, to: ref.to });
          return false;
        }
        default:
          if (textLike.has(ref.name)) {
            const parent = stack[stack.length - 1];
            // Only XML whitespace is blank (and a byte-order mark starting the text).
            const blank = ref.name === "Text" && /^[ \t\r\n]*$/.test(text.slice(ref.from === 0 && text.charCodeAt(0) === 0xfeff ? 1 : ref.from, ref.to));
            if (parent) {
              parent.content.push(ref.name === "Text" ? { kind: "text", from: ref.from, to: ref.to, blank } : { kind: "other", from: ref.from, to: ref.to });
            } else if (!blank) fault(ref.from);
            return false;
          }
          return true;
      }
    },
    leave(ref) {
      if (ref.name === "Element" && stack[stack.length - 1]?.from === ref.from) stack.pop();
    },
  });
  if (!root) fault(0);
  if (first !== Infinity) throw new XmlStructureError(first);
  return { text, root: root!, elements, nodes };
}

/** The innermost element holding the position (the character after it, or before it at the very end). */
export function elementAt(doc: XmlDocument, position: number): XmlElement | undefined {
  const at = position >= doc.text.length ? position - 1 : position;
  let found: XmlElement | undefined;
  for (let e: XmlElement | undefined = doc.root; e; ) {
    if (at < e.from || at >= e.to) break;
    found = e;
    let next: XmlElement | undefined;
    for (const c of e.content) {
      if (c.kind === "element" && at >= c.from && at < c.to) {
        next = c.element;
        break;
      }
    }
    e = next;
  }
  return found;
}

/** The path from the root: every step its name and its place among earlier siblings of that name. */
export function elementPath(element: XmlElement): string {
  const steps: string[] = [];
  for (let e: XmlElement | null = element; e; e = e.parent) {
    let place = 1;
    if (e.parent) {
      for (const c of e.parent.content) {
        if (c.kind !== "element") continue;
        if (c.element === e) break;
        if (c.element.name === e.name) place++;
      }
    }
    steps.push(`${e.name}[${place}]`);
  }
  return "/" + steps.reverse().join("/");
}
