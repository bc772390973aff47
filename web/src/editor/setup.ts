// The editing surface: the CodeMirror extensions every text tab's state
// carries, the transaction marks the document features use, and each line's
// own line break for texts that mix them.

import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import {
  Annotation,
  Compartment,
  EditorSelection,
  EditorState,
  Facet,
  RangeSet,
  RangeSetBuilder,
  RangeValue,
  StateEffect,
  StateField,
  type Extension,
  type Transaction,
} from "@codemirror/state";
import {
  dropCursor,
  EditorView,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
} from "@codemirror/view";
import { contributions, point } from "../contributions";
import type { LineBreak } from "../text/lineBreaks";
import { keepSelectionAfterFocus } from "./focusSelection";
import { activeLines, drawnSelection } from "./selectionDrawing";

/** Features' extensions, carried by every text state made after they are installed. */
export const editorExtensions = point<Extension>("editor extensions");

/** Where typing, pasting, cutting or dropping into a read-only pane is reported. */
export const readOnlyInputReports = point<(text: string) => void>("read-only input reports");

/** A document change copied from the other pane; it is not reflected further. */
export const paneSync = Annotation.define<boolean>();
/** The append of file following: passes a read-only document. */
export const followAppend = Annotation.define<boolean>();
/** The changes of a file macro applied to the document. */
export const fileMacroInput = Annotation.define<boolean>();

export const trimOnSaveEvent = "delete.trim-on-save";
export const navigationEvent = "select.navigation";

/** A line's own break, on the "\n" that ends the line; it goes when that "\n" is deleted. */
class BreakMark extends RangeValue {
  constructor(readonly lineBreak: LineBreak) {
    super();
  }
  override eq(other: RangeValue): boolean {
    return other instanceof BreakMark && other.lineBreak === this.lineBreak;
  }
}
BreakMark.prototype.startSide = 1;
BreakMark.prototype.endSide = -1;

const marks: Record<LineBreak, BreakMark> = {
  "\r\n": new BreakMark("\r\n"),
  "\n": new BreakMark("\n"),
  "\r": new BreakMark("\r"),
};

export const setLineBreakMarks = StateEffect.define<RangeSet<BreakMark>>();

export const lineBreakMarks = StateField.define<RangeSet<BreakMark>>({
  create: () => RangeSet.empty,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setLineBreakMarks)) return effect.value;
    return tr.docChanged ? value.map(tr.changes) : value;
  },
});

/** Marks for the lines whose break differs from the tab's (positions in the "\n" text, ascending). */
export function buildLineBreakMarks(breaks: ReadonlyArray<{ at: number; lineBreak: LineBreak }>): RangeSet<BreakMark> {
  const builder = new RangeSetBuilder<BreakMark>();
  for (const { at, lineBreak } of breaks) builder.add(at, at + 1, marks[lineBreak]);
  return builder.finish();
}

/** The document with each line's own break, or `eol` for lines without one. */
export function textWithOwnBreaks(state: EditorState, eol: LineBreak): string {
  const doc = state.doc;
  const own = state.field(lineBreakMarks, false);
  if (!own || own.size === 0) return doc.sliceString(0, doc.length, eol);
  const parts: string[] = [];
  let from = 0;
  const cursor = own.iter();
  for (; cursor.value; cursor.next()) {
    const at = cursor.from;
    if (at < from || doc.sliceString(at, at + 1) !== "\n") continue;
    parts.push(doc.sliceString(from, at, eol), cursor.value.lineBreak);
    from = at + 1;
  }
  parts.push(doc.sliceString(from, doc.length, eol));
  return parts.join("");
}

const readOnlyDocument = Facet.define<boolean, boolean>({ combine: (values) => values.some((v) => v) });
const readOnlyCompartment = new Compartment();

function readOnlyExtension(on: boolean): Extension {
  return [EditorState.readOnly.of(on), readOnlyDocument.of(on)];
}

export function isReadOnlyState(state: EditorState): boolean {
  return state.facet(readOnlyDocument);
}

/** The effect that switches a state's read-only mode. */
export function readOnlyEffect(on: boolean): StateEffect<unknown> {
  return readOnlyCompartment.reconfigure(readOnlyExtension(on));
}

const refuseReadOnlyChanges = EditorState.changeFilter.of(
  (tr: Transaction) => !isReadOnlyState(tr.startState) || tr.annotation(paneSync) === true || tr.annotation(followAppend) === true,
);

export const readOnlyInputText = "This file is read-only. To change it, use Edit › Make document editable.";

function refusedInput(view: EditorView): boolean {
  if (!isReadOnlyState(view.state)) return false;
  contributions.notify(readOnlyInputReports, readOnlyInputText);
  return true;
}

const readOnlyInputReport = EditorView.domEventHandlers({
  beforeinput: (event, view) => {
    if (!refusedInput(view)) return false;
    event.preventDefault();
    return true;
  },
  paste: (event, view) => {
    if (!refusedInput(view)) return false;
    event.preventDefault();
    return true;
  },
  cut: (event, view) => {
    if (!refusedInput(view)) return false;
    event.preventDefault();
    return true;
  },
  drop: (event, view) => {
    // File drops pass on to the page's drop handling.
    if (event.dataTransfer?.types.includes("Files")) return false;
    if (!refusedInput(view)) return false;
    event.preventDefault();
    return true;
  },
});

export const baseExtensions: Extension = [
  lineNumbers(),
  highlightActiveLineGutter(),
  highlightSpecialChars(),
  history(),
  drawnSelection(),
  dropCursor(),
  EditorState.allowMultipleSelections.of(true),
  activeLines,
  keymap.of([...defaultKeymap, ...historyKeymap]),
  // Kept as an attribute of the view, so a reconfiguration does not drop it.
  EditorView.editorAttributes.of({ class: "editor-pane" }),
  lineBreakMarks,
  refuseReadOnlyChanges,
  readOnlyInputReport,
  keepSelectionAfterFocus,
];

export interface NewStateOptions {
  caret?: number;
  readOnly?: boolean;
  ownBreaks?: ReadonlyArray<{ at: number; lineBreak: LineBreak }>;
}

/** A text tab's editor state; the text may use any line breaks, the document holds "\n". */
export function createTextState(text: string, options: NewStateOptions = {}): EditorState {
  const extensions = [
    baseExtensions,
    readOnlyCompartment.of(readOnlyExtension(options.readOnly === true)),
    [...contributions.all(editorExtensions)],
  ];
  let state = EditorState.create({ doc: text, extensions });
  const caret = Math.max(0, Math.min(options.caret ?? 0, state.doc.length));
  if (caret > 0) state = EditorState.create({ doc: state.doc, selection: EditorSelection.cursor(caret), extensions });
  if (options.ownBreaks && options.ownBreaks.length > 0) {
    state = state.update({ effects: setLineBreakMarks.of(buildLineBreakMarks(options.ownBreaks)) }).state;
  }
  return state;
}

/** Drops every line's own break (the text stops being mixed). */
export function clearLineBreakMarks(): StateEffect<unknown> {
  return setLineBreakMarks.of(RangeSet.empty as RangeSet<BreakMark>);
}
