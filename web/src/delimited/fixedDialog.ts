// The "Delimited to fixed-width" and "Fixed-width to delimited" dialogs:
// their fields, the width scan, and the conversion run on Convert.

import { closeModal, el, openModal } from "../frame/api";
import { failureText } from "../frame/messageLine";
import { readWidths, scanWidths, scannedText, toDelimited, toFixedWidth, widthsHint, type FixedLayout } from "./fixedWidth";
import { readSeparator, separatorText } from "./records";

export type Direction = "fixed" | "delimited";

export interface FixedAnswer {
  text: string;
  destination: "new" | "current";
  /** The layout to remember on the destination tab; undefined clears it. */
  layout: FixedLayout | undefined;
}

export interface FixedDialogOptions {
  direction: Direction;
  text: string;
  remembered: FixedLayout | undefined;
  /** The current tab refuses replacement (read-only). */
  currentRefused: () => string | undefined;
}

let nextId = 0;

export function askFixedWidth(options: FixedDialogOptions): Promise<FixedAnswer | undefined> {
  const toFixed = options.direction === "fixed";
  const title = toFixed ? "Delimited to fixed-width" : "Fixed-width to delimited";
  const id = `fixed-${++nextId}`;
  return new Promise((resolve) => {
    const dialog = el("dialog", { className: "shared-dialog fixed-width-dialog", attrs: { "aria-labelledby": `${id}-title` } });
    const form = el("form", { className: "dialog-form" });
    const row = (label: string, control: HTMLInputElement | HTMLSelectElement, after = false) => {
      control.id = `${id}-${++nextId}`;
      const labelElement = el("label", { text: label, attrs: { for: control.id } });
      const r = el("div", { className: "dialog-row" }, ...(after ? [control, labelElement] : [labelElement, control]));
      form.append(r);
      return r;
    };
    const input = (value: string) => {
      const i = el("input", { attrs: { type: "text", spellcheck: "false" } });
      i.value = value;
      return i;
    };
    const box = (on: boolean) => {
      const b = el("input", { attrs: { type: "checkbox" } });
      b.checked = on;
      return b;
    };
    const remembered = options.remembered;
    const delimiter = input(separatorText(remembered?.delimiter ?? ","));
    row(toFixed ? "Source separator" : "Output separator", delimiter);
    const single = box(false);
    const double = box(true);
    const keep = box(false);
    const retained = input(toFixed ? "" : separatorText(remembered?.retained ?? ""));
    if (toFixed) {
      row("Ignore separators in single quotes", single, true);
      row("Ignore separators in double quotes", double, true);
      row("Keep separators between fixed-width fields", keep, true);
    } else {
      row("Separator already in fixed-width rows (optional)", retained);
    }
    const widths = input(!toFixed && remembered ? remembered.widths.join(", ") : "");
    widths.placeholder = "8, 12, 6";
    const widthsRow = row("Field widths", widths);
    widthsRow.append(el("p", { className: "dialog-hint", text: widthsHint }));
    const first = box(false);
    const scan = el("button", { text: "Scan widths", attrs: { type: "button" } });
    if (toFixed) {
      form.append(el("div", { className: "dialog-row" }, scan));
      row("First record only", first, true);
    }
    const destination = el("select");
    destination.append(el("option", { text: "New tab", attrs: { value: "new" } }), el("option", { text: "Current tab", attrs: { value: "current" } }));
    row("Destination", destination);
    const status = el("p", { className: "dialog-hint fixed-width-status", attrs: { role: "status" } });
    form.append(status);
    form.addEventListener("input", () => (status.textContent = ""));

    const quotes = () => (single.checked ? "'" : "") + (double.checked ? '"' : "");
    const attempt = (run: () => void) => {
      try {
        run();
      } catch (error) {
        status.textContent = failureText(error);
      }
    };
    scan.addEventListener("click", () =>
      attempt(() => {
        const found = scanWidths(options.text, readSeparator(delimiter.value), quotes(), first.checked);
        widths.value = found.join(", ");
        status.textContent = scannedText(found.length);
      }),
    );

    const finish = (answer: FixedAnswer | undefined) => {
      closeModal(dialog);
      resolve(answer);
    };
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    cancel.addEventListener("click", () => finish(undefined));
    const convert = el("button", { text: "Convert", className: "primary", attrs: { type: "submit" } });
    form.append(el("div", { className: "dialog-buttons" }, cancel, convert));
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      attempt(() => {
        const separator = readSeparator(delimiter.value);
        const list = readWidths(widths.value);
        const where = destination.value as FixedAnswer["destination"];
        if (where === "current") {
          const refused = options.currentRefused();
          if (refused) throw refused;
        }
        if (toFixed) {
          const result = toFixedWidth(options.text, separator, quotes(), list, keep.checked);
          finish({ text: result.text, destination: where, layout: result.layout });
        } else {
          const kept = retained.value === "" ? "" : readSeparator(retained.value);
          finish({ text: toDelimited(options.text, separator, list, kept), destination: where, layout: undefined });
        }
      });
    });
    dialog.append(el("h2", { id: `${id}-title`, text: title }), form);
    openModal(dialog, () => finish(undefined));
    delimiter.focus();
  });
}
