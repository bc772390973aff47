// A smart template expanded at every selection range (or the typed word) as
// one transaction, each caret at its range's caret mark.

import { EditorSelection, type EditorState, type SelectionRange, type TransactionSpec } from "@codemirror/state";
import { toolTransaction } from "../textTools/apply";
import { expand, type Expansion, type ExpansionContext, type TemplateToken } from "./expand";

export const expansionLimit = 16 * 1024 * 1024;

export function expansionTransaction(
  state: EditorState,
  tokens: readonly TemplateToken[],
  values: ReadonlyMap<string, string>,
  context: ExpansionContext,
  word?: { from: number; to: number },
): TransactionSpec {
  const ranges: readonly SelectionRange[] = word ? [EditorSelection.range(word.from, word.to)] : state.selection.ranges;
  const expansions: Expansion[] = [];
  let total = 0;
  for (const range of ranges) {
    const expansion = expand(tokens, values, context, word ? "" : state.sliceDoc(range.from, range.to));
    total += expansion.text.length;
    if (total > expansionLimit) throw "Expanded template exceeds the size limit.";
    expansions.push(expansion);
  }
  const changes = state.changes(ranges.map((range, i) => ({ from: range.from, to: range.to, insert: expansions[i]!.text })));
  const carets = ranges.map((range, i) => {
    const { text, caret } = expansions[i]!;
    return EditorSelection.cursor(changes.mapPos(range.from, -1) + (caret ?? text.length));
  });
  return toolTransaction({ changes, selection: EditorSelection.create(carets, word ? 0 : state.selection.mainIndex) });
}
