// The "Template values" dialog: one field per placeholder, each with its
// name and choices as suggestions.

import { el, runDialog } from "../frame/api";
import type { Placeholder } from "./expand";
import { templateTextLimit } from "./store";

let nextId = 0;

/** The entered values by name, or undefined on Cancel. */
export function askTemplateValues(fields: readonly Placeholder[]): Promise<Map<string, string> | undefined> {
  const id = `template-values-${++nextId}`;
  const dialog = el("dialog", { className: "shared-dialog template-values", attrs: { "aria-labelledby": `${id}-title` } });
  const form = el("form", { className: "dialog-form" });
  const inputs: HTMLInputElement[] = fields.map((field, i) => {
    const input = el("input", {
      id: `${id}-${i}`,
      attrs: { type: "text", maxlength: String(templateTextLimit), list: `${id}-${i}-choices`, autocomplete: "off", spellcheck: "false" },
    });
    input.value = field.name;
    const choices = el("datalist", { id: `${id}-${i}-choices` }, ...field.suggestions.map((s) => el("option", { attrs: { value: s } })));
    form.append(el("label", { text: field.name, attrs: { for: input.id } }), input, choices);
    return input;
  });
  const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
  const insert = el("button", { text: "Insert", className: "primary", attrs: { type: "submit" } });
  form.append(el("div", { className: "dialog-buttons" }, cancel, insert));
  dialog.append(el("h2", { id: `${id}-title`, text: "Template values" }), form);
  return runDialog<Map<string, string> | undefined>({ dialog }, undefined, (finish) => {
    cancel.addEventListener("click", () => finish(undefined));
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      finish(new Map(fields.map((field, i) => [field.name, inputs[i]!.value])));
    });
    const first = inputs[0];
    if (first) queueMicrotask(() => first.select());
    return first;
  });
}
