// Macros that run after a file opens or before it is saved, and the dialog
// that chooses them.

import type { EditorState } from "@codemirror/state";
import { closeModal, el, openModal } from "../frame/api";
import { type FileEvent, type FileMacro, type FileMacroSettings, type MacroLibrary } from "./library";
import { applyEditSteps, type EditResult } from "./recorder";

/** The macro's combined edit on a state; a failure names the macro and the event. */
export function runFileMacro(state: EditorState, macro: FileMacro, event: FileEvent): EditResult {
  try {
    return applyEditSteps(state, macro.steps, macro.repetitions);
  } catch (error) {
    throw new Error(`Macro ${macro.name} on ${event} failed. ${error instanceof Error ? error.message : String(error)}`, { cause: error });
  }
}

const groups: ReadonlyArray<[FileEvent, string]> = [["open", "After opening a file"], ["save", "Before saving a file"]];

export interface FileMacroDialogHost {
  library: MacroLibrary;
  settings: FileMacroSettings;
  /** Stores and takes the settings into use; throws when the storage refuses. */
  apply(settings: FileMacroSettings): void;
}

let nextId = 0;

export function openFileMacroDialog(host: FileMacroDialogHost): Promise<void> {
  return new Promise((resolve) => {
    const id = `file-macros-${++nextId}`;
    const dialog = el("dialog", { className: "shared-dialog file-macros", attrs: { "aria-labelledby": `${id}-title` } });
    const status = el("p", { className: "dialog-status", attrs: { role: "status" } });
    const controls = new Map<FileEvent, { select: HTMLSelectElement; count: HTMLInputElement }>();
    const body = el("div", { className: "dialog-form" });
    const macros = host.library.fileMacros();
    for (const [event, heading] of groups) {
      const select = el("select", { id: `${id}-${event}` });
      select.append(el("option", { text: "Disabled", attrs: { value: "" } }));
      for (const m of macros) select.append(el("option", { text: m.name, attrs: { value: m.id } }));
      const stored = host.settings[event];
      if (stored && !macros.some((m) => m.id === stored.id)) {
        select.append(el("option", { text: "Unavailable macro", attrs: { value: stored.id } }));
      }
      select.value = stored?.id ?? "";
      const count = el("input", { id: `${id}-${event}-count`, attrs: { type: "number", min: "1", max: "100", step: "1" } });
      count.value = String(stored?.repetitions ?? 1);
      const sync = () => (count.disabled = select.value === "");
      select.addEventListener("change", sync);
      sync();
      controls.set(event, { select, count });
      body.append(
        el("fieldset", {},
          el("legend", { text: heading }),
          el("label", { text: "Macro", attrs: { for: select.id } }), select,
          el("label", { text: "Repetitions", attrs: { for: count.id } }), count),
      );
    }
    body.append(el("p", { className: "dialog-hint", text: "Applies to editable text files. Open macros run once per new tab. Save macros run before writing the file." }), status);
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    const apply = el("button", { className: "primary", text: "Apply", attrs: { type: "button" } });
    dialog.append(el("h2", { id: `${id}-title`, text: "Macros on open and save" }), body, el("div", { className: "dialog-buttons" }, cancel, apply));
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const close = () => {
      closeModal(dialog);
      if (before?.isConnected) before.focus();
      resolve();
    };
    cancel.addEventListener("click", close);
    apply.addEventListener("click", () => {
      const next: FileMacroSettings = {};
      for (const [event, { select, count }] of controls) {
        if (select.value === "") continue;
        const repetitions = Number(count.value);
        if (!Number.isInteger(repetitions) || repetitions < 1 || repetitions > 100) {
          status.textContent = "Enter a repeat count from 1 to 100.";
          return;
        }
        next[event] = { id: select.value, repetitions };
      }
      try {
        host.apply(next);
      } catch (error) {
        status.textContent = error instanceof Error ? error.message : String(error);
        return;
      }
      close();
    });
    openModal(dialog, close);
    controls.get("open")?.select.focus();
  });
}
