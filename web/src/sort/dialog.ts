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

/** Shows the dialog over the form; the accepted form and its options, or undefined on Cancel. */
export function askSort(initial: SortForm, selectionText: string, tabSize: number): Promise<SortAnswer | undefined> {
  const id = `advanced-sort-${++nextId}`;
  return new Promise((resolve) => {
    const dialog = el("dialog", { className: "shared-dialog advanced-sort-dialog", attrs: { "aria-labelledby": `${id}-title` } });
    const form = el("form", { className: "dialog-form" });
    form.noValidate = true;
    form.append(el("p", { className: "dialog-text", text: selectionText }));
    const rows = new Map<string, HTMLElement>();
    const errorOf = new Map<string, HTMLElement>();
    const row = (name: string, label: string, control: HTMLElement, hint?: HTMLElement) => {
      control.id = `${id}-${name}`;
      const labelElement = el("label", { text: label, attrs: { for: control.id } });
      const error = el("p", { className: "dialog-hint field-error", attrs: { role: "alert" }, hidden: true });
      const r = el("div", { className: "dialog-row", attrs: { "data-field": name } }, labelElement, control);
      if (hint) r.append(hint);
      r.append(error);
      errorOf.set(name, error);
      rows.set(name, r);
      form.append(r);
      return labelElement;
    };
    const select = (options: Array<[string, string]>) => {
      const s = el("select");
      for (const [value, label] of options) s.append(el("option", { text: label, attrs: { value } }));
      return s;
    };
    const text = (name: TextName, placeholder?: string) => {
      const input = el("input", { attrs: { type: "text", spellcheck: "false", name } });
      const limit = fieldLimits[name];
      if (limit) input.maxLength = limit;
      if (placeholder) input.placeholder = placeholder;
      return input;
    };
    const box = (name: FlagName) => el("input", { attrs: { type: "checkbox", name } });

    const order = select([["asc", "Ascending"], ["desc", "Descending"]]);
    row("order", "Order", order);
    const key = select([
      ["line", "Entire line"],
      ["columns", "Character columns"],
      ["visual", "Visual columns"],
      ["field", "Tab-delimited field"],
      ["custom", "Custom-delimited field"],
    ]);
    row("key", "Sort by", key);
    const texts: Record<TextName, HTMLInputElement> = {
      delimiter: text("delimiter"),
      start: text("start"),
      end: text("end"),
      characters: text("characters", "2-5"),
      secondary: text("secondary"),
      duplicateKeys: text("duplicateKeys", "1, 3"),
    };
    row("delimiter", "Field separator", texts.delimiter);
    const startLabel = row("start", "Start column", texts.start);
    row("end", "End column (optional)", texts.end);
    row("characters", "Characters within first field (optional)", texts.characters);
    const secondaryHint = el("p", { className: "dialog-hint" });
    row("secondary", "Additional sort keys", texts.secondary, secondaryHint);
    const flags: Record<FlagName, HTMLInputElement> = {
      numeric: box("numeric"),
      locale: box("locale"),
      ignoreCase: box("ignoreCase"),
      removeDuplicates: box("removeDuplicates"),
    };
    row("numeric", "Natural numeric order (2 before 10)", flags.numeric);
    row("locale", "Use system locale", flags.locale);
    row("ignoreCase", "Ignore case", flags.ignoreCase);
    row("removeDuplicates", "Remove duplicates", flags.removeDuplicates);
    const duplicateMatch = select([["all", "All selected keys match"], ["any", "Any selected key matches"]]);
    row("duplicateMatch", "Remove when", duplicateMatch);
    row("duplicateKeys", "Keys to check for duplicates (blank uses all)", texts.duplicateKeys);

    const read = (): SortForm => ({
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
    const layout = () => {
      const f = read();
      const shown = shownFields(f);
      for (const [name, on] of Object.entries(shown)) rows.get(name)!.hidden = !on;
      startLabel.textContent = isFieldKey(f.key) ? "Field number" : "Start column";
      secondaryHint.textContent = isFieldKey(f.key) ? secondaryHints.fields : secondaryHints.columns;
      flags.numeric.disabled = f.locale;
    };
    const fill = (f: SortForm) => {
      order.value = f.order;
      key.value = f.key;
      duplicateMatch.value = f.duplicateMatch;
      for (const name of Object.keys(texts) as TextName[]) texts[name].value = f[name];
      for (const name of Object.keys(flags) as FlagName[]) flags[name].checked = f[name];
      showErrors({});
      layout();
    };
    const showErrors = (errors: FormErrors) => {
      for (const [name, error] of errorOf) {
        const message = errors[name as keyof SortForm];
        error.hidden = !message;
        error.textContent = message ?? "";
        const control = rows.get(name)!.querySelector("input, select");
        if (message) control?.setAttribute("aria-invalid", "true");
        else control?.removeAttribute("aria-invalid");
      }
    };
    form.addEventListener("change", layout);
    form.addEventListener("input", layout);

    const finish = (answer: SortAnswer | undefined) => {
      closeModal(dialog);
      resolve(answer);
    };
    const reset = el("button", { text: "Reset to defaults", attrs: { type: "button" } });
    reset.addEventListener("click", () => fill(defaultForm));
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    cancel.addEventListener("click", () => finish(undefined));
    const sort = el("button", { text: "Sort", className: "primary", attrs: { type: "submit" } });
    form.append(el("div", { className: "dialog-buttons" }, reset, cancel, sort));
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      const f = read();
      const result = formOptions(f, tabSize);
      if (!result.ok) {
        showErrors(result.errors);
        const first = Object.keys(result.errors)[0];
        rows.get(first ?? "")?.querySelector<HTMLElement>("input, select")?.focus();
        return;
      }
      finish({ form: f, options: result.options });
    });
    dialog.append(el("h2", { id: `${id}-title`, text: "Advanced sort" }), form);
    fill(initial);
    openModal(dialog, () => finish(undefined));
    sort.focus();
  });
}
