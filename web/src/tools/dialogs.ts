// The tool dialog (a configured tool, or the program form of "Run program…")
// and the "Run command" dialog.

import type { ToolOutputEncoding } from "../backend/tools";
import { chosenPaths, openDialog } from "../documents/services";
import { closeModal, el, failureText, openModal } from "../frame/api";
import { programChooserFilter, programDialogTitle, programPathRefusal } from "../shell/platformWords";
import {
  encodingChoices,
  encodingNames,
  isProgramPath,
  maxArguments,
  outputChoices,
  readTool,
  saveChoices,
  type ExternalTool,
  type SaveFirst,
  type ToolOutput,
} from "./model";

let nextId = 0;

const saveNames: Record<SaveFirst, string> = { none: "None", active: "Active file", all: "All modified files" };
const outputNames: Record<ToolOutput, string> = {
  tab: "Open results in a new tab",
  panel: "Show in Output",
  selection: "Replace selection with standard output",
};

const placeholderHelp =
  "%f file path, %p file folder, %n file name without extension, %e extension with dot, %r project file, %rp project folder, %rn project name, %workspace% workspace folder, %sel% selection, %line% line, %col% column, and %% a percent sign.";
const argumentHelp =
  "Each argument is passed as written. Paths that contain spaces need no quoting. Leave the working folder blank to use the active file’s folder, workspace folder, or executable’s folder.";

function select<T extends string>(choices: readonly T[], names: Record<T, string>, value: T): HTMLSelectElement {
  const s = el("select");
  for (const choice of choices) s.append(el("option", { text: names[choice], attrs: { value: choice } }));
  s.value = value;
  return s;
}

interface Form {
  dialog: HTMLDialogElement;
  form: HTMLFormElement;
  status: HTMLElement;
  field(label: string, input: HTMLElement, extra?: HTMLElement): void;
}

function dialogForm(title: string, className: string): Form {
  const id = `tool-dialog-${++nextId}`;
  const dialog = el("dialog", { className: `shared-dialog ${className}`, attrs: { "aria-labelledby": `${id}-title` } });
  const form = el("form", { className: "dialog-form" });
  const status = el("p", { className: "dialog-hint", attrs: { role: "status" } });
  dialog.append(el("h2", { id: `${id}-title`, text: title }), form);
  return {
    dialog,
    form,
    status,
    field(label, input, extra) {
      input.id = `${id}-${++nextId}`;
      const row = el("div", { className: "dialog-row" }, el("label", { text: label, attrs: { for: input.id } }), input);
      if (extra) row.append(extra);
      form.append(row);
    },
  };
}

/** A "Browse…" button that fills `input` from a chooser; failures show in `status`. */
function browse(input: HTMLInputElement, status: HTMLElement, title: string, directory: boolean): HTMLButtonElement {
  const b = el("button", { text: "Browse…", attrs: { type: "button" } });
  b.addEventListener("click", () => {
    const options = directory ? { title, directory: true } : { title, filters: [programChooserFilter] };
    openDialog(input.value.trim() ? { ...options, defaultPath: input.value.trim() } : options)
      .then((answer) => {
        const path = chosenPaths(answer)[0];
        if (path) input.value = path;
      })
      .catch((error: unknown) => (status.textContent = failureText(error)));
  });
  return b;
}

/** Adds the status line and the Cancel and accept buttons, then shows the dialog until `wire`'s finish runs. */
function show<T>(form: Form, accept: string, first: HTMLElement, wire: (finish: (value: T | undefined) => void) => void): Promise<T | undefined> {
  return new Promise((resolve) => {
    let done = false;
    const finish = (value: T | undefined) => {
      if (done) return;
      done = true;
      closeModal(form.dialog);
      resolve(value);
    };
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    cancel.addEventListener("click", () => finish(undefined));
    form.form.append(form.status, el("div", { className: "dialog-buttons" }, cancel, el("button", { text: accept, className: "primary", attrs: { type: "submit" } })));
    wire(finish);
    openModal(form.dialog, () => finish(undefined));
    first.focus();
  });
}

export interface ProgramFields {
  executable: string;
  arguments: string[];
  directory: string;
}

/**
 * The tool dialog. With `tool` (or `newId` for a new one) it edits a
 * configured tool and answers the checked record; `check` may refuse it with
 * a sentence shown in the status line. Without, it is the program form.
 */
export function toolDialog(options: { tool?: ExternalTool; newId?: string; check?: (tool: ExternalTool) => void }): Promise<ExternalTool | undefined>;
export function toolDialog(options: { program: true }): Promise<ProgramFields | undefined>;
export function toolDialog(options: { tool?: ExternalTool; newId?: string; check?: (tool: ExternalTool) => void; program?: true }): Promise<ExternalTool | ProgramFields | undefined> {
  const program = options.program === true;
  const form = dialogForm(program ? programDialogTitle : "External tool", program ? "external-tool-settings program-form" : "external-tool-settings");
  // Saving checks the fields and names what is missing; the browser's own check of the required ones would refuse silently.
  form.form.noValidate = true;
  const given = options.tool;
  const name = el("input", { attrs: { type: "text", maxlength: "64", required: "" } });
  name.value = given?.name ?? "";
  const executable = el("input", { attrs: { type: "text", required: "", spellcheck: "false" } });
  executable.value = given?.executable ?? "";
  const args = el("textarea", { attrs: { rows: "4", spellcheck: "false", wrap: "off" } });
  args.value = given ? given.arguments.join("\n") : "";
  const directory = el("input", { attrs: { type: "text", spellcheck: "false" } });
  directory.value = given?.directory ?? "";
  const save = select(saveChoices, saveNames, given?.save ?? "none");
  const output = select(outputChoices, outputNames, given?.output ?? "tab");
  const encoding = select(encodingChoices, encodingNames, given?.encoding ?? "utf8");

  if (!program) form.field("Tool name", name);
  form.field("Executable", executable, browse(executable, form.status, "Executable", false));
  form.field("Arguments, one per line", args);
  form.field("Working folder", directory, browse(directory, form.status, "Working folder", true));
  form.form.append(
    el("details", {}, el("summary", { text: "File and project placeholders" }), el("p", { text: placeholderHelp }), el("p", { text: argumentHelp })),
  );
  if (!program) {
    form.field("Save before running", save);
    form.field("Output", output);
    form.field("Output encoding", encoding);
  }
  return show<ExternalTool | ProgramFields>(form, program ? "Run" : "Save tool", program ? executable : name, (finish) => {
    form.form.addEventListener("submit", (event) => {
      event.preventDefault();
      const argumentList = args.value === "" ? [] : args.value.split(/\r\n|\n|\r/);
      if (argumentList.length > maxArguments) {
        form.status.textContent = "Enter a tool name, executable, and valid options.";
        return;
      }
      const fields = { executable: executable.value.trim(), arguments: argumentList, directory: directory.value.trim() };
      if (program) {
        if (!isProgramPath(fields.executable)) {
          form.status.textContent = programPathRefusal;
          return;
        }
        finish(fields);
        return;
      }
      const record = readTool({
        id: given?.id ?? options.newId,
        name: name.value.trim(),
        ...fields,
        save: save.value,
        output: output.value,
        encoding: encoding.value as ToolOutputEncoding,
      });
      if (!record) {
        form.status.textContent = fields.executable !== "" && !isProgramPath(fields.executable) ? programPathRefusal : "Enter a tool name, executable, and valid options.";
        return;
      }
      try {
        options.check?.(record);
      } catch (error) {
        form.status.textContent = failureText(error);
        return;
      }
      finish(record);
    });
  });
}

export interface CommandEntry {
  command: string;
  directory: string;
  encoding: ToolOutputEncoding;
}

/** The "Run command" dialog; the command as typed, the folder trimmed. */
export function runCommandDialog(last: CommandEntry | undefined): Promise<CommandEntry | undefined> {
  const form = dialogForm("Run command", "run-command-dialog");
  const command = el("input", { attrs: { type: "text", required: "", spellcheck: "false" } });
  command.value = last?.command ?? "";
  const directory = el("input", { attrs: { type: "text", spellcheck: "false" } });
  directory.value = last?.directory ?? "";
  const encoding = select(encodingChoices, encodingNames, last?.encoding ?? "utf8");
  form.field("Command", command);
  form.field("Working folder", directory, browse(directory, form.status, "Working folder", true));
  form.field("Output encoding", encoding);
  return show<CommandEntry>(form, "Run", command, (finish) => {
    form.form.addEventListener("submit", (event) => {
      event.preventDefault();
      finish({ command: command.value, directory: directory.value.trim(), encoding: encoding.value as ToolOutputEncoding });
    });
  });
}
