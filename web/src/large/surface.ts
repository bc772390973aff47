// The surface that shows a large-text page: a CodeMirror view over the page
// text, which lays out only the rows in sight, so a 64 KiB page draws in one
// frame. It behaves as the plain text area did: LF line breaks, no wrapping,
// native selection, Enter without indentation, undo within the page, and a
// line-number column that stays empty until the page's first line number is
// known.

import { history, historyKeymap, insertNewline, standardKeymap } from "@codemirror/commands";
import { Compartment, EditorSelection, EditorState, StateEffect, StateField, type Extension } from "@codemirror/state";
import { EditorView, GutterMarker, gutter, keymap } from "@codemirror/view";

const setFirstLine = StateEffect.define<number | null>();

/** The number of the page's first line, null while it is not known. */
const firstLine = StateField.define<number | null>({
  create: () => null,
  update(value, transaction) {
    for (const effect of transaction.effects) if (effect.is(setFirstLine)) value = effect.value;
    return value;
  },
});

class LineNumber extends GutterMarker {
  constructor(readonly text: string) {
    super();
  }
  override eq(other: GutterMarker): boolean {
    return other instanceof LineNumber && other.text === this.text;
  }
  override toDOM(): Node {
    return document.createTextNode(this.text);
  }
}

/** The widest number the column shows, so it keeps one width while the page is edited. */
function spacer(state: EditorState): LineNumber {
  const first = state.field(firstLine);
  return new LineNumber(first === null ? "" : String(first + state.doc.lines - 1));
}

const numbers = gutter({
  class: "large-text-gutter",
  lineMarker(view, line) {
    const first = view.state.field(firstLine);
    return first === null ? null : new LineNumber(String(first + view.state.doc.lineAt(line.from).number - 1));
  },
  lineMarkerChange: (update) => update.startState.field(firstLine) !== update.state.field(firstLine),
  initialSpacer: (view) => spacer(view.state),
  updateSpacer: (current, update) => {
    const next = spacer(update.state);
    return next.eq(current) ? current : next;
  },
});

// Enter breaks the line as a text area does; the rest are the plain editing keys.
const keys = [{ key: "Enter", run: insertNewline }, ...standardKeymap.filter((binding) => binding.key !== "Enter"), ...historyKeymap];

export interface PageSurface {
  /** The surface's element (class "large-text-area"). */
  readonly dom: HTMLElement;
  /** Shows a new page text (LF breaks), scrolled to the top left, with an optional selection, no undo history and no line numbers. */
  show(text: string, selection?: { from: number; to: number }): void;
  /** The text shown, with LF line breaks. */
  text(): string;
  /** Lines of the text shown. */
  lineCount(): number;
  /** The number of the first line, or null to leave the column empty. */
  setFirstLine(first: number | null): void;
  setReadOnly(readOnly: boolean): void;
  setBusy(busy: boolean): void;
  selectedText(): string;
  focus(options?: FocusOptions): void;
  destroy(): void;
}

export function createPageSurface(edited: () => void): PageSurface {
  const readOnly = new Compartment();
  const dom = document.createElement("div");
  dom.className = "large-text-area";
  // Keys reach the page as they reach a text field: the editor's own commands leave it alone.
  dom.dataset.keyOrigin = "field";
  let readOnlyNow = true;
  const extensions = (): Extension[] => [
    firstLine,
    numbers,
    history(),
    keymap.of(keys),
    readOnly.of(EditorState.readOnly.of(readOnlyNow)),
    EditorView.contentAttributes.of({
      "aria-label": "Large file text page",
      spellcheck: "false",
      autocorrect: "off",
      autocapitalize: "off",
    }),
    // A text area copies or cuts nothing without a selection.
    EditorView.domEventHandlers({
      copy: (event, view) => blockEmpty(event, view),
      cut: (event, view) => blockEmpty(event, view),
    }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) edited();
    }),
  ];
  const view = new EditorView({ state: EditorState.create({ extensions: extensions() }), parent: dom });

  return {
    dom,
    show(text, selection) {
      view.setState(
        EditorState.create({
          doc: text,
          selection: EditorSelection.single(selection?.from ?? 0, selection?.to ?? 0),
          extensions: extensions(),
        }),
      );
      view.scrollDOM.scrollTop = 0;
      view.scrollDOM.scrollLeft = 0;
    },
    text: () => view.state.doc.toString(),
    lineCount: () => view.state.doc.lines,
    setFirstLine(first) {
      if (view.state.field(firstLine) !== first) view.dispatch({ effects: setFirstLine.of(first) });
    },
    setReadOnly(on) {
      if (on === readOnlyNow) return;
      readOnlyNow = on;
      view.dispatch({ effects: readOnly.reconfigure(EditorState.readOnly.of(on)) });
    },
    setBusy(on) {
      if (on) dom.setAttribute("aria-busy", "true");
      else dom.removeAttribute("aria-busy");
    },
    selectedText() {
      const { from, to } = view.state.selection.main;
      return view.state.sliceDoc(from, to);
    },
    focus: (options) => view.contentDOM.focus(options),
    destroy: () => view.destroy(),
  };
}

function blockEmpty(event: ClipboardEvent, view: EditorView): boolean {
  if (!view.state.selection.main.empty) return false;
  event.preventDefault();
  return true;
}
