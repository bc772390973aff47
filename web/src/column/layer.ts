// Drawing the rectangle: one cell box per row and one caret per row, for the
// rows in the viewport only. Partial cells inside a tab are drawn in
// proportion; cells beyond a line end in character widths.

import type { Extension, Line } from "@codemirror/state";
import { type EditorView, layer, RectangleMarker, type LayerMarker, type ViewUpdate } from "@codemirror/view";
import { placeOfColumn } from "./columns";
import { boundsOf, rectangleOf } from "./rectangle";

/** The x position (client coordinates) where display column `column` starts on a rendered line. */
export function columnX(view: EditorView, line: Line, column: number): number | null {
  const tab = view.state.tabSize;
  const place = placeOfColumn(line.text, column, tab);
  if (place.offset >= line.length) {
    const end = view.coordsAtPos(line.to, -1) ?? view.coordsAtPos(line.to, 1);
    return end ? end.left + (column - place.start) * view.defaultCharacterWidth : null;
  }
  const start = view.coordsAtPos(line.from + place.offset, 1);
  if (!start) return null;
  if (place.start === column) return start.left;
  // Inside a tab: its drawn width shared among its cells.
  const stop = view.coordsAtPos(line.from + place.offset + 1, -1);
  const cells = tab - (place.start % tab);
  return stop ? start.left + ((stop.left - start.left) * (column - place.start)) / cells : start.left;
}

function origin(view: EditorView): { left: number; top: number } {
  const rect = view.scrollDOM.getBoundingClientRect();
  return { left: rect.left - view.scrollDOM.scrollLeft * view.scaleX, top: rect.top - view.scrollDOM.scrollTop * view.scaleY };
}

/** Calls `each` for the rectangle's rows that lie in the viewport. */
function visibleRows(view: EditorView, each: (line: Line, top: number, height: number) => void): void {
  const rect = rectangleOf(view.state);
  if (!rect) return;
  const { top, bottom } = boundsOf(rect);
  const doc = view.state.doc;
  const base = origin(view);
  for (const { from, to } of view.visibleRanges) {
    const first = Math.max(top, doc.lineAt(from).number);
    const last = Math.min(bottom, doc.lineAt(to).number);
    for (let n = first; n <= last; n++) {
      const line = doc.line(n);
      const block = view.lineBlockAt(line.from);
      each(line, block.top + view.documentTop - base.top, block.height);
    }
  }
}

/** Without a rectangle before or after, nothing was drawn and nothing is to be. */
function redraw(update: ViewUpdate): boolean {
  const after = rectangleOf(update.state);
  if (rectangleOf(update.startState) !== after) return true;
  return after !== undefined && (update.docChanged || update.selectionSet || update.viewportChanged || update.geometryChanged);
}

const cells = layer({
  above: false,
  class: "brightquill-column-layer",
  update: redraw,
  markers(view) {
    const markers: LayerMarker[] = [];
    const rect = rectangleOf(view.state);
    if (!rect) return markers;
    const { left, right } = boundsOf(rect);
    if (left === right) return markers;
    const base = origin(view).left;
    visibleRows(view, (line, top, height) => {
      const from = columnX(view, line, left);
      const to = columnX(view, line, right);
      if (from === null || to === null) return;
      markers.push(new RectangleMarker("brightquill-column-cell", from - base, top, Math.max(1, to - from), height));
    });
    return markers;
  },
});

const carets = layer({
  above: true,
  class: "brightquill-column-carets",
  update: redraw,
  markers(view) {
    const markers: LayerMarker[] = [];
    const rect = rectangleOf(view.state);
    if (!rect) return markers;
    const base = origin(view).left;
    visibleRows(view, (line, top, height) => {
      const x = columnX(view, line, rect.column);
      if (x !== null) markers.push(new RectangleMarker("brightquill-column-caret", x - base, top, 2, height));
    });
    return markers;
  },
});

export const rectangleLayers: Extension = [cells, carets];
