// The Go to dialog and the moves it makes.

import { EditorView } from "@codemirror/view";
import { bookmarkFlag } from "../bookmarks/state";
import { contributions } from "../contributions";
import { closeModal, el, openModal, showMessage } from "../frame/api";
import { goToPosition } from "../tabs/lifecycle";
import { focusedView } from "../tabs/render";
import { capture } from "../tabs/stillCurrent";
import { win } from "../tabs/window";
import { pageBreakCharacter } from "../text/pageBreak";
import { bookmarkDestinations, goToLine, nextParagraph, pageBreakPosition, previousParagraph } from "./goTo";
import { goToWithoutEditor } from "./points";

export type GoToRequest =
  | { mode: "line"; text: string; extend: boolean }
  | { mode: "page"; occurrence: number; extend: boolean }
  | { mode: "bookmark"; position: number; extend: boolean };

let nextId = 0;

/** Asks for a destination in `view`'s document; undefined when cancelled. */
export function askGoTo(view: EditorView): Promise<GoToRequest | undefined> {
  return new Promise((resolve) => {
    const id = `go-to-${++nextId}`;
    const dialog = el("dialog", { className: "shared-dialog go-to-dialog", attrs: { "aria-labelledby": `${id}-title` } });
    const form = el("form", { className: "dialog-form" });
    const modeSelect = el("select", { id: `${id}-mode` });
    for (const [value, label] of [["line", "Line and column"], ["page", "Page break"], ["bookmark", "Bookmark"]] as const) {
      const option = el("option", { text: label, attrs: { value } });
      if (value === "bookmark") option.disabled = bookmarkDestinations(view.state, false).length === 0;
      modeSelect.append(option);
    }
    const lineInput = el("input", { id: `${id}-line`, attrs: { type: "text", spellcheck: "false", autocomplete: "off" } });
    lineInput.required = true;
    const pageInput = el("input", { id: `${id}-page`, attrs: { type: "number", min: "1", step: "1", value: "1" } });
    const bookmarkSelect = el("select", { id: `${id}-bookmark` });
    const extend = el("input", { id: `${id}-extend`, attrs: { type: "checkbox" } });
    const lineRow = el("div", { className: "go-to-line" }, el("label", { text: "Line, line:column, or relative line (+5, −3)", attrs: { for: lineInput.id } }), lineInput);
    const pageRow = el("div", { className: "go-to-page", hidden: true }, el("label", { text: "Page break number", attrs: { for: pageInput.id } }), pageInput);
    const bookmarkRow = el("div", { className: "go-to-bookmark", hidden: true }, el("label", { text: "Bookmark", attrs: { for: bookmarkSelect.id } }), bookmarkSelect);
    form.append(
      el("label", { text: "Destination", attrs: { for: modeSelect.id } }),
      modeSelect,
      lineRow,
      pageRow,
      bookmarkRow,
      el("label", { className: "check-row" }, extend, el("span", { text: "Select from the caret to the destination" })),
    );
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    const go = el("button", { text: "Go", className: "primary", attrs: { type: "submit" } });
    const buttons = el("div", { className: "dialog-buttons" }, cancel, go);
    form.append(buttons);
    dialog.append(el("h2", { id: `${id}-title`, text: "Go to" }), form);

    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    let done = false;
    const finish = (value: GoToRequest | undefined) => {
      if (done) return;
      done = true;
      closeModal(dialog);
      if (value === undefined && before?.isConnected) before.focus();
      resolve(value);
    };
    let bookmarksFilled = false;
    const showMode = () => {
      const mode = modeSelect.value;
      if (mode === "bookmark" && !bookmarksFilled) {
        bookmarksFilled = true;
        for (const target of bookmarkDestinations(view.state, bookmarkFlag("column"))) {
          bookmarkSelect.append(el("option", { text: target.label, attrs: { value: String(target.position) } }));
        }
      }
      const rows = { line: [lineRow, lineInput], page: [pageRow, pageInput], bookmark: [bookmarkRow, bookmarkSelect] } as const;
      for (const [key, [row, field]] of Object.entries(rows)) {
        row.hidden = key !== mode;
        field.required = key === mode;
      }
      rows[mode as keyof typeof rows][1].focus();
    };
    modeSelect.addEventListener("change", showMode);
    cancel.addEventListener("click", () => finish(undefined));
    go.addEventListener("click", (event) => {
      if (event.shiftKey) extend.checked = true;
    });
    form.addEventListener("keydown", (event) => {
      if (event.key === "Enter" && event.shiftKey) extend.checked = true;
    });
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      if (modeSelect.value === "page") {
        const occurrence = Number(pageInput.value);
        if (!Number.isInteger(occurrence) || occurrence < 1) return pageInput.reportValidity();
        finish({ mode: "page", occurrence, extend: extend.checked });
      } else if (modeSelect.value === "bookmark") {
        if (bookmarkSelect.value === "") return bookmarkSelect.reportValidity();
        finish({ mode: "bookmark", position: Number(bookmarkSelect.value), extend: extend.checked });
      } else {
        if (lineInput.value.trim() === "") return lineInput.reportValidity();
        finish({ mode: "line", text: lineInput.value, extend: extend.checked });
      }
    });
    openModal(dialog, () => finish(undefined));
    lineInput.focus();
  });
}

function move(view: EditorView, destination: number, extend: boolean): void {
  const caret = view.state.selection.main.head;
  goToPosition(extend ? caret : destination, caret, destination, destination);
  view.dispatch({ effects: EditorView.scrollIntoView(destination, { y: "center" }) });
  view.focus();
}

/** Runs a request on the focused pane. */
export function runGoTo(view: EditorView, request: GoToRequest): void {
  const state = view.state;
  const caret = state.selection.main.head;
  if (request.mode === "page") {
    const at = pageBreakPosition(state.doc.toString(), pageBreakCharacter(), request.occurrence);
    if (at === undefined) return showMessage("That page break does not exist in this document.");
    return move(view, at, request.extend);
  }
  if (request.mode === "bookmark") return move(view, Math.min(request.position, state.doc.length), request.extend);
  const answer = goToLine(state.doc, caret, state.doc.lineAt(caret).number, request.text);
  if (!answer.ok) throw answer.error;
  move(view, answer.position, request.extend);
  if (answer.pastEnd) showMessage(answer.pastEnd);
}

/**
 * Go to…: a given line text runs at once; otherwise the dialog asks. A tab
 * without an editor view (large text, hex) goes to its own view's way.
 */
export async function goToCommand(lineText?: string): Promise<void> {
  const view = focusedView();
  const tab = win.active;
  if (!tab) return;
  if (!view) {
    for (const provider of contributions.all(goToWithoutEditor)) {
      const action = provider(tab, lineText !== undefined);
      if (action) return void (await action());
    }
    return;
  }
  if (lineText !== undefined) return runGoTo(view, { mode: "line", text: lineText, extend: false });
  const still = capture(tab, { selection: true, active: true });
  const request = await askGoTo(view);
  if (!request || !still.unchanged() || focusedView() !== view) return;
  runGoTo(view, request);
}

export function paragraphMove(forward: boolean): void {
  const view = focusedView();
  if (!view) return;
  const state = view.state;
  const caret = state.selection.main.head;
  const line = state.doc.lineAt(caret).number;
  const target = forward ? nextParagraph(state.doc, line) : previousParagraph(state.doc, caret, line);
  if (target === undefined) return;
  goToPosition(target);
}
