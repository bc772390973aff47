// The Edit macro dialog: a macro's name and its steps in text form.

import { closeModal, confirmDialog, el, openModal } from "../frame/api";
import { nameLimit } from "./library";
import type { MacroStep } from "./steps";
import { macroToText, textToMacro } from "./textForm";

export const sampleMacro = ['# Example: add a semicolon to the end of each line', "Key End", 'Type ";"', "Key Down"].join("\n");

const helpLines = [
  "One step per line. # starts a comment.",
  "Key End · Key Ctrl+Right · Key Shift+Down · Key Backspace · Key Enter",
  'Type "text"  (JSON text: \\n is a new line, \\t a tab)',
  "Command Sort lines ascending  (any menu or command palette command)",
  'Answer "5"  (after a Command: fills in its next dialog; without one, the dialog asks)',
  'Search {"search": "x", "scope": "selected"}  (after a Find command: the search it runs instead of Find\'s own; "columns": "4-12" limits it to columns)',
  'FindNext {"search": "x"} · FindPrevious {…} · SelectAllMatches {…}',
  'Replace {"search": "x", "replace": "y"} · ReplaceAll {…}',
  'Search options: "matchCase": true, "regex": true, "wholeWord": true, "literal": true (backslashes are plain)',
];

export interface EditTarget {
  /** The named macro being edited, or undefined for the last recording or a new macro. */
  name?: string;
  steps?: readonly MacroStep[];
  /** Saves the read steps; throws a sentence to show in the dialog. */
  save(name: string, steps: MacroStep[]): void;
}

let nextId = 0;

/** Resolves when the dialog closes. */
export function openEditMacro(target: EditTarget): Promise<void> {
  return new Promise((resolve) => {
    const id = `edit-macro-${++nextId}`;
    const dialog = el("dialog", { className: "shared-dialog edit-macro", attrs: { "aria-labelledby": `${id}-title` } });
    const nameInput = el("input", { id: `${id}-name`, attrs: { type: "text", maxlength: String(nameLimit), autocomplete: "off" } });
    nameInput.value = target.name ?? "";
    if (target.name === undefined) nameInput.placeholder = "Leave empty to keep it as the last recording";
    const steps = el("textarea", { id: `${id}-steps`, attrs: { rows: "16", spellcheck: "false" } });
    steps.value = target.steps ? macroToText(target.steps) : sampleMacro;
    const help = el("div", { className: "dialog-hint edit-macro-help" }, ...helpLines.map((line) => el("p", { text: line })));
    const status = el("p", { className: "dialog-status", attrs: { role: "status" } });
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    const save = el("button", { className: "primary", text: "Save macro", attrs: { type: "button" } });
    dialog.append(
      el("h2", { id: `${id}-title`, text: "Edit macro" }),
      el("div", { className: "dialog-form" },
        el("label", { text: "Macro name", attrs: { for: nameInput.id } }), nameInput,
        el("label", { text: "Steps", attrs: { for: steps.id } }), steps, help, status),
      el("div", { className: "dialog-buttons" }, cancel, save),
    );
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const startName = nameInput.value;
    const startSteps = steps.value;
    const close = () => {
      closeModal(dialog);
      if (before?.isConnected) before.focus();
      resolve();
    };
    let asking = false;
    const dismiss = async () => {
      if (asking) return;
      if (nameInput.value !== startName || steps.value !== startSteps) {
        asking = true;
        const discard = await confirmDialog("Discard your changes to this macro?", "Edit macro");
        asking = false;
        if (!discard) return;
      }
      close();
    };
    cancel.addEventListener("click", () => void dismiss());
    save.addEventListener("click", () => {
      try {
        target.save(nameInput.value.trim(), textToMacro(steps.value));
        close();
      } catch (error) {
        status.textContent = error instanceof Error ? error.message : String(error);
      }
    });
    openModal(dialog, () => void dismiss());
    steps.focus();
  });
}
