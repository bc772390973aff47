// The "Advanced sort" dialog: the form's controls, their shown and hidden
// rows, the messages on the fields at fault, and its three buttons.

import { closeModal, el, openModal } from "../frame/api";
import {
  defaultForm,
  fieldLimits,
  formOptions,
  isFieldKey,
  secondaryHints,
  shownFields,
  type FormErrors,
  type SortForm,
} from "./form";
import type { SortOptions } from "./lines";
import "./sort.css";

let nextId = 0;

type TextName = "delimiter" | "start" | "end" | "characters" | "secondary" | "duplicateKeys";
type FlagName = "numeric" | "locale" | "ignoreCase" | "removeDuplicates";

export interface SortAnswer {
  form: SortForm;
  options: SortOptions;
}

/** The form's controls, each field's row and the message under it. */
interface Fields {
  id: string;
  form: HTMLFormElement;
  rows: Map<string, HTMLElement>;
  errorOf: Map<string, HTMLElement>;
  order: HTMLSelectElement;
  key: HTMLSelectElement;
  texts: Record<TextName, HTMLInputElement>;
  flags: Record<FlagName, HTMLInputElement>;
  duplicateMatch: HTMLSelectElement;
  startLabel: HTMLElement;
  secondaryHint: HTMLElement;
}

type Rows = Pick<Fields, "id" | "form" | "rows" | "errorOf">;

/** Adds a labelled row with its message line; answers the label. */
function addRow(f: Rows, name: string, label: string, control: HTMLElement, hint?: HTMLElement): HTMLElement {
  control.id = `${f.id}-${name}`;
  const labelElement = el("label", { text: label, attrs: { for: control.id } });
  const error = el("p", { className: "dialog-hint field-error", attrs: { role: "alert" }, hidden: true });
  const r = el("div", { className: "dialog-row", attrs: { "data-field": name } }, labelElement, control);
  if (hint) r.append(hint);
  r.append(error);
  f.errorOf.set(name, error);
  f.rows.set(name, r);
  f.form.append(r);
  return labelElement;
}

function select(options: Array<[string, string]>): HTMLSelectElement {
  const s = el("select");
  for (const [value, label] of options) s.append(el("option", { text: label, attrs: { value } }));
  return s;
}

function textInput(name: TextName, placeholder?: string): HTMLInputElement {
  const input = el("input", { attrs: { type: "text", spellcheck: "false", name } });
  const limit = fieldLimits[name];
  if (limit) input.maxLength = limit;
  if (placeholder) input.placeholder = placeholder;
  return input;
}

const box = (name: FlagName) => el("input", { attrs: { type: "checkbox", name } });

function buildFields(id: string, form: HTMLFormElement): Fields {
  const f: Rows = { id, form, rows: new Map(), errorOf: new Map() };
  const order = select([["asc", "Ascending"], ["desc", "Descending"]]);
  addRow(f, "order", "Order", order);
  const key = select([
    ["line", "Entire line"],
    ["columns", "Character columns"],
    ["visual", "Visual columns"],
    ["field", "Tab-delimited field"],
    ["custom", "Custom-delimited field"],
  ]);
  addRow(f, "key", "Sort by", key);
  const texts: Record<TextName, HTMLInputElement> = {
    delimiter: textInput("delimiter"),
    start: textInput("start"),
    end: textInput("end"),
    characters: textInput("characters", "2-5"),
    secondary: textInput("secondary"),
    duplicateKeys: textInput("duplicateKeys", "1, 3"),
  };
  addRow(f, "delimiter", "Field separator", texts.delimiter);
  const startLabel = addRow(f, "start", "Start column", texts.start);
  addRow(f, "end", "End column (optional)", texts.end);
  addRow(f, "characters", "Characters within first field (optional)", texts.characters);
  const secondaryHint = el("p", { className: "dialog-hint" });
  addRow(f, "secondary", "Additional sort keys", texts.secondary, secondaryHint);
  const flags: Record<FlagName, HTMLInputElement> = { numeric: box("numeric"), locale: box("locale"), ignoreCase: box("ignoreCase"), removeDuplicates: box("removeDuplicates") };
  addRow(f, "numeric", "Natural numeric order (2 before 10)", flags.numeric);
  addRow(f, "locale", "Use system locale", flags.locale);
  addRow(f, "ignoreCase", "Ignore case", flags.ignoreCase);
  addRow(f, "removeDuplicates", "Remove duplicates", flags.removeDuplicates);
  const duplicateMatch = select([["all", "All selected keys match"], ["any", "Any selected key matches"]]);
  addRow(f, "duplicateMatch", "Remove when", duplicateMatch);
  addRow(f, "duplicateKeys", "Keys to check for duplicates (blank uses all)", texts.duplicateKeys);
  return { ...f, order, key, texts, flags, duplicateMatch, startLabel, secondaryHint };
}

const readForm = ({ order, key, texts, flags, duplicateMatch }: Fields): SortForm => ({
  order: order.value as SortForm["order"],
  key: key.value as SortForm["key"],
  delimiter: texts.delimiter.value,
  start: texts.start.value,
  end: texts.end.value,
  characters: texts.characters.value,
  secondary: texts.secondary.value,
  numeric: flags.numeric.checked,
  locale: flags.locale.checked,
  ignoreCase: flags.ignoreCase.checked,
  removeDuplicates: flags.removeDuplicates.checked,
  duplicateMatch: duplicateMatch.value as SortForm["duplicateMatch"],
  duplicateKeys: texts.duplicateKeys.value,
});

/** Shows the rows the form needs and names the start field after the key. */
function layout(fields: Fields): void {
  const f = readForm(fields);
  const shown = shownFields(f);
  for (const [name, on] of Object.entries(shown)) fields.rows.get(name)!.hidden = !on;
  fields.startLabel.textContent = isFieldKey(f.key) ? "Field number" : "Start column";
  fields.secondaryHint.textContent = isFieldKey(f.key) ? secondaryHints.fields : secondaryHints.columns;
  fields.flags.numeric.disabled = f.locale;
}

function fill(fields: Fields, f: SortForm): void {
  fields.order.value = f.order;
  fields.key.value = f.key;
  fields.duplicateMatch.value = f.duplicateMatch;
  for (const name of Object.keys(fields.texts) as TextName[]) fields.texts[name].value = f[name];
  for (const name of Object.keys(fields.flags) as FlagName[]) fields.flags[name].checked = f[name];
  showErrors(fields, {});
  layout(fields);
}

function showErrors(fields: Fields, errors: FormErrors): void {
  for (const [name, error] of fields.errorOf) {
    const message = errors[name as keyof SortForm];
    error.hidden = !message;
    error.textContent = message ?? "";
    const control = fields.rows.get(name)!.querySelector("input, select");
    if (message) control?.setAttribute("aria-invalid", "true");
    else control?.removeAttribute("aria-invalid");
  }
}

/** Sort: the form's options, or its messages with the focus on the first field at fault. */
function submit(fields: Fields, tabSize: number, finish: (answer: SortAnswer | undefined) => void): void {
  const f = readForm(fields);
  const result = formOptions(f, tabSize);
  if (!result.ok) {
    showErrors(fields, result.errors);
    const first = Object.keys(result.errors)[0];
    fields.rows.get(first ?? "")?.querySelector<HTMLElement>("input, select")?.focus();
    return;
  }
  finish({ form: f, options: result.options });
}

/** Shows the dialog over the form; the accepted form and its options, or undefined on Cancel. */
export function askSort(initial: SortForm, selectionText: string, tabSize: number): Promise<SortAnswer | undefined> {
  const id = `advanced-sort-${++nextId}`;
  return new Promise((resolve) => {
    const dialog = el("dialog", { className: "shared-dialog advanced-sort-dialog", attrs: { "aria-labelledby": `${id}-title` } });
    const form = el("form", { className: "dialog-form" });
    form.noValidate = true;
    form.append(el("p", { className: "dialog-text", text: selectionText }));
    const fields = buildFields(id, form);
    form.addEventListener("change", () => layout(fields));
    form.addEventListener("input", () => layout(fields));
    const finish = (answer: SortAnswer | undefined) => {
      closeModal(dialog);
      resolve(answer);
    };
    const reset = el("button", { text: "Reset to defaults", attrs: { type: "button" } });
    reset.addEventListener("click", () => fill(fields, defaultForm));
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    cancel.addEventListener("click", () => finish(undefined));
    const sort = el("button", { text: "Sort", className: "primary", attrs: { type: "submit" } });
    form.append(el("div", { className: "dialog-buttons" }, reset, cancel, sort));
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      submit(fields, tabSize, finish);
    });
    dialog.append(el("h2", { id: `${id}-title`, text: "Advanced sort" }), form);
    fill(fields, initial);
    openModal(dialog, () => finish(undefined));
    sort.focus();
  });
}
