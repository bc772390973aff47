// A modal form of labelled fields with a status line and a button row, for
// the column dialogs.

import { closeModal, el, openModal } from "../frame/api";

let nextId = 0;

export interface FormParts {
  dialog: HTMLDialogElement;
  form: HTMLFormElement;
  /** The status line (errors and results). */
  status: HTMLElement;
  /** A labelled control row. */
  field<T extends HTMLElement>(label: string, input: T): T;
  button(label: string, action: () => void, primary?: boolean): HTMLButtonElement;
  /** Closes the dialog. */
  finish(): void;
}

export const numberInput = (min: number, max?: number): HTMLInputElement =>
  el("input", { attrs: { type: "number", min: String(min), ...(max === undefined ? {} : { max: String(max) }), step: "1" } });

export function selectInput(options: Array<[string, string]>): HTMLSelectElement {
  const select = el("select");
  for (const [value, label] of options) select.append(el("option", { text: label, attrs: { value } }));
  return select;
}

/** Opens the form; `build` fills it and answers the control to focus. Resolves when it closes. */
export function openForm(title: string, className: string, build: (parts: FormParts) => HTMLElement | undefined): Promise<void> {
  const id = `column-dialog-${++nextId}`;
  return new Promise((resolve) => {
    const dialog = el("dialog", { className: `shared-dialog ${className}`, attrs: { "aria-labelledby": `${id}-title` } });
    // The page checks the fields and says what to mend; the browser's own check would refuse silently first.
    const form = el("form", { className: "dialog-form", attrs: { novalidate: "" } });
    const status = el("p", { className: "dialog-hint dialog-status", attrs: { role: "status" } });
    const buttons = el("div", { className: "dialog-buttons" });
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      closeModal(dialog);
      resolve();
    };
    const parts: FormParts = {
      dialog,
      form,
      status,
      field(label, input) {
        input.id ||= `${id}-${++nextId}`;
        const row = el("div", { className: "dialog-row" });
        const caption = el("label", { text: label, attrs: { for: input.id } });
        if (input instanceof HTMLInputElement && input.type === "checkbox") row.append(input, caption);
        else row.append(caption, input);
        form.append(row);
        return input;
      },
      button(label, action, primary = false) {
        const b = el("button", { text: label, attrs: { type: primary ? "submit" : "button" } });
        if (primary) b.classList.add("primary");
        else b.addEventListener("click", action);
        if (primary) form.addEventListener("submit", (event) => {
          event.preventDefault();
          action();
        });
        buttons.append(b);
        return b;
      },
      finish,
    };
    dialog.append(el("h2", { id: `${id}-title`, text: title }), form);
    const focus = build(parts);
    form.append(status, buttons);
    openModal(dialog, finish);
    focus?.focus();
  });
}
