// The theme colour editor: the 26 colours of the theme in use, every change
// shown at once and kept per theme apart from the theme's own colours.

import { openFile, resolveSaveDestination, saveFile } from "../backend/documents";
import { chosenPaths, openDialog, saveDialog } from "../documents/services";
import { closeModal, el, failureText, openModal, showMessage } from "../frame/api";
import { win } from "../tabs/window";
import { baseLabels, type BaseTheme } from "./builtins";
import {
  colorKeys, colorLabels, compose, mix, normalizeColor, readComputedColor, type ColorKey, type ColorMap,
} from "./colors";
import { readThemeFile, themeFileText } from "./files";
import {
  findTheme, hardToReadText, lowContrastCheck, notifyApplied, restoreAccent, setRootColors,
  storeChanges, storedChanges, styleSheetColors, textContrast, theme,
} from "./runtime";

export interface EditedTheme {
  id: string;
  base: BaseTheme;
  label: string;
  own: ColorMap;
}

/** The current theme as the editor edits it: a record, or the base theme in effect. */
export function editedTheme(): EditedTheme {
  const record = findTheme(theme.current);
  if (record) return { id: record.id, base: record.base, label: record.name, own: record.colors };
  return { id: theme.base, base: theme.base, label: baseLabels[theme.base], own: {} };
}

export const labelPhrase = (label: string) => (/\btheme$/i.test(label) ? `the ${label}` : `the ${label} theme`);
const basePhrase = (base: BaseTheme) => `the ${baseLabels[base].toLowerCase()} theme`;

/** Each key's colour without changes, and whether the theme itself gives it. */
export function themeColors(own: ColorMap, sheet: Record<ColorKey, string>): { colors: Record<ColorKey, string>; given: Set<ColorKey> } {
  const value = (key: ColorKey) => own[key] ?? sheet[key] ?? "";
  const opaque = (key: ColorKey) => readComputedColor(value(key)) ?? "#000000";
  const base = opaque("base");
  const text = opaque("text");
  const muted = opaque("muted");
  const accent = opaque("accent");
  const panel = readComputedColor(value("panel")) ?? base;
  const defaults: Partial<Record<ColorKey, string>> = {
    selection: mix(base, accent, 0.26),
    "line-highlight": mix(base, accent, 0.07),
    cursor: text,
    gutter: base,
    "gutter-text": muted,
    "tab-active": base,
    status: panel,
    "status-text": muted,
    "find-match": compose("#ffff0054", base),
    invisible: "#aaaaaa",
    "diff-added": mix(base, "#3e9f63", 0.22),
    "diff-removed": mix(base, "#ce524a", 0.2),
    "syntax-type": accent,
    "syntax-comment": muted,
  };
  const colors = {} as Record<ColorKey, string>;
  const given = new Set<ColorKey>();
  for (const key of colorKeys) {
    const v = value(key);
    if (v !== "") given.add(key);
    colors[key] = normalizeColor(v) ?? (v !== "" ? readComputedColor(v) : undefined) ?? defaults[key] ?? "#000000";
  }
  return { colors, given };
}

function repaintAction(): void {
  notifyApplied();
  lowContrastCheck();
  const ratio = textContrast();
  if (ratio !== undefined && ratio < 4.5) showMessage(hardToReadText(ratio));
}

async function readText(path: string): Promise<string | undefined> {
  const opened = await openFile(path);
  return typeof opened.text === "string" ? opened.text : undefined;
}

async function importFile(): Promise<string | undefined> {
  const path = chosenPaths(await openDialog({ filters: [{ name: "Brightquill theme", extensions: ["brightquill-theme", "json"] }] }))[0];
  if (!path) return undefined;
  const text = await readText(path).catch(() => undefined);
  if (text === undefined) throw "This is not a readable theme file.";
  return text;
}

async function exportFile(label: string, text: string): Promise<void> {
  const chosen = await saveDialog({
    defaultPath: `${label}.brightquill-theme`,
    filters: [{ name: "Brightquill theme", extensions: ["brightquill-theme"] }],
  });
  if (!chosen) return;
  const path = await resolveSaveDestination(chosen);
  if (win.tabs.some((tab) => tab.path === path)) throw "Choose a path outside the open documents.";
  await saveFile(path, text, null);
  showMessage(`Theme saved to ${path.slice(path.lastIndexOf("/") + 1)}`);
}

export function openColorEditor(): HTMLDialogElement {
  const edited = editedTheme();
  const override = theme.accentOverride;
  const working: ColorMap = { ...(storedChanges()[edited.id] ?? {}) };
  const { colors: themeColor, given } = themeColors(edited.own, styleSheetColors());

  const dialog = el("dialog", { className: "shared-dialog theme-editor", attrs: { "aria-labelledby": "theme-editor-title" } });
  dialog.append(
    el("h2", { id: "theme-editor-title", text: `Theme colors: ${edited.label}` }),
    el("p", {
      className: "dialog-text",
      text: `Changes show as you make them and are kept for ${labelPhrase(edited.label)}. The accent color is on the toolbar.`,
    }),
  );
  const grid = el("div", { className: "theme-editor-grid" });
  const rows = new Map<ColorKey, { picker: HTMLInputElement; hex: HTMLInputElement; reset: HTMLButtonElement }>();

  const repaint = () => {
    setRootColors({ ...edited.own, ...working });
    repaintAction();
  };
  const showRow = (key: ColorKey) => {
    const row = rows.get(key)!;
    const value = working[key] ?? themeColor[key];
    row.picker.value = value.slice(0, 7);
    if (normalizeColor(row.hex.value) !== value) row.hex.value = value;
    row.reset.style.visibility = working[key] ? "visible" : "hidden";
  };
  const setKey = (key: ColorKey, value: string | undefined) => {
    if (value !== undefined && (value !== themeColor[key] || !given.has(key))) working[key] = value;
    else delete working[key];
    showRow(key);
    repaint();
  };

  for (const key of colorKeys) {
    const label = colorLabels[key];
    const picker = el("input", { id: `theme-color-${key}`, attrs: { type: "color" } });
    const hex = el("input", {
      className: "theme-color-hex",
      attrs: { type: "text", maxlength: "9", "aria-label": `${label} (hex)`, spellcheck: "false" },
    });
    const reset = el("button", {
      className: "theme-color-reset",
      text: "↺",
      attrs: { type: "button", title: "Use the theme's own color", "aria-label": `Reset ${label}` },
    });
    picker.addEventListener("input", () => setKey(key, normalizeColor(picker.value)));
    hex.addEventListener("input", () => {
      const value = normalizeColor(hex.value);
      hex.classList.toggle("invalid", !value);
      if (value) setKey(key, value);
    });
    hex.addEventListener("blur", () => {
      hex.classList.remove("invalid");
      showRow(key);
    });
    reset.addEventListener("click", () => setKey(key, undefined));
    grid.append(el("label", { text: label, attrs: { for: `theme-color-${key}` } }), picker, hex, reset);
    rows.set(key, { picker, hex, reset });
  }
  dialog.append(grid);

  const button = (text: string) => el("button", { text, attrs: { type: "button" } });
  const resetAll = button("Reset all");
  const importButton = button("Import…");
  const exportButton = button("Export…");
  const cancel = button("Cancel");
  const save = button("Save");
  save.classList.add("primary");
  dialog.append(el("div", { className: "dialog-buttons theme-editor-buttons" }, resetAll, importButton, exportButton, el("span", { className: "spacer" }), cancel, save));

  const showAll = () => {
    for (const key of colorKeys) showRow(key);
  };
  resetAll.addEventListener("click", () => {
    for (const key of colorKeys) delete working[key];
    showAll();
    repaint();
  });
  importButton.addEventListener("click", () => {
    void (async () => {
      try {
        const text = await importFile();
        if (text === undefined) return;
        const data = readThemeFile(text);
        for (const key of colorKeys) delete working[key];
        Object.assign(working, data.colors);
        showAll();
        repaint();
        if (data.base !== edited.base) {
          showMessage(`This theme was made for ${basePhrase(data.base)}; its colors now apply to ${edited.label}.`);
        }
      } catch (error) {
        showMessage(failureText(error));
      }
    })();
  });
  exportButton.addEventListener("click", () => {
    exportFile(edited.label, themeFileText(edited.base, { ...edited.own, ...working }, edited.label)).catch((error: unknown) =>
      showMessage(failureText(error)),
    );
  });

  const close = (keep: boolean) => {
    if (keep) storeChanges(edited.id, working);
    else setRootColors({ ...edited.own, ...(storedChanges()[edited.id] ?? {}) });
    repaintAction();
    restoreAccent(override);
    closeModal(dialog);
  };
  cancel.addEventListener("click", () => close(false));
  save.addEventListener("click", () => close(true));
  openModal(dialog, () => close(false));
  showAll();
  rows.get("base")!.picker.focus();
  return dialog;
}
