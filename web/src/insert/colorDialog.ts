// The "Insert color" dialog: the platform's colour picker, opacity, format
// and the value as it will be written; Apply answers the value.

import { closeModal, el, openModal } from "../frame/api";
import { formatColour, opaqueOnly, recogniseColour, type Colour, type ColourFormat } from "./colours";

const formatLabels: Array<[ColourFormat, string]> = [
  ["html", "HTML hex"],
  ["css", "CSS RGB"],
  ["decimal", "Decimal"],
  ["hexadecimal", "Packed hexadecimal"],
  ["rgb", "RGB hexadecimal channels"],
];

let nextId = 0;

const hex2 = (n: number) => n.toString(16).padStart(2, "0");

/** The starting colour of a text: its own colour and format, or opaque black as HTML. */
export function startingColour(text: string): Colour {
  return recogniseColour(text) ?? { red: 0, green: 0, blue: 0, alpha: 255, format: "html" };
}

/** The chosen value, or undefined when canceled. */
export function openColorDialog(text: string): Promise<string | undefined> {
  const start = startingColour(text);
  const id = `color-${++nextId}`;
  return new Promise((resolve) => {
    const dialog = el("dialog", { className: "shared-dialog color-dialog", attrs: { "aria-labelledby": `${id}-title` } });
    // The opacity is clamped on reading, so the form never refuses it.
    const form = el("form", { className: "dialog-form", attrs: { novalidate: "" } });
    const field = (label: string, input: HTMLElement) => {
      input.id = `${id}-${++nextId}`;
      form.append(el("div", { className: "dialog-row" }, el("label", { text: label, attrs: { for: input.id } }), input));
    };
    const picker = el("input", { className: "color-picker", attrs: { type: "color" } });
    picker.value = `#${hex2(start.red)}${hex2(start.green)}${hex2(start.blue)}`;
    field("Color", picker);
    const opacity = el("input", { className: "color-opacity", attrs: { type: "number", min: "0", max: "100", step: "0.01" } });
    opacity.value = String(Number(((start.alpha * 100) / 255).toFixed(2)));
    field("Opacity (%)", opacity);
    const format = el("select", { className: "color-format" });
    for (const [value, label] of formatLabels) format.append(el("option", { text: label, attrs: { value } }));
    format.value = start.format;
    field("Format", format);
    const value = el("input", { className: "color-value", attrs: { type: "text", readonly: "" } });
    field("Value", value);

    const current = (): Colour => {
      const rgb = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(picker.value);
      const channel = (i: number) => (rgb ? parseInt(rgb[i]!, 16) : 0);
      const percent = Number(opacity.value);
      const alpha = Number.isFinite(percent) ? Math.round((Math.min(100, Math.max(0, percent)) * 255) / 100) : 255;
      return { red: channel(1), green: channel(2), blue: channel(3), alpha, format: format.value as ColourFormat };
    };
    const refresh = () => {
      opacity.disabled = opaqueOnly(format.value as ColourFormat);
      value.value = formatColour(current());
    };
    for (const input of [picker, opacity, format]) {
      input.addEventListener("input", refresh);
      input.addEventListener("change", refresh);
    }
    refresh();

    let answer: string | undefined;
    const finish = () => {
      closeModal(dialog);
      resolve(answer);
    };
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    cancel.addEventListener("click", finish);
    const apply = el("button", { text: "Apply", className: "primary", attrs: { type: "submit" } });
    form.append(el("div", { className: "dialog-buttons" }, cancel, apply));
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      answer = formatColour(current());
      finish();
    });
    dialog.append(el("h2", { id: `${id}-title`, text: "Insert color" }), form);
    openModal(dialog, finish);
    picker.focus();
  });
}
