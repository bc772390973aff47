// The blocks that enclose a position, from the language's folding, and the
// short label of a block's first line.

import { foldable, syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import { builtIn } from "../symbols/scan";

/** Whether the language can fold a range starting on line `number`. */
export function startsBlock(state: EditorState, number: number): boolean {
  const line = state.doc.line(number);
  return foldable(state, line.from, line.to) !== null;
}

/** The lines (ascending, at most `n`) of the blocks around `position`. */
export function enclosingBlockLines(state: EditorState, position: number, n: number): number[] {
  const line = state.doc.lineAt(position);
  const counted = new Set<number>();
  const consider = (number: number) => {
    if (number >= line.number || counted.has(number)) return;
    const candidate = state.doc.line(number);
    const range = foldable(state, candidate.from, candidate.to);
    if (range && range.from <= line.from && range.to >= line.from) counted.add(number);
  };
  for (let node: { from: number; parent: unknown } | null = syntaxTree(state).resolveInner(line.from, 1); node; node = node.parent as typeof node) {
    consider(state.doc.lineAt(node.from).number);
  }
  if (counted.size === 0) {
    for (let number = line.number - 1; number >= 1 && number >= line.number - 1000; number--) consider(number);
  }
  return [...counted].sort((a, b) => a - b).slice(-n);
}

const jsonKey = /^\s*"((?:[^"\\]|\\.)*)"\s*:/u;
const yamlKey = /^\s*(?:-\s*)?([\p{L}_$][\p{L}\p{M}\p{N}_$.-]*)\s*:(?!:)/u;
const method =
  /^\s*(?:(?:async|static|public|private|protected|internal|override|virtual|get|set|readonly|final)\s+)*(?:[\p{L}_$][\p{L}\p{M}\p{N}_$<>[\].,?]*\s+)?([\p{L}_$][\p{L}\p{M}\p{N}_$]*)\s*\([^()]*\)\s*(?::\s*[^={]*?)?\s*(?:=>)?\s*\{?\s*$/u;
const notNames = new Set(["if", "for", "while", "switch", "catch", "with", "foreach", "elif", "else", "do", "try", "return"]);
const tag = /^\s*<([A-Za-z][\w:.-]*)/;

/** The short label of a block line. */
export function crumbLabel(lineText: string): string {
  const head = lineText.slice(0, 4096);
  const declared = builtIn(head);
  if (declared) return declared;
  const key = jsonKey.exec(lineText)?.[1] ?? yamlKey.exec(lineText)?.[1];
  if (key) return key;
  const called = method.exec(lineText)?.[1];
  if (called && !notNames.has(called)) return called;
  const element = tag.exec(lineText)?.[1];
  if (element) return `<${element}>`;
  const trimmed = lineText.trim();
  let label = trimmed.replace(/[{[(]+$/, "").trimEnd();
  if (label.length > 40) label = `${label.slice(0, 39)}…`;
  return label || trimmed || "…";
}
