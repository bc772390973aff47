// Format › Paragraph › Paragraph formatting…: the saved settings, and a
// reformat with them straight away when an editor can take it.

import { closeModal, el, formDialog, openModal, showMessage } from "../frame/api";
import { editorEditable } from "../tabs/enabling";
import { focusedView } from "../tabs/render";
import { applyTo, staleDialogText, stillOnView } from "../textTools/runner";
import { reformatSpec, savedParagraphSettings, saveParagraphSettings } from "./commands";
import type { Alignment, ParagraphSettings } from "./reformat";

const choices: Array<[Alignment, string]> = [["left", "Left"], ["center", "Center"], ["right", "Right"], ["fill", "Justified"]];

let nextId = 0;

/** A whole number from the field, undefined when blank; NaN when it is not one. */
function fieldNumber(input: HTMLInputElement): number | undefined {
  const text = input.value.trim();
  if (text === "") return undefined;
  return /^\d+$/.test(text) ? Number(text) : NaN;
}

/** The settings in the fields, or the sentence that says what to mend. */
function readFields(alignment: Alignment, right: HTMLInputElement, left: HTMLInputElement, first: HTMLInputElement): ParagraphSettings | string {
  const margin = fieldNumber(right);
  if (margin === undefined || !(margin >= 1 && margin <= 400)) return "Enter a right margin from 1 to 400.";
  const out: ParagraphSettings = { alignment, rightMargin: margin };
  const inRange = (n: number) => n >= 0 && n <= margin - 1;
  const leftValue = fieldNumber(left);
  if (leftValue !== undefined) {
    if (!inRange(leftValue)) return `Enter a left indent from 0 to ${margin - 1}, or leave it blank.`;
    out.leftMargin = leftValue;
  }
  const firstValue = alignment === "left" ? fieldNumber(first) : undefined;
  if (firstValue !== undefined) {
    if (!inRange(firstValue)) return `Enter a first-line indent from 0 to ${margin - 1}, or leave it blank.`;
    out.firstLineIndent = firstValue;
  }
  return out;
}

export function openParagraphDialog(): Promise<void> {
  const saved = savedParagraphSettings();
  const view = editorEditable() ? focusedView() : null;
  const unchanged = view ? stillOnView(view, true) : () => false;
  const id = `paragraph-${++nextId}`;
  return new Promise((resolve) => {
    const { dialog, form, field } = formDialog("paragraph-dialog", `${id}-title`);
    const alignment = el("select", { attrs: { name: "alignment" } });
    for (const [value, label] of choices) alignment.append(el("option", { text: label, attrs: { value } }));
    alignment.value = saved.alignment;
    field("Alignment", alignment);
    const number = (name: string, value: number | undefined) => {
      const input = el("input", { attrs: { type: "number", name } });
      input.value = value === undefined ? "" : String(value);
      return input;
    };
    const right = number("rightMargin", saved.rightMargin);
    field("Right margin (last column)", right);
    const left = number("leftMargin", saved.leftMargin);
    field("Left indent in columns (blank keeps paragraph indent)", left);
    const first = number("firstLineIndent", saved.firstLineIndent);
    const firstRow = field("First-line indent in columns (optional)", first);
    const showFirst = () => (firstRow.hidden = alignment.value !== "left");
    alignment.addEventListener("change", showFirst);
    showFirst();
    const error = el("p", { className: "dialog-hint", attrs: { role: "alert" } });
    form.append(error);

    const finish = () => {
      closeModal(dialog);
      resolve();
    };
    const accept = (andReformat: boolean) => {
      const read = readFields(alignment.value as Alignment, right, left, first);
      if (typeof read === "string") {
        error.textContent = read;
        return;
      }
      saveParagraphSettings(read);
      finish();
      if (!andReformat || !view) return;
      if (!unchanged()) {
        showMessage(staleDialogText);
        return;
      }
      applyTo(view, reformatSpec(view.state, read));
      view.focus();
    };
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    cancel.addEventListener("click", finish);
    const save = el("button", { text: "Save settings", className: view ? "" : "primary", attrs: { type: "submit" } });
    const buttons = el("div", { className: "dialog-buttons" }, cancel, save);
    if (view) {
      const now = el("button", { text: "Reformat", className: "primary", attrs: { type: "button" } });
      now.addEventListener("click", () => accept(true));
      buttons.append(now);
    }
    form.append(buttons);
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      accept(false);
    });
    dialog.append(el("h2", { id: `${id}-title`, text: "Paragraph formatting" }), form);
    openModal(dialog, finish);
    alignment.focus();
  });
}
