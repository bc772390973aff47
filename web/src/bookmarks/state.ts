// The bookmark set as editor state: the field, its effect, the gutter and
// line marks built from it, and the settings that shape them.

import { type RangeSet, RangeSetBuilder, StateEffect, StateField, type EditorState, type Extension } from "@codemirror/state";
import { Decoration, EditorView, gutter, gutterLineClass, GutterMarker, type DecorationSet } from "@codemirror/view";
import { settings } from "../settings/store";
import { applyChange, bookmarkedStarts, emptySet, mapSet, type BookmarkChange, type BookmarkSet } from "./model";

export const bookmarkSettings = {
  promptName: ["prompt-bookmark-name", false],
  column: ["bookmark-column", true],
  highlightLine: ["bookmark-highlight-line", true],
  tooltip: ["bookmark-tooltip", false],
  save: ["save-bookmarks", false],
  independentSplit: ["independent-split-bookmarks", false],
  gutter: ["bookmark-gutter", false],
} as const satisfies Record<string, readonly [string, boolean]>;

export type BookmarkSetting = keyof typeof bookmarkSettings;

export const bookmarkFlag = (name: BookmarkSetting) => settings().flag(bookmarkSettings[name][0], bookmarkSettings[name][1]);

export const changeBookmarks = StateEffect.define<BookmarkChange>();
/** Repaints the marks after a settings change. */
export const repaintBookmarks = StateEffect.define<null>();

class Glyph extends GutterMarker {
  constructor(readonly title: string) {
    super();
  }
  override eq(other: GutterMarker): boolean {
    return other instanceof Glyph && other.title === this.title;
  }
  override toDOM(): Node {
    const span = document.createElement("span");
    span.className = "bookmark-glyph";
    span.textContent = "◆";
    if (this.title) span.title = this.title;
    return span;
  }
}

class NumberMark extends GutterMarker {
  override elementClass = "bookmarked-line-number";
}
const numberMark = new NumberMark();

interface Marks {
  glyphs: RangeSet<GutterMarker>;
  numbers: RangeSet<GutterMarker>;
  lines: DecorationSet;
}

interface BookmarkState {
  set: BookmarkSet;
  marks: Marks;
}

export const markTitle = (name: string | undefined, line: number) => (name ? `${name} · Line ${line}` : `Line ${line}`);

function buildMarks(set: BookmarkSet, state: EditorState): Marks {
  const glyphs = new RangeSetBuilder<GutterMarker>();
  const numbers = new RangeSetBuilder<GutterMarker>();
  const lines = new RangeSetBuilder<Decoration>();
  const tooltip = bookmarkFlag("tooltip");
  const whole = bookmarkFlag("highlightLine");
  for (const start of bookmarkedStarts(set)) {
    if (start > state.doc.length) continue;
    const title = tooltip ? markTitle(set.names.get(start), state.doc.lineAt(start).number) : "";
    glyphs.add(start, start, new Glyph(title));
    if (!whole) numbers.add(start, start, numberMark);
    if (whole || tooltip) {
      lines.add(start, start, Decoration.line({ class: whole ? "bookmarked-line" : "", attributes: tooltip ? { title } : {} }));
    }
  }
  return { glyphs: glyphs.finish(), numbers: numbers.finish(), lines: lines.finish() };
}

export const bookmarkField = StateField.define<BookmarkState>({
  create: (state) => ({ set: emptySet, marks: buildMarks(emptySet, state) }),
  update(value, tr) {
    let set = tr.docChanged ? mapSet(value.set, tr.changes, tr.state.doc) : value.set;
    let repaint = false;
    for (const e of tr.effects) {
      if (e.is(changeBookmarks)) set = applyChange(set, e.value, tr.state.doc);
      else if (e.is(repaintBookmarks)) repaint = true;
    }
    if (set === value.set && !repaint) return value;
    return { set, marks: buildMarks(set, tr.state) };
  },
  provide: (f) => EditorView.decorations.from(f, (v) => v.marks.lines),
});

/** The state's bookmark set (empty for a state without the field). */
export const bookmarksOf = (state: EditorState): BookmarkSet => state.field(bookmarkField, false)?.set ?? emptySet;

/** The bookmarked lines' starts, ascending (Go to's Bookmark mode and the document map read them). */
export const bookmarkedLines = (state: EditorState): number[] => bookmarkedStarts(bookmarksOf(state));

export interface GutterHandlers {
  click(view: EditorView, lineStart: number): void;
  menu(view: EditorView, lineStart: number, event: MouseEvent): void;
}

export function bookmarkExtensions(handlers: GutterHandlers): Extension {
  return [
    bookmarkField,
    gutter({
      class: "cm-bookmark-gutter",
      markers: (view) => view.state.field(bookmarkField).marks.glyphs,
      initialSpacer: () => new Glyph(""),
      domEventHandlers: {
        mousedown(view, line, event) {
          if ((event as MouseEvent).button !== 0) return false;
          event.preventDefault();
          handlers.click(view, line.from);
          return true;
        },
        contextmenu(view, line, event) {
          event.preventDefault();
          handlers.menu(view, line.from, event as MouseEvent);
          return true;
        },
      },
    }),
    gutterLineClass.compute([bookmarkField], (state) => state.field(bookmarkField).marks.numbers),
  ];
}
