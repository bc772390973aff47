// The drawn selection, cursors and active lines, as the editing library draws
// them, but looking only at the ranges that can be drawn: those in the
// rendered part of the document. The library's own versions measure every
// range on every selection change, which at thousands of ranges (a
// rectangle's rows) takes far longer than the edit itself.

import { EditorSelection, type Extension, type SelectionRange } from "@codemirror/state";
import { Decoration, drawSelection, getDrawSelectionConfig, layer, RectangleMarker, ViewPlugin, type DecorationSet, type EditorView, type LayerMarker, type ViewUpdate } from "@codemirror/view";

/** The index of the first range whose end is at or after `pos` (ranges are sorted and disjoint). */
function firstEndingAfter(ranges: readonly SelectionRange[], pos: number): number {
  let lo = 0;
  let hi = ranges.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (ranges[mid]!.to < pos) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Indices of the ranges touching any of the stretches, in order, each once. */
function rangesIn(ranges: readonly SelectionRange[], stretches: Array<{ from: number; to: number }>): number[] {
  const out: number[] = [];
  let next = 0;
  for (const { from, to } of stretches.sort((a, b) => a.from - b.from)) {
    for (let i = Math.max(next, firstEndingAfter(ranges, from)); i < ranges.length && ranges[i]!.from <= to; i++) out.push(i);
    if (out.length > 0) next = out[out.length - 1]! + 1;
  }
  return out;
}

/** The stretches of the document that have rendered lines: the viewport and the main range's end lines. */
function rendered(view: EditorView): Array<{ from: number; to: number }> {
  const { main } = view.state.selection;
  const out = [{ from: view.viewport.from, to: view.viewport.to }];
  for (const pos of [main.anchor, main.head]) {
    if (pos >= view.viewport.from && pos <= view.viewport.to) continue;
    const block = view.lineBlockAt(pos);
    out.push({ from: block.from, to: block.to });
  }
  return out;
}

const configChanged = (update: ViewUpdate) => getDrawSelectionConfig(update.startState) !== getDrawSelectionConfig(update.state);

const cursorLayer = layer({
  above: true,
  markers(view) {
    const { state } = view;
    const conf = getDrawSelectionConfig(state);
    const { ranges, main } = state.selection;
    const cursors: LayerMarker[] = [];
    for (const i of rangesIn(ranges, rendered(view))) {
      const r = ranges[i]!;
      // (The library's exception for iOS selection handles does not apply to a desktop page.)
      if (!r.empty && !conf.drawRangeCursor) continue;
      const className = r === main ? "cm-cursor cm-cursor-primary" : "cm-cursor cm-cursor-secondary";
      const cursor = r.empty ? r : EditorSelection.cursor(r.head, r.assoc);
      for (const piece of RectangleMarker.forRange(view, className, cursor)) cursors.push(piece);
    }
    return cursors;
  },
  update(update, dom) {
    if (update.transactions.some((tr) => tr.selection)) dom.style.animationName = dom.style.animationName === "cm-blink" ? "cm-blink2" : "cm-blink";
    const confChange = configChanged(update);
    if (confChange) dom.style.animationDuration = `${getDrawSelectionConfig(update.state).cursorBlinkRate}ms`;
    return update.docChanged || update.selectionSet || confChange;
  },
  mount(dom, view) {
    dom.style.animationDuration = `${getDrawSelectionConfig(view.state).cursorBlinkRate}ms`;
  },
  class: "cm-cursorLayer",
});

const selectionLayer = layer({
  above: false,
  markers(view) {
    const markers: LayerMarker[] = [];
    const { ranges } = view.state.selection;
    // A range draws only where it meets the viewport.
    for (const i of rangesIn(ranges, [{ from: view.viewport.from, to: view.viewport.to }])) {
      const r = ranges[i]!;
      if (r.empty) continue;
      for (const marker of RectangleMarker.forRange(view, "cm-selectionBackground", r)) markers.push(marker);
    }
    return markers;
  },
  update(update) {
    return update.docChanged || update.selectionSet || update.viewportChanged || configChanged(update);
  },
  class: "cm-selectionLayer",
});

/**
 * The library's selection drawing (its configuration, the hidden native
 * selection) with these two layers in place of its own; its layers are the
 * array entries of what `drawSelection` answers.
 */
export function drawnSelection(): Extension {
  const parts = drawSelection() as Extension[];
  return [...parts.filter((part) => !Array.isArray(part)), cursorLayer, selectionLayer];
}

const activeLine = Decoration.line({ class: "cm-activeLine" });

function activeLineDecorations(view: EditorView): DecorationSet {
  const { ranges } = view.state.selection;
  const marks = [];
  let last = -1;
  for (const i of rangesIn(ranges, rendered(view))) {
    const line = view.lineBlockAt(ranges[i]!.head);
    if (line.from > last) {
      marks.push(activeLine.range(line.from));
      last = line.from;
    }
  }
  return Decoration.set(marks);
}

/** The class "cm-activeLine" on the rendered lines that hold a range's head; redone when the viewport moves too. */
export const activeLines = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = activeLineDecorations(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.selectionSet || update.viewportChanged) this.decorations = activeLineDecorations(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);
