// Syntax colouring of printed lines: the tab's syntax tree (parsed up to the
// last printed position, within a time budget) read with six classes.

import { ensureSyntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import { highlightTree, tagHighlighter, tags as t } from "@lezer/highlight";

const printClasses = tagHighlighter([
  { tag: t.keyword, class: "print-keyword" },
  { tag: [t.string, t.regexp], class: "print-string" },
  { tag: [t.number, t.bool, t.atom], class: "print-number-literal" },
  { tag: t.comment, class: "print-comment" },
  { tag: [t.typeName, t.className, t.tagName], class: "print-type" },
  { tag: [t.function(t.variableName), t.function(t.propertyName), t.propertyName], class: "print-function" },
]);

interface Span {
  from: number;
  to: number;
  cls: string;
}

/** A colouring function over the state's text, or undefined without a syntax tree. */
export function syntaxColouring(state: EditorState, upto: number): ((from: number, text: string) => Node[]) | undefined {
  const tree = ensureSyntaxTree(state, upto, 100);
  if (!tree || tree.length === 0) return undefined;
  const spans: Span[] = [];
  highlightTree(tree, printClasses, (from, to, cls) => spans.push({ from, to, cls }), 0, upto);
  let next = 0;
  return (from, text) => {
    const to = from + text.length;
    // Lines come in document order; earlier spans are never needed again.
    while (next < spans.length && spans[next]!.to <= from) next++;
    const nodes: Node[] = [];
    let at = from;
    for (let i = next; i < spans.length && spans[i]!.from < to; i++) {
      const span = spans[i]!;
      const start = Math.max(span.from, from);
      const end = Math.min(span.to, to);
      if (start >= end) continue;
      if (start > at) nodes.push(document.createTextNode(text.slice(at - from, start - from)));
      const coloured = document.createElement("span");
      coloured.className = span.cls;
      coloured.textContent = text.slice(start - from, end - from);
      nodes.push(coloured);
      at = end;
    }
    if (at < to) nodes.push(document.createTextNode(text.slice(at - from)));
    return nodes;
  };
}
