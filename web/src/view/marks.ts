// Editor marks and behaviours that no mode switches: the active column,
// line-ending marks, and the editor behaviour options.

import { cursorLineStart, selectLineStart } from "@codemirror/commands";
import { EditorSelection, Prec, RangeSetBuilder, type Extension, type Line, type Range } from "@codemirror/state";
import { Decoration, EditorView, keymap, layer, RectangleMarker, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import type { LineBreak } from "../text/lineBreaks";

/** A one-character band at the main caret's horizontal position over the whole text height. */
export const activeColumn: Extension = layer({
  above: false,
  class: "cm-activeColumnLayer",
  update: (update) => update.selectionSet || update.geometryChanged || update.viewportChanged,
  markers(view) {
    const coords = view.coordsAtPos(view.state.selection.main.head);
    if (!coords) return [];
    const rect = view.scrollDOM.getBoundingClientRect();
    const left = coords.left - (rect.left - view.scrollDOM.scrollLeft * view.scaleX);
    const top = view.documentTop - (rect.top - view.scrollDOM.scrollTop * view.scaleY);
    return [new RectangleMarker("cm-activeColumn", left, top, view.defaultCharacterWidth, view.contentHeight)];
  },
});

class EndMark extends WidgetType {
  constructor(readonly text: string) {
    super();
  }
  override eq(other: EndMark): boolean {
    return other.text === this.text;
  }
  toDOM(): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-lineEndMark";
    span.textContent = this.text;
    span.setAttribute("aria-hidden", "true");
    return span;
  }
}

/** The mark after every line that ends with a break: "↵" for a mixed text, else by the tab's break. */
export function lineEndMark(eol: LineBreak, mixed: boolean): string {
  if (mixed) return "↵";
  return eol === "\r\n" ? "¶" : eol === "\r" ? "±" : "¬";
}

/** A decoration on every visible line that ends with a break, placed by `mark`. */
export function brokenLineMarks(mark: (line: Line) => Range<Decoration>): Extension {
  const build = (view: EditorView): DecorationSet => {
    const builder = new RangeSetBuilder<Decoration>();
    const doc = view.state.doc;
    for (const { from, to } of view.visibleRanges) {
      for (let pos = from; pos <= to; ) {
        const line = doc.lineAt(pos);
        if (line.number < doc.lines) {
          const range = mark(line);
          builder.add(range.from, range.to, range.value);
        }
        pos = line.to + 1;
      }
    }
    return builder.finish();
  };
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = build(view);
      }
      update(update: ViewUpdate) {
        if (update.docChanged || update.viewportChanged) this.decorations = build(update.view);
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}

export function lineEndings(mark: string): Extension {
  const widget = Decoration.widget({ widget: new EndMark(mark), side: 1 });
  return brokenLineMarks((line) => widget.range(line.to));
}

export const homeToColumnOne: Extension = Prec.high(keymap.of([{ key: "Home", run: cursorLineStart, shift: selectLineStart }]));

/** Left never leaves the line; without Shift a selection collapses to its start. */
export const leftStaysOnLine: Extension = Prec.high(
  keymap.of([
    {
      key: "ArrowLeft",
      run: (view) => {
        const main = view.state.selection.main;
        if (!main.empty) {
          view.dispatch({ selection: EditorSelection.cursor(main.from), userEvent: "select", scrollIntoView: true });
          return true;
        }
        return view.state.doc.lineAt(main.head).from === main.head;
      },
      shift: (view) => {
        const main = view.state.selection.main;
        return view.state.doc.lineAt(main.head).from === main.head;
      },
    },
  ]),
);

export const disableTextDrag: Extension = EditorView.domEventHandlers({
  dragstart: (event) => {
    event.preventDefault();
    return true;
  },
  drop: (event) => {
    if (event.dataTransfer?.types.includes("Files")) return false;
    event.preventDefault();
    return true;
  },
});

/** A double click selects the run of non-white-space characters around it. */
export const selectTokenOnDoubleClick: Extension = EditorView.domEventHandlers({
  mousedown: (event, view) => {
    if (event.detail !== 2 || event.button !== 0) return false;
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    if (pos === null) return false;
    const line = view.state.doc.lineAt(pos);
    const text = line.text;
    let from = pos - line.from;
    let to = from;
    while (from > 0 && !/\s/.test(text[from - 1]!)) from--;
    while (to < text.length && !/\s/.test(text[to]!)) to++;
    if (from === to) return false;
    event.preventDefault();
    view.dispatch({ selection: EditorSelection.single(line.from + from, line.from + to), userEvent: "select.pointer" });
    return true;
  },
});

/** Pressing a line number selects the line; Shift extends from the anchor's line. */
export const selectFromLineNumbers: Extension = EditorView.domEventHandlers({
  mousedown: (event, view) => {
    if (event.button !== 0 || !(event.target instanceof Element) || !event.target.closest(".cm-lineNumbers")) return false;
    const block = view.lineBlockAtHeight(event.clientY - view.documentTop);
    const doc = view.state.doc;
    const line = doc.lineAt(block.from);
    const end = line.number < doc.lines ? line.to + 1 : line.to;
    event.preventDefault();
    if (event.shiftKey) {
      const anchorLine = doc.lineAt(view.state.selection.main.anchor);
      const selection =
        line.number >= anchorLine.number ? EditorSelection.single(anchorLine.from, end) : EditorSelection.single(anchorLine.number < doc.lines ? anchorLine.to + 1 : anchorLine.to, line.from);
      view.dispatch({ selection, userEvent: "select.pointer" });
    } else {
      view.dispatch({ selection: EditorSelection.single(line.from, end), userEvent: "select.pointer" });
    }
    return true;
  },
});
