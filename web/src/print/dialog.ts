// The "Page setup" dialog: the print settings, stored on Apply.

import { closeModal, el, openModal } from "../frame/api";
import {
  convertShown,
  enteredMargin,
  printSettings,
  shownMargin,
  sides,
  storePrintSettings,
  validBreakCode,
  type MarginUnit,
  type PrintSettings,
} from "./settings";

let nextId = 0;

const sideLabels = { top: "Top", right: "Right", bottom: "Bottom", left: "Left" } as const;

/** Opens the dialog; `applied` runs after Apply when the break code changed. */
export function openPageSetup(breakCodeChanged: () => void): Promise<void> {
  const given = printSettings();
  const id = `page-setup-${++nextId}`;
  return new Promise((resolve) => {
    const dialog = el("dialog", { className: "shared-dialog page-setup-dialog", attrs: { "aria-labelledby": `${id}-title` } });
    // Blank or negative margins and an invalid break code are dealt with on Apply, not refused by the form.
    const form = el("form", { className: "dialog-form", attrs: { novalidate: "" } });
    const control = (label: string, input: HTMLInputElement | HTMLSelectElement, into: HTMLElement = form) => {
      input.id = `${id}-${++nextId}`;
      const row = el("div", { className: "dialog-row" });
      const caption = el("label", { text: label, attrs: { for: input.id } });
      if (input instanceof HTMLInputElement && input.type === "checkbox") row.append(input, caption);
      else row.append(caption, input);
      into.append(row);
      return input;
    };
    const check = (label: string, on: boolean, into?: HTMLElement) => {
      const box = el("input", { attrs: { type: "checkbox" } });
      box.checked = on;
      return control(label, box, into) as HTMLInputElement;
    };
    const wrap = check("Wrap text when printing", given.wrap);
    const lineNumbers = check("Print line numbers", given.lineNumbers);
    const syntax = check("Print syntax highlighting", given.syntaxHighlighting);
    const colors = check("Use the editor theme for printed text and background", given.editorColors);
    const breaks = check("Use page break character", given.pageBreaks);
    const code = control(
      "Page break character (decimal ASCII code)",
      el("input", { attrs: { type: "number", min: "0", max: "127", step: "1" } }),
    ) as HTMLInputElement;
    code.value = String(given.breakCode);
    form.append(el("p", { className: "dialog-hint", text: "Codes 10 (LF) and 13 (CR) both match editor line breaks." }));
    const followBreaks = () => (code.disabled = !breaks.checked);
    breaks.addEventListener("change", followBreaks);
    followBreaks();

    const margins = el("fieldset", { className: "dialog-group" }, el("legend", { text: "Margins" }));
    form.append(margins);
    const unit = el("select");
    unit.append(el("option", { text: "Millimeters", attrs: { value: "mm" } }), el("option", { text: "Inches", attrs: { value: "in" } }));
    unit.value = given.marginUnit;
    control("Units", unit, margins);
    const sideInputs = sides.map((side) => {
      const input = el("input", { attrs: { type: "number", min: "0", step: "any", placeholder: "Default" } });
      input.value = shownMargin(given.margins[side], given.marginUnit);
      return control(sideLabels[side], input, margins) as HTMLInputElement;
    });
    let shownUnit: MarginUnit = given.marginUnit;
    unit.addEventListener("change", () => {
      const to = unit.value as MarginUnit;
      for (const input of sideInputs) input.value = convertShown(input.value, shownUnit, to);
      shownUnit = to;
    });

    const text = (label: string, value: string, placeholder: string) => {
      const input = el("input", { attrs: { type: "text", placeholder } });
      input.value = value;
      return control(label, input) as HTMLInputElement;
    };
    const header = text("Page header", given.header, "&l&n");
    const headerRule = check("Draw a line below the header", given.headerRule);
    const footer = text("Page footer", given.footer, "&r&p of &t");
    const footerRule = check("Draw a line above the footer", given.footerRule);
    form.append(
      el("p", {
        className: "dialog-hint",
        text: "&l, &c, &r set alignment. &n inserts the file name, &f the path, &fl the first line, &p the page number, and &t the total page count. %x inserts the date, %X the time, and %c both.",
      }),
    );
    const dateSource = el("select");
    dateSource.append(
      el("option", { text: "Time of printing", attrs: { value: "system" } }),
      el("option", { text: "File modification time", attrs: { value: "file" } }),
    );
    dateSource.value = given.dateSource;
    control("Header and footer date", dateSource);

    const finish = () => {
      closeModal(dialog);
      resolve();
    };
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    cancel.addEventListener("click", finish);
    const apply = el("button", { text: "Apply", className: "primary", attrs: { type: "submit" } });
    form.append(el("div", { className: "dialog-buttons" }, cancel, apply));
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      const entered = code.value.trim() === "" ? NaN : Number(code.value);
      const next: PrintSettings = {
        margins: {},
        marginUnit: unit.value as MarginUnit,
        header: header.value,
        footer: footer.value,
        headerRule: headerRule.checked,
        footerRule: footerRule.checked,
        dateSource: dateSource.value === "file" ? "file" : "system",
        wrap: wrap.checked,
        lineNumbers: lineNumbers.checked,
        syntaxHighlighting: syntax.checked,
        editorColors: colors.checked,
        pageBreaks: breaks.checked,
        breakCode: validBreakCode(entered) ? entered : given.breakCode,
      };
      sides.forEach((side, i) => {
        const mm = enteredMargin(sideInputs[i]!.value, next.marginUnit);
        if (mm !== undefined) next.margins[side] = mm;
      });
      storePrintSettings(next);
      if (next.breakCode !== given.breakCode) breakCodeChanged();
      finish();
    });
    dialog.append(el("h2", { id: `${id}-title`, text: "Page setup" }), form);
    openModal(dialog, finish);
    wrap.focus();
  });
}
