// What Copy and Cut take from the editor, and the removal a Cut makes.

import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";
import { sliceCodePoints } from "../text/units";
import { toolTransaction } from "../textTools/apply";

/**
 * The non-empty ranges' texts joined with line feeds; with nothing selected
 * and `currentLine`, every distinct line holding a caret with its line
 * break; otherwise null.
 */
export function copiedText(state: EditorState, currentLine: boolean): string | null {
  const ranges = state.selection.ranges.filter((r) => !r.empty);
  if (ranges.length > 0) return ranges.map((r) => state.sliceDoc(r.from, r.to)).join("\n");
  if (!currentLine) return null;
  return caretLines(state)
    .map((n) => `${state.doc.line(n).text}\n`)
    .join("");
}

function caretLines(state: EditorState): number[] {
  return [...new Set(state.selection.ranges.map((r) => state.doc.lineAt(r.head).number))].sort((a, b) => a - b);
}

/** Cut's removal: the selected text, or with nothing selected the caret lines. */
export function cutRemoval(state: EditorState): TransactionSpec {
  if (state.selection.ranges.some((r) => !r.empty)) {
    return toolTransaction(state.changeByRange((r) => ({ changes: { from: r.from, to: r.to }, range: EditorSelection.cursor(r.from) })));
  }
  const doc = state.doc;
  const changes = caretLines(state).map((n) => {
    const line = doc.line(n);
    return n < doc.lines ? { from: line.from, to: line.to + 1 } : { from: Math.max(0, line.from - 1), to: line.to };
  });
  return toolTransaction({ changes });
}

/** Every whitespace run as one space, cut to `limit` characters. */
function preview(text: string, limit: number): string {
  return sliceCodePoints(text.replace(/\s+/g, " "), limit);
}

/** A history entry as the picker lists it. */
export function historyLabel(text: string): string {
  const shown = preview(text, 110);
  return shown.trim() === "" ? "(Whitespace)" : shown;
}

/** What a numbered clipboard holds, as its picker row tells. */
export const slotDetail = (text: string): string => (text === "" ? "Empty" : preview(sliceCodePoints(text, 80), 80));
