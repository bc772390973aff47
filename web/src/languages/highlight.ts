// The editing surface's syntax colours: six rules, each a colour of the
// theme (types fall back to the accent, comments to the dimmed text); every
// other token keeps the text colour.

import { HighlightStyle } from "@codemirror/language";
import { tags as t } from "@lezer/highlight";

export const themeHighlightStyle = HighlightStyle.define([
  { tag: t.keyword, color: "var(--syntax-keyword)" },
  { tag: [t.string, t.regexp], color: "var(--syntax-string)" },
  { tag: [t.number, t.bool, t.atom], color: "var(--syntax-number)" },
  { tag: [t.function(t.variableName), t.function(t.propertyName), t.propertyName], color: "var(--syntax-function)" },
  { tag: [t.typeName, t.className, t.tagName], color: "var(--syntax-type, var(--accent))" },
  { tag: t.comment, color: "var(--syntax-comment, var(--muted))", fontStyle: "italic" },
]);
