// Where the editor's soft wraps fall: lines are laid out in a hidden copy of
// the content element, a batch at a time, and each visual line's first
// character is found from the text's client rectangles.

import type { EditorView } from "@codemirror/view";
import { nextCell } from "../column/columns";
import { codePointLength } from "../text/units";
import { ContentCopy } from "../view/contentCopy";

const batchLines = 64;
/** Longest stretch of measuring before the page gets a turn. */
const sliceMs = 40;

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The offsets (after the first) at which visual lines of the row's text start. */
function visualStarts(node: Text, halfLine: number): number[] {
  const text = node.data;
  const range = document.createRange();
  range.selectNodeContents(node);
  const tops: number[] = [];
  for (const rect of range.getClientRects()) {
    if (rect.width === 0 && rect.height === 0) continue;
    if (!tops.some((top) => Math.abs(top - rect.top) < halfLine)) tops.push(rect.top);
  }
  if (tops.length < 2) return [];
  tops.sort((a, b) => a - b);
  const cells: number[] = [];
  for (let i = 0; i < text.length; i = nextCell(text, i)) cells.push(i);
  const topOf = (k: number): number => {
    range.setStart(node, cells[k]!);
    range.setEnd(node, cells[k + 1] ?? text.length);
    const rects = range.getClientRects();
    return (rects.length > 0 ? rects[rects.length - 1]! : range.getBoundingClientRect()).top;
  };
  const starts: number[] = [];
  let low = 1;
  for (const top of tops.slice(1)) {
    // The first cell on this visual line or below it.
    let lo = low;
    let hi = cells.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (topOf(mid) >= top - halfLine) hi = mid;
      else lo = mid + 1;
    }
    if (lo >= cells.length) break;
    if (starts.length === 0 || cells[lo]! > starts[starts.length - 1]!) starts.push(cells[lo]!);
    low = lo + 1;
  }
  return starts;
}

/**
 * The document positions at which the view's wrapped lines start a new
 * visual line, for the given line numbers (lines shorter than two
 * characters are skipped). Gives the page a turn between batches.
 */
export async function softWrapStarts(view: EditorView, lineNumbers: readonly number[]): Promise<number[]> {
  const copy = new ContentCopy(view);
  const doc = view.state.doc;
  const lines = lineNumbers.map((n) => doc.line(n)).filter((line) => codePointLength(line.text) >= 2);
  const halfLine = view.defaultLineHeight / 2;
  const found: number[] = [];
  let turn = performance.now();
  try {
    for (let at = 0; at < lines.length; at += batchLines) {
      const batch = lines.slice(at, at + batchLines);
      const box = copy.prepare();
      const rows = batch.map((line) => copy.row(line.text));
      box.replaceChildren(...rows);
      batch.forEach((line, i) => {
        const node = rows[i]!.firstChild;
        if (node instanceof Text) for (const offset of visualStarts(node, halfLine)) found.push(line.from + offset);
      });
      if (performance.now() - turn > sliceMs) {
        await nextTurn();
        turn = performance.now();
      }
    }
  } finally {
    copy.remove();
  }
  return found;
}
