// The text area's typography: font variables on the editing area, the zoom,
// line spacing and wheel zoom, and the font dialogs.

import { closeModal, el, openModal, promptDialog } from "../frame/api";
import { settings } from "../settings/store";
import { win } from "../tabs/window";
import {
  fixedSize,
  fontStack,
  pixelRange,
  pointRange,
  printFont,
  readFontSettings,
  startZoom,
  validFamily,
  WheelSum,
  zoomStep,
  type FontChoice,
  type FontSettings,
} from "./fonts";

export const fonts = (): FontSettings => readFontSettings(settings().json("fonts"));

let zoom: number | undefined;

export function zoomSize(): number {
  zoom ??= startZoom(settings().text("zoom"), fonts().editor.size);
  return zoom;
}

/** Sets the variables on the editing area; every pane measures again. */
export function applyTypography(): void {
  const area = document.getElementById("editing-area");
  if (!area) return;
  const f = fonts();
  const size = zoomSize();
  const spacing = settings().choice("line-spacing", ["1", "1.5", "2"] as const, "1");
  const vars: Record<string, string> = {
    "--editor-font-family": fontStack(f.editor.family),
    "--editor-font-size": `${size}px`,
    "--editor-font-weight": f.editor.weight,
    "--editor-ligatures": f.editor.ligatures === false ? "none" : "normal",
    "--fixed-editor-font-family": fontStack(f.fixed.family),
    "--fixed-editor-font-size": `${fixedSize(f, size)}px`,
    "--fixed-editor-font-weight": f.fixed.weight,
    "--editor-line-spacing": spacing,
  };
  for (const [name, value] of Object.entries(vars)) area.style.setProperty(name, value);
  for (const pane of win.panes) pane.requestMeasure();
}

export function setZoom(size: number): void {
  zoom = size;
  settings().setNumber("zoom", size);
  applyTypography();
}

export const zoomIn = () => setZoom(zoomStep(zoomSize(), 1));
export const zoomOut = () => setZoom(zoomStep(zoomSize(), -1));
export const resetZoom = () => setZoom(fonts().editor.size);

export function setLineSpacing(value: "1" | "1.5" | "2"): void {
  settings().setText("line-spacing", value);
  applyTypography();
}

export function resetFonts(): void {
  settings().remove("fonts");
  resetZoom();
}

export async function askEditorFontSize(): Promise<void> {
  const answer = await promptDialog({ title: "Editor font size", label: "Size in pixels", initial: String(zoomSize()), accept: "Apply" });
  if (answer === undefined) return;
  const text = answer.trim();
  const size = /^\d{1,2}$/.test(text) ? Number(text) : NaN;
  if (!(size >= pixelRange.min && size <= pixelRange.max)) throw "Enter a size from 9 to 34.";
  setZoom(size);
}

const wheelSum = new WheelSum();

/** Ctrl+wheel over the text, the hex data or the large-text view zooms the text and never the page. */
export function installWheelZoom(area: HTMLElement): void {
  area.addEventListener(
    "wheel",
    (event) => {
      if (!event.ctrlKey) return;
      if (!(event.target instanceof Element) || !event.target.closest(".cm-scroller, .hex-data, .large-text-view")) return;
      event.preventDefault();
      if (settings().flag("disable-wheel-zoom", false)) return;
      const step = wheelSum.add({ deltaY: event.deltaY, deltaMode: event.deltaMode, time: event.timeStamp });
      if (step !== 0) setZoom(zoomStep(zoomSize(), step));
    },
    { passive: false, capture: true },
  );
}

export type FontKind = "editor" | "fixed" | "print";

const dialogTitles: Record<FontKind, string> = { editor: "Editor font", fixed: "Hex and column font", print: "Printer font" };
const suggestions = ["Cascadia Mono", "Consolas", "Courier New", "Liberation Mono", "Lucida Console", "Segoe UI"];
const previewText = "0123456789  AaBbCc  [ ] { }  => != <=";

let dialogId = 0;

/** The font dialog; resolves once it closed (applied or not). */
export function openFontDialog(kind: FontKind): Promise<void> {
  const current = fonts();
  const font: FontChoice = kind === "print" ? printFont(current) : current[kind];
  const range = kind === "print" ? pointRange : pixelRange;
  const unit = kind === "print" ? "pt" : "px";
  const id = `font-${++dialogId}`;
  return new Promise((resolve) => {
    const dialog = el("dialog", { className: "shared-dialog font-dialog", attrs: { "aria-labelledby": `${id}-title` } });
    // The size's range is checked on Apply, with the sentence that names it.
    const form = el("form", { className: "dialog-form", attrs: { novalidate: "" } });
    const list = el("datalist", { id: `${id}-list` });
    for (const name of suggestions) list.append(el("option", { attrs: { value: name } }));
    const family = el("input", { id: `${id}-family`, attrs: { type: "text", maxlength: "80", list: list.id, spellcheck: "false" } });
    family.value = font.family;
    const size = el("input", { id: `${id}-size`, attrs: { type: "number", min: String(range.min), max: String(range.max), step: "1" } });
    size.value = String(Math.round(font.size));
    const weight = el("select", { id: `${id}-weight` });
    weight.append(el("option", { text: "Regular", attrs: { value: "normal" } }), el("option", { text: "Bold", attrs: { value: "bold" } }));
    weight.value = font.weight;
    const ligatures = el("input", { id: `${id}-ligatures`, attrs: { type: "checkbox" } });
    ligatures.checked = font.ligatures !== false;
    const preview = el("p", { className: "font-preview", text: previewText });
    const error = el("p", { className: "dialog-hint", attrs: { role: "alert" } });
    form.append(
      el("label", { text: "Font family", attrs: { for: family.id } }), family, list,
      el("label", { text: kind === "print" ? "Size (points)" : "Size (pixels)", attrs: { for: size.id } }), size,
      el("label", { text: "Weight", attrs: { for: weight.id } }), weight,
    );
    if (kind === "editor") {
      form.append(el("label", { className: "check-row" }, ligatures, el("span", { text: "Show ligatures (such as => and != in fonts like Cascadia Code)" })));
    }
    if (kind === "fixed") form.append(el("p", { className: "dialog-hint", text: "Choose a monospaced font for hex and column alignment." }));
    form.append(preview, error);
    const showPreview = () => {
      preview.style.fontFamily = fontStack(family.value.trim() || "monospace");
      preview.style.fontSize = `${size.value}${unit}`;
      preview.style.fontWeight = weight.value;
      preview.style.fontVariantLigatures = kind === "editor" && !ligatures.checked ? "none" : "normal";
    };
    form.addEventListener("input", showPreview);
    showPreview();

    const finish = () => {
      closeModal(dialog);
      resolve();
    };
    const buttons = el("div", { className: "dialog-buttons" });
    if (kind === "print") {
      const useEditor = el("button", { text: "Use editor font", attrs: { type: "button" } });
      useEditor.addEventListener("click", () => {
        const { print: _print, ...rest } = fonts();
        settings().setJson("fonts", rest);
        finish();
      });
      buttons.append(useEditor);
    }
    const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
    cancel.addEventListener("click", finish);
    const apply = el("button", { text: "Apply", className: "primary", attrs: { type: "submit" } });
    buttons.append(cancel, apply);
    form.append(buttons);
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      const name = validFamily(family.value);
      const value = Number(size.value);
      if (name === undefined || !Number.isInteger(value) || value < range.min || value > range.max) {
        error.textContent = "Enter a font family and a size in the displayed range.";
        return;
      }
      const chosen: FontChoice = { family: name, size: value, weight: weight.value === "bold" ? "bold" : "normal" };
      if (kind === "editor" && !ligatures.checked) chosen.ligatures = false;
      settings().setJson("fonts", { ...fonts(), [kind]: chosen });
      if (kind === "editor") resetZoom();
      else applyTypography();
      finish();
    });
    dialog.append(el("h2", { id: `${id}-title`, text: dialogTitles[kind] }), form);
    openModal(dialog, finish);
    family.focus();
  });
}
