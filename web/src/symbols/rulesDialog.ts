// View › Panels › Configure symbol groups…: the symbol rules as JSON, with
// the import of a word file's function list into rules for one extension.

import { openFile } from "../backend/documents";
import { chosenPaths, openDialog } from "../documents/services";
import { closeModal, el, failureText, openModal } from "../frame/api";
import { readJson } from "../settings/readers";
import { settings } from "../settings/store";
import { win } from "../tabs/window";
import { extensionOf, symbolRulesText } from "./client";
import { extensionShape, parseSymbolRules } from "./rules";
import { importReport, importWordFile } from "./wordFile";

const help =
  "Add a rule for each file extension, group name, and JavaScript regular expression. Rules replace built-in matching for their extensions. " +
  "The first capture group supplies the symbol name. Optional subgroups use opening and closing patterns to find symbols inside a parent. " +
  "Extensionless scripts with a recognized shebang use the interpreter's rule key, such as py, js, or sh. Use an empty array to restore built-in matching for all files.";

const sample = [
  {
    extension: "py",
    group: "Functions",
    pattern: String.raw`^\s*def\s+([A-Za-z_]\w*)`,
    subgroups: [{ group: "Parameters", open: String.raw`\(`, close: String.raw`\)`, pattern: String.raw`([A-Za-z_]\w*)\s*(?:[:=,)]|$)` }],
  },
];

let open: HTMLDialogElement | undefined;

export function openSymbolRulesDialog(onApplied: () => void): void {
  if (open?.isConnected) return;
  const dialog = el("dialog", { className: "shared-dialog symbol-rules-dialog", attrs: { "aria-labelledby": "symbol-rules-title" } });
  open = dialog;
  const textArea = el("textarea", { id: "symbol-rules-text", attrs: { rows: "9", spellcheck: "false", "aria-describedby": "symbol-rules-help" } });
  textArea.value = symbolRulesText();
  const extension = el("input", { id: "symbol-rules-extension", attrs: { type: "text", placeholder: "e.g. js" } });
  extension.value = win.active ? extensionOf(win.active.name) : "";
  const importButton = el("button", { text: "Import wordfile…", attrs: { type: "button" } });
  const status = el("p", { className: "symbol-rules-status", attrs: { role: "status" } });
  const alert = el("p", { className: "symbol-rules-alert", attrs: { role: "alert" } });
  const apply = el("button", { text: "Apply", attrs: { type: "button" } });
  apply.classList.add("default-answer");
  const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
  dialog.append(
    el("h2", { id: "symbol-rules-title", text: "Configure symbol groups" }),
    el(
      "div",
      { className: "dialog-body" },
      el("label", { attrs: { for: "symbol-rules-text" }, text: "Symbol rules (JSON)" }),
      textArea,
      el("p", { id: "symbol-rules-help", className: "dialog-hint", text: help }),
      el("pre", { className: "symbol-rules-sample", text: JSON.stringify(sample, null, 2) }),
      el("label", { attrs: { for: "symbol-rules-extension" }, text: "Wordfile target extension" }),
      el("div", { className: "symbol-rules-import" }, extension, importButton),
      status,
      alert,
    ),
    el("div", { className: "dialog-buttons" }, apply, cancel),
  );
  const close = () => {
    closeModal(dialog);
    if (open === dialog) open = undefined;
  };

  const showReport = (lines: string[]) => status.replaceChildren(...lines.map((line) => el("span", { className: "symbol-rules-line", text: line })));

  importButton.addEventListener("click", () => {
    void (async () => {
      alert.textContent = "";
      if (!extensionShape.test(extension.value.trim())) {
        alert.textContent = "Enter the file extension that should use the imported rules.";
        extension.focus();
        return;
      }
      importButton.disabled = true;
      try {
        const path = chosenPaths(
          await openDialog({ title: "Import wordfile", filters: [{ name: "Word files", extensions: ["txt", "uew"] }, { name: "All files", extensions: ["*"] }] }),
        )[0];
        if (!path || !dialog.isConnected) return;
        const opened = await openFile(path);
        if (!dialog.isConnected) return;
        if (opened.text === null) {
          alert.textContent = "Choose a supported text wordfile.";
          return;
        }
        const { rules, warnings } = importWordFile(opened.text, extension.value);
        if (rules.length === 0) {
          showReport(importReport(0, warnings));
          return;
        }
        const current = readJson(textArea.value);
        if (!Array.isArray(current)) {
          alert.textContent = "The current symbol rules must be a JSON array.";
          return;
        }
        textArea.value = JSON.stringify([...(current as unknown[]), ...rules], null, 2);
        const checked = parseSymbolRules(textArea.value);
        if (typeof checked === "string") alert.textContent = checked;
        showReport(importReport(rules.length, warnings));
      } catch (error) {
        alert.textContent = failureText(error);
      } finally {
        importButton.disabled = false;
      }
    })();
  });

  apply.addEventListener("click", () => {
    const checked = parseSymbolRules(textArea.value);
    if (typeof checked === "string") {
      alert.textContent = checked;
      return;
    }
    settings().setText("symbol-rules", textArea.value);
    close();
    onApplied();
  });
  cancel.addEventListener("click", close);
  openModal(dialog, close);
  textArea.focus();
}
