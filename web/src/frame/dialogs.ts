// The shared dialogs: message, confirm, choose, save changes and prompt.

import { el } from "./dom";
import { macroAnswer, recordAnswer, type MacroQuestion } from "./dialogMacros";
import { closeModal, openModal } from "./modal";

let nextId = 0;

interface DialogParts {
  dialog: HTMLDialogElement;
  body: HTMLElement;
  buttons: HTMLElement;
}

function dialogFrame(title: string, text: string | undefined, alert: boolean): DialogParts {
  const id = `dialog-${++nextId}`;
  const dialog = el("dialog", { className: "shared-dialog", attrs: { "aria-labelledby": `${id}-title` } });
  if (alert) dialog.setAttribute("role", "alertdialog");
  const heading = el("h2", { id: `${id}-title`, text: title });
  const body = el("div", { className: "dialog-body" });
  dialog.append(heading, body);
  if (text !== undefined) {
    body.append(el("p", { id: `${id}-text`, className: "dialog-text", text }));
    dialog.setAttribute("aria-describedby", `${id}-text`);
  }
  const buttons = el("div", { className: "dialog-buttons" });
  dialog.append(buttons);
  return { dialog, body, buttons };
}

function button(label: string, isDefault = false): HTMLButtonElement {
  const b = el("button", { text: label, attrs: { type: "button" } });
  if (isDefault) {
    b.classList.add("default-answer");
    b.autofocus = true;
  }
  return b;
}

/** Shows the dialog until `finish` is called; Escape finishes with `dismissed`. */
export function runDialog<T>(parts: Pick<DialogParts, "dialog">, dismissed: T, wire: (finish: (value: T) => void) => HTMLElement | undefined): Promise<T> {
  return new Promise<T>((resolve) => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    let done = false;
    const finish = (value: T) => {
      if (done) return;
      done = true;
      closeModal(parts.dialog);
      if (before && before.isConnected) before.focus();
      resolve(value);
    };
    const first = wire(finish);
    openModal(parts.dialog, () => finish(dismissed));
    first?.focus();
  });
}

export function showMessageDialog(text: string, title = "Brightquill"): Promise<void> {
  const parts = dialogFrame(title, text, true);
  return runDialog(parts, undefined, (finish) => {
    const ok = button("OK", true);
    ok.addEventListener("click", () => finish(undefined));
    parts.buttons.append(ok);
    return ok;
  });
}

/** True only for "Yes"; "No" has the focus. */
export async function confirmDialog(text: string, title = "Brightquill"): Promise<boolean> {
  const question: MacroQuestion = { kind: "confirm", title, text };
  const played = macroAnswer(question);
  if (played) return played.value === true;
  const parts = dialogFrame(title, text, true);
  const answer = await runDialog(parts, false, (finish) => {
    const yes = button("Yes");
    const no = button("No", true);
    yes.addEventListener("click", () => finish(true));
    no.addEventListener("click", () => finish(false));
    parts.buttons.append(yes, no);
    return no;
  });
  recordAnswer(question, answer);
  return answer;
}

export interface Choice {
  label: string;
  value: string;
  isDefault?: boolean;
}

/** The chosen value, or "" when the dialog is dismissed. */
export async function chooseDialog(text: string, choices: Choice[], title = "Brightquill", stacked = false): Promise<string> {
  const question: MacroQuestion = { kind: "choose", title, text, values: choices.map((c) => c.value) };
  const played = macroAnswer(question);
  if (played && typeof played.value === "string") return played.value;
  const parts = dialogFrame(title, text, true);
  const answer = await runDialog(parts, "", (finish) => {
    let focus: HTMLButtonElement | undefined;
    for (const choice of choices) {
      const b = button(choice.label, choice.isDefault === true);
      b.addEventListener("click", () => finish(choice.value));
      parts.buttons.append(b);
      if (choice.isDefault) focus ??= b;
    }
    if (stacked) parts.buttons.classList.add("stacked");
    queueMicrotask(() => fitChoiceButtons(parts.buttons));
    return focus;
  });
  recordAnswer(question, answer);
  return answer;
}

/** Gives every button the widest one's width, or stacks them when one row cannot hold them. */
export function fitChoiceButtons(row: HTMLElement): void {
  if (row.classList.contains("stacked")) return;
  const buttons = [...row.querySelectorAll<HTMLButtonElement>("button")];
  const widest = Math.max(0, ...buttons.map((b) => b.getBoundingClientRect().width));
  for (const b of buttons) b.style.width = `${Math.ceil(widest)}px`;
  if (row.scrollWidth > row.clientWidth + 1) {
    for (const b of buttons) b.style.width = "";
    row.classList.add("stacked");
  }
}

export type SaveChangesAnswer = "save" | "discard" | "cancel";

export function saveChangesDialog(name: string): Promise<SaveChangesAnswer> {
  const parts = dialogFrame("Brightquill", `Save changes to ${name}?`, true);
  return runDialog<SaveChangesAnswer>(parts, "cancel", (finish) => {
    const save = button("Save", true);
    const discard = button("Discard");
    const cancel = button("Cancel");
    save.addEventListener("click", () => finish("save"));
    discard.addEventListener("click", () => finish("discard"));
    cancel.addEventListener("click", () => finish("cancel"));
    parts.buttons.append(save, discard, cancel);
    return save;
  });
}

export interface PromptOptions {
  title: string;
  label: string;
  initial?: string;
  accept?: string;
  hint?: string;
  password?: boolean;
}

/** The input's text on accept, undefined on cancel. */
export async function promptDialog(options: PromptOptions): Promise<string | undefined> {
  const initial = options.initial ?? "";
  const password = options.password === true;
  const question: MacroQuestion = { kind: "prompt", title: options.title, label: options.label, initial };
  if (!password) {
    const played = macroAnswer(question);
    if (played) return typeof played.value === "string" ? played.value : undefined;
  }
  const parts = dialogFrame(options.title, undefined, false);
  const answer = await runDialog<string | undefined>(parts, undefined, (finish) => {
    const id = `prompt-${++nextId}`;
    const form = el("form", { className: "dialog-form" });
    const label = el("label", { text: options.label, attrs: { for: id } });
    const input = el("input", { id, attrs: { type: password ? "password" : "text" } });
    input.value = initial;
    input.autofocus = true;
    if (password) {
      input.autocomplete = "off";
      input.spellcheck = false;
    }
    form.append(label, input);
    if (options.hint) {
      const hint = el("p", { id: `${id}-hint`, className: "dialog-hint", text: options.hint });
      input.setAttribute("aria-describedby", hint.id);
      form.append(hint);
    }
    parts.body.append(form);
    const cancel = button("Cancel");
    const accept = button(options.accept ?? "OK");
    accept.classList.add("primary");
    cancel.addEventListener("click", () => finish(undefined));
    accept.addEventListener("click", () => finish(input.value));
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      finish(input.value);
    });
    parts.buttons.append(cancel, accept);
    queueMicrotask(() => input.select());
    return input;
  });
  if (!password) recordAnswer(question, answer);
  return answer;
}
