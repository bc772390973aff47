// Format › Indentation, tabs, and wrap…: the default record or one
// extension's, applied to every tab whose record changed.

import { closeModal, el, formDialog, openModal } from "../frame/api";
import { settings } from "../settings/store";
import { win } from "../tabs/window";
import { applyTabFeatures } from "./features";
import { fileExtension, readIndentationSettings, storedRecord, type IndentRecord, type IndentStyle } from "./indentation";
import { general } from "./options";

function currentSettings() {
  const g = general();
  return readIndentationSettings(g.indentationSettings, g.legacyTabWidth, g.legacyWrap);
}

function store(defaults: IndentRecord, extensions: Map<string, IndentRecord>): void {
  settings().setJson("indentation-settings", {
    defaults: storedRecord(defaults),
    extensions: Object.fromEntries([...extensions].map(([ext, record]) => [ext, storedRecord(record)])),
  });
  applyTabFeatures();
}

let nextId = 0;

export function openIndentationDialog(): Promise<void> {
  const tab = win.active;
  const extension = tab ? fileExtension(tab.name) : undefined;
  const given = currentSettings();
  const id = `indent-${++nextId}`;
  return new Promise((resolve) => {
    const { dialog, form, field } = formDialog("indentation-dialog", `${id}-title`);
    const target = el("select");
    target.append(el("option", { text: "Default", attrs: { value: "" } }));
    if (extension) target.append(el("option", { text: `.${extension} files`, attrs: { value: extension } }));
    if (extension && given.extensions.has(extension)) target.value = extension;
    field("Apply to", target);
    const number = (min: number, max: number) => el("input", { attrs: { type: "number", min: String(min), max: String(max), step: "1" } });
    const tabWidth = number(1, 16);
    field("Tab display width", tabWidth);
    const style = el("select");
    for (const [value, label] of [["tabs", "Tabs"], ["spaces", "Spaces"], ["tabs-and-spaces", "Insert tabs, indent with spaces"]] as const) {
      style.append(el("option", { text: label, attrs: { value } }));
    }
    field("Indentation", style);
    const indentWidth = number(1, 16);
    const indentRow = field("Spaces per indent", indentWidth);
    const autoIndent = el("input", { attrs: { type: "checkbox" } });
    field("Indent new lines automatically", autoIndent);
    const wrap = el("input", { attrs: { type: "checkbox" } });
    field("Enable word wrap by default", wrap);
    const wrapColumn = number(0, 20000);
    field("Wrap column (0 uses the pane width and global limit)", wrapColumn);
    const error = el("p", { className: "dialog-hint", attrs: { role: "alert" } });
    form.append(error);

    const recordOf = (ext: string) => (ext ? given.extensions.get(ext) : undefined) ?? given.defaults;
    const fill = () => {
      const r = recordOf(target.value);
      tabWidth.value = String(r.tabWidth);
      style.value = r.style;
      indentWidth.value = String(r.indentWidth);
      autoIndent.checked = r.autoIndent;
      wrap.checked = r.wrap;
      wrapColumn.value = String(r.wrapColumn ?? 0);
      indentRow.hidden = style.value === "tabs";
      reset.hidden = !(target.value && given.extensions.has(target.value));
    };
    style.addEventListener("change", () => (indentRow.hidden = style.value === "tabs"));
    target.addEventListener("change", fill);

    const finish = () => {
      closeModal(dialog);
      resolve();
    };
    const reset = el("button", { text: "Use defaults for this extension", attrs: { type: "button" } });
    reset.addEventListener("click", () => {
      const extensions = new Map(given.extensions);
      extensions.delete(target.value);
      store(given.defaults, extensions);
      finish();
    });
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    cancel.addEventListener("click", finish);
    const apply = el("button", { text: "Apply", className: "primary", attrs: { type: "submit" } });
    form.append(el("div", { className: "dialog-buttons" }, reset, cancel, apply));
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      const whole = (input: HTMLInputElement, min: number, max: number) => {
        const value = Number(input.value);
        return Number.isInteger(value) && value >= min && value <= max ? value : undefined;
      };
      const width = whole(tabWidth, 1, 16);
      const indent = whole(indentWidth, 1, 16) ?? recordOf(target.value).indentWidth;
      const column = whole(wrapColumn, 0, 20000);
      if (width === undefined || column === undefined) {
        error.textContent = "Enter a tab width from 1 to 16 and a wrap column from 0 to 20,000.";
        return;
      }
      const record: IndentRecord = {
        tabWidth: width,
        indentWidth: indent,
        autoIndent: autoIndent.checked,
        style: style.value as IndentStyle,
        wrap: wrap.checked,
      };
      if (column > 0) record.wrapColumn = column;
      const extensions = new Map(given.extensions);
      if (target.value) extensions.set(target.value, record);
      store(target.value ? given.defaults : record, extensions);
      finish();
    });
    dialog.append(el("h2", { id: `${id}-title`, text: "Indentation, tabs, and wrap" }), form);
    fill();
    openModal(dialog, finish);
    tabWidth.focus();
  });
}
