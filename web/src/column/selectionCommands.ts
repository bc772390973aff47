// Edit › Selection on the focused editor: word, lines, next occurrence,
// matching bracket, the expansion stack and "Select text range…".

import { selectMatchingBracket } from "@codemirror/commands";
import { selectNextOccurrence } from "@codemirror/search";
import { EditorSelection, type Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { el, showMessage } from "../frame/api";
import { searching } from "../search/points";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { applyTabFeatures } from "../view/features";
import { tabWraps } from "../view/options";
import { setWrapOverride } from "../view/wrap";
import { columnAt } from "./columns";
import { openForm, numberInput, selectInput } from "./dialog";
import { columnModeOn, rectangleOf, selectRectangle, setColumnMode } from "./rectangle";
import { expandedSelection, linesSelection, textRangeSelection, wordSelection, type RangeShape } from "./selection";

function withEditor(run: (view: EditorView) => void): () => void {
  return () => {
    const view = focusedView();
    if (view) run(view);
  };
}

const select = (view: EditorView, selection: EditorSelection) =>
  view.dispatch({ selection, userEvent: "select", scrollIntoView: true });

export const selectWord = withEditor((view) => select(view, wordSelection(view.state)));
export const selectLines = withEditor((view) => select(view, linesSelection(view.state)));

export const addNextOccurrence = withEditor((view) => {
  if (view.state.selection.ranges.every((r) => r.empty)) select(view, wordSelection(view.state));
  else searching("scoped", () => selectNextOccurrence(view));
});

export const selectToMatchingBracket = withEditor((view) => void selectMatchingBracket(view));

interface Expansion {
  stack: EditorSelection[];
  doc: Text;
  selection: EditorSelection;
}

const expansions = new WeakMap<EditorView, Expansion>();

export const expandSelection = withEditor((view) => {
  const state = view.state;
  const next = expandedSelection(state);
  if (!next) {
    showMessage("The selection already covers everything.");
    return;
  }
  const last = expansions.get(view);
  const stack = last && last.doc === state.doc && last.selection.eq(state.selection) ? last.stack : [];
  stack.push(state.selection);
  select(view, next);
  expansions.set(view, { stack, doc: view.state.doc, selection: view.state.selection });
});

export const shrinkSelection = withEditor((view) => {
  const last = expansions.get(view);
  const previous = last && last.doc === view.state.doc && last.selection.eq(view.state.selection) ? last.stack.pop() : undefined;
  if (!last || !previous) {
    showMessage("Shrink selection goes back after Expand selection.");
    return;
  }
  select(view, previous);
  last.selection = view.state.selection;
});

/** Column mode on with word wrap off, for a rectangle made by a command. */
export function enterColumnMode(view: EditorView): void {
  const tab = win.active;
  if (tab && tabWraps(tab)) {
    setWrapOverride(tab, false);
    applyTabFeatures(tab);
  }
  if (!columnModeOn(view.state)) view.dispatch({ effects: setColumnMode.of(true) });
}

export function openSelectTextRange(): Promise<void> {
  const view = focusedView();
  if (!view) return Promise.resolve();
  const state = view.state;
  const rect = rectangleOf(state);
  const { anchor, head } = state.selection.main;
  const start = rect ? { line: rect.anchorLine, column: rect.anchorColumn } : { line: state.doc.lineAt(anchor).number, column: columnAt(state, anchor) };
  const end = rect ? { line: rect.line, column: rect.column } : { line: state.doc.lineAt(head).number, column: columnAt(state, head) };
  const { doc, tabSize } = state;
  return openForm("Select text range", "select-range-dialog", (parts) => {
    const lineCount = String(doc.lines);
    const startLine = parts.field("Start: Line", numberInput(1, doc.lines));
    const startColumn = parts.field("Start: Column", numberInput(1));
    const endLine = parts.field("End: Line", numberInput(1, doc.lines));
    const endColumn = parts.field("End: Column", numberInput(1));
    startLine.name = "startLine";
    startColumn.name = "startColumn";
    endLine.name = "endLine";
    endColumn.name = "endColumn";
    startLine.value = String(start.line);
    startColumn.value = String(start.column + 1);
    endLine.value = String(end.line);
    endColumn.value = String(end.column + 1);
    startLine.max = endLine.max = lineCount;
    const shape = parts.field("Selection shape", selectInput([["auto", "Automatic"], ["linear", "Continuous text"], ["rectangle", "Rectangle"]]));
    shape.name = "shape";
    parts.form.append(
      el("p", { className: "dialog-hint", text: "Columns count displayed cells, including tabs. Automatic uses a rectangle when column mode is on or the column numbers differ." }),
    );
    parts.button("Cancel", () => parts.finish());
    parts.button(
      "Select",
      () => {
        const now = view.state;
        if (focusedView() !== view || now.doc !== doc || now.tabSize !== tabSize) {
          parts.finish();
          showMessage("The document changed. Open Select text range again.");
          return;
        }
        const result = textRangeSelection(
          now,
          { startLine: startLine.value, startColumn: startColumn.value, endLine: endLine.value, endColumn: endColumn.value, shape: shape.value as RangeShape },
          columnModeOn(now),
        );
        if ("error" in result) {
          parts.status.textContent = result.error;
          return;
        }
        parts.finish();
        if ("rectangle" in result) {
          enterColumnMode(view);
          view.dispatch({ ...selectRectangle(view.state, result.rectangle), userEvent: "select", scrollIntoView: true });
        } else {
          select(view, EditorSelection.create([result.range]));
        }
        view.focus();
      },
      true,
    );
    return startLine;
  });
}
