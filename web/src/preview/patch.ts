// The frame's page changed in place: the renderer's patches applied to the
// document the frame shows, so that an edit re-renders only the blocks it
// touched and the frame keeps its page, its scroll and its selection.

import type { PageParts, SectionPatch } from "./live-preview-render";

// The renderer's attributes, named again here: importing them would put the
// lazily loaded renderer into the page's own bundle.
const sourceAttribute = "data-brightquill-source";
const revisionAttribute = "data-brightquill-preview";

/** The page's head and body child nodes in the renderer's groups (the policy element apart). */
export interface PageGroups {
  head: ChildNode[][];
  body: ChildNode[][];
}

function split(nodes: ChildNode[], counts: readonly number[]): ChildNode[][] | undefined {
  const groups: ChildNode[][] = [];
  let at = 0;
  for (const count of counts) {
    groups.push(nodes.slice(at, at + count));
    at += count;
  }
  return at === nodes.length ? groups : undefined;
}

// Node types rather than classes: the frame's document has classes of its own.
const isElement = (node: Node | null | undefined): node is Element => node?.nodeType === 1;

const policyOf = (doc: Document): Element | null => {
  const first = doc.head?.firstChild;
  return isElement(first) && first.hasAttribute(revisionAttribute) ? first : null;
};

/** The groups of a page loaded whole; undefined when its nodes are not the renderer's (the page is then replaced whole). */
export function groupsOf(doc: Document, parts: PageParts): PageGroups | undefined {
  if (!doc.body || !policyOf(doc)) return undefined;
  const head = split([...doc.head.childNodes].slice(1), parts.head);
  const body = split([...doc.body.childNodes], parts.body);
  return head && body ? { head, body } : undefined;
}

function shiftSources(node: Node, shift: number): void {
  if (!isElement(node)) return;
  const elements = node.hasAttribute(sourceAttribute) ? [node, ...node.querySelectorAll(`[${sourceAttribute}]`)] : node.querySelectorAll(`[${sourceAttribute}]`);
  for (const element of elements) element.setAttribute(sourceAttribute, String(Number(element.getAttribute(sourceAttribute)) + shift));
}

function applySection(parent: Element, groups: ChildNode[][], patch: SectionPatch): void {
  for (const group of groups.splice(patch.from, patch.remove)) for (const node of group) node.remove();
  const next = groups.slice(patch.from).find((group) => group.length > 0)?.[0] ?? null;
  const range = parent.ownerDocument.createRange();
  range.selectNodeContents(parent);
  const inserted = patch.insert.map((html) => {
    const fragment = range.createContextualFragment(html);
    const nodes = [...fragment.childNodes];
    parent.insertBefore(fragment, next);
    return nodes;
  });
  groups.splice(patch.from, 0, ...inserted);
  if (patch.shift !== 0) {
    for (const group of groups.slice(patch.from + inserted.length)) for (const node of group) shiftSources(node, patch.shift);
  }
}

const fits = (groups: ChildNode[][], patch: SectionPatch) => patch.from >= 0 && patch.remove >= 0 && patch.from + patch.remove <= groups.length;

/** Applies the patches and sets the policy's revision; false (nothing changed) when they do not fit the groups. */
export function applyPatches(doc: Document, groups: PageGroups, patch: { head: SectionPatch; body: SectionPatch }, revision: number): boolean {
  const policy = policyOf(doc);
  if (!policy || !doc.body || !fits(groups.head, patch.head) || !fits(groups.body, patch.body)) return false;
  applySection(doc.head, groups.head, patch.head);
  applySection(doc.body, groups.body, patch.body);
  policy.setAttribute(revisionAttribute, String(revision));
  return true;
}
