// The live JSON check of JSON tabs: 400 ms after the last change (at once
// when the editor opens) the document is read, and its first error is marked
// in the text and shown in the status bar until the next check.

import { StateEffect, StateField, type EditorState, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { contributions } from "../contributions";
import { setJsonError } from "../frame/api";
import { chosenLanguage, languageGuess } from "../tabs/points";
import { focusedView } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { firstJsonProblem, type JsonProblem } from "./validator";

export const liveCheckLimit = 4 * 1024 * 1024;
const delay = 400;

/** JSON by the tab's language, or by its name while the language is automatic. */
export function isJsonTab(tab: Tab): boolean {
  const chosen = contributions.ask(chosenLanguage, tab);
  if (chosen !== undefined) return chosen === "JSON";
  return tab.size <= liveCheckLimit && contributions.ask(languageGuess, tab.name) === "JSON";
}

/** The problem of a document text, or null (blank documents have none). */
export function liveProblem(text: string): JsonProblem | null {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  if (body.trim() === "") return null;
  try {
    JSON.parse(body);
    return null;
  } catch {
    return firstJsonProblem(text) ?? { offset: text.length, message: "Unexpected the end of the file" };
  }
}

const setProblem = StateEffect.define<JsonProblem | null>();

const problemField = StateField.define<JsonProblem | null>({
  create: () => null,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setProblem)) return effect.value;
    if (!value || !tr.docChanged) return value;
    return { offset: tr.changes.mapPos(value.offset), message: value.message };
  },
});

function where(state: EditorState, offset: number): { line: number; column: number } {
  const line = state.doc.lineAt(offset);
  return { line: line.number, column: offset - line.from + 1 };
}

const tooltip = (state: EditorState, problem: JsonProblem) => {
  const { line, column } = where(state, problem.offset);
  return `JSON error at ${line}:${column}: ${problem.message}`;
};

class LineEndMark extends WidgetType {
  constructor(readonly title: string) {
    super();
  }
  override eq(other: LineEndMark): boolean {
    return other.title === this.title;
  }
  toDOM(): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-json-error";
    span.textContent = " ";
    span.title = this.title;
    return span;
  }
}

function marks(state: EditorState): DecorationSet {
  const problem = state.field(problemField, false);
  if (!problem) return Decoration.none;
  const at = Math.min(problem.offset, state.doc.length);
  const title = tooltip(state, problem);
  const line = state.doc.lineAt(at);
  if (at >= line.to) return Decoration.set(Decoration.widget({ widget: new LineEndMark(title), side: 1 }).range(at));
  const code = state.doc.sliceString(at, Math.min(at + 2, line.to));
  const length = String.fromCodePoint(code.codePointAt(0)!).length;
  return Decoration.set(Decoration.mark({ class: "cm-json-error", attributes: { title } }).range(at, at + length));
}

/** Shows the focused editor's problem in the status bar. */
export function publishProblem(): void {
  const view = focusedView();
  const problem = view?.state.field(problemField, false) ?? null;
  if (!view || !problem) {
    setJsonError(null);
    return;
  }
  const { line, column } = where(view.state, Math.min(problem.offset, view.state.doc.length));
  setJsonError({ line, column, message: problem.message }, () => {
    const current = view.state.field(problemField, false);
    if (!current || focusedView() !== view) return;
    const offset = Math.min(current.offset, view.state.doc.length);
    view.dispatch({ selection: { anchor: offset }, effects: EditorView.scrollIntoView(offset, { y: "center" }) });
    view.focus();
  });
}

const checker = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setTimeout> | undefined;

    constructor(readonly view: EditorView) {
      this.schedule(0);
    }

    update(update: ViewUpdate): void {
      if (update.docChanged) this.schedule(delay);
      if (update.docChanged || update.transactions.some((tr) => tr.effects.some((e) => e.is(setProblem)))) {
        if (focusedView() === this.view) publishProblem();
      }
    }

    destroy(): void {
      clearTimeout(this.timer);
    }

    private schedule(wait: number): void {
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.check(), wait);
    }

    private check(): void {
      const view = this.view;
      const tab = win.shown;
      if (!tab || !win.panes.includes(view)) return;
      const doc = view.state.doc;
      const problem = isJsonTab(tab) && doc.length <= liveCheckLimit ? liveProblem(doc.toString()) : null;
      const before = view.state.field(problemField, false);
      if (!before && !problem) return;
      if (before && problem && before.offset === problem.offset && before.message === problem.message) return;
      view.dispatch({ effects: setProblem.of(problem) });
    }
  },
);

export const liveCheck: Extension = [problemField, checker, EditorView.decorations.compute([problemField], marks)];
