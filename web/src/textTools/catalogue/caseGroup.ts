// Text toolbox, group "Case".

import { identifierCase, toolboxIdentifierRuns, type IdentifierStyle } from "../caseRules";
import type { Entry } from "./entry";

const smallWords = new Set("a an and as at but by for in nor of on or per the to vs via with".split(" "));

function titleCaseToken(token: string, middle: boolean, allCapitals: boolean): string {
  if (middle && smallWords.has(token.toLowerCase().replace(/\P{L}/gu, ""))) return token.toLowerCase();
  if (!allCapitals && (/[A-Z].*[A-Z]/.test(token) || /[a-z][A-Z]/.test(token))) return token;
  const lower = token.toLowerCase();
  const at = lower.search(/[\p{L}\p{Nd}]/u);
  if (at < 0 || !/\p{L}/u.test(String.fromCodePoint(lower.codePointAt(at)!))) return lower;
  const first = String.fromCodePoint(lower.codePointAt(at)!);
  return lower.slice(0, at) + first.toUpperCase() + lower.slice(at + first.length);
}

export function titleCaseLine(line: string): string {
  const allCapitals = !/\p{Ll}/u.test(line);
  const parts = line.split(/(\s+)/u);
  const tokens = parts.filter((p, i) => i % 2 === 0 && p !== "").length;
  let k = 0;
  return parts
    .map((part, i) => {
      if (i % 2 === 1 || part === "") return part;
      k++;
      return titleCaseToken(part, k > 1 && k < tokens, allCapitals);
    })
    .join("");
}

export const titleCase = (text: string): string => text.split("\n").map(titleCaseLine).join("\n");

const identifiers = (style: IdentifierStyle) => (text: string) => identifierCase(text, style, toolboxIdentifierRuns);

export function capitalizeFirstLetter(line: string): string {
  return line.replace(/\p{L}/u, (ch) => ch.toUpperCase());
}

const G = "Case";

export const caseEntries: Entry[] = [
  { group: G, label: "Title Case", kind: "text", run: titleCase },
  { group: G, label: "dot.case", kind: "text", run: identifiers("dot") },
  { group: G, label: "path/case", kind: "text", run: identifiers("path") },
  { group: G, label: "Train-Case", kind: "text", run: identifiers("train") },
  { group: G, label: "Split identifiers into words", kind: "text", run: identifiers("words") },
  { group: G, label: "Capitalize each line", kind: "lines", run: (lines) => lines.map(capitalizeFirstLetter) },
];
