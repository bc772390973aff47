// Print settings ("brightquill-print-settings"): read field by field, each
// falling back to its default, and the margins shown in either unit.

import { settings } from "../settings/store";

export type Side = "top" | "right" | "bottom" | "left";
export const sides: readonly Side[] = ["top", "right", "bottom", "left"];
export type MarginUnit = "mm" | "in";

export interface PrintSettings {
  /** Millimetres; an absent side uses the printer's default. */
  margins: Partial<Record<Side, number>>;
  marginUnit: MarginUnit;
  header: string;
  footer: string;
  headerRule: boolean;
  footerRule: boolean;
  dateSource: "system" | "file";
  wrap: boolean;
  lineNumbers: boolean;
  syntaxHighlighting: boolean;
  editorColors: boolean;
  pageBreaks: boolean;
  breakCode: number;
}

export const defaultPrintSettings: PrintSettings = {
  margins: {},
  marginUnit: "mm",
  header: "",
  footer: "",
  headerRule: false,
  footerRule: false,
  dateSource: "system",
  wrap: true,
  lineNumbers: false,
  syntaxHighlighting: false,
  editorColors: false,
  pageBreaks: true,
  breakCode: 12,
};

export const validBreakCode = (code: unknown): code is number =>
  typeof code === "number" && Number.isInteger(code) && code >= 0 && code <= 127;

const validMargin = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value >= 0;

export function readPrintSettings(stored: unknown): PrintSettings {
  const read: PrintSettings = { ...defaultPrintSettings, margins: {} };
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return read;
  const r = stored as Record<string, unknown>;
  if (typeof r.margins === "object" && r.margins !== null && !Array.isArray(r.margins)) {
    const given = r.margins as Record<string, unknown>;
    for (const side of sides) {
      const value = given[side];
      if (validMargin(value)) read.margins[side] = value;
    }
  }
  if (r.marginUnit === "mm" || r.marginUnit === "in") read.marginUnit = r.marginUnit;
  if (r.dateSource === "system" || r.dateSource === "file") read.dateSource = r.dateSource;
  for (const key of ["header", "footer"] as const) if (typeof r[key] === "string") read[key] = r[key];
  for (const key of ["headerRule", "footerRule", "wrap", "lineNumbers", "syntaxHighlighting", "editorColors", "pageBreaks"] as const) {
    if (typeof r[key] === "boolean") read[key] = r[key];
  }
  if (validBreakCode(r.breakCode)) read.breakCode = r.breakCode;
  return read;
}

export const printSettings = (): PrintSettings => readPrintSettings(settings().jsonRecord("print-settings"));

export function storePrintSettings(value: PrintSettings): void {
  settings().setJson("print-settings", value);
}

/** The character that breaks pages: the code, with a carriage return read as a line feed. */
export const breakCharacter = (code: number): string => String.fromCharCode(code === 13 ? 10 : code);

const millimetresPerInch = 25.4;

/** A stored margin as the dialog shows it: inches rounded to 6 decimals, no trailing zeros. */
export function shownMargin(mm: number | undefined, unit: MarginUnit): string {
  if (mm === undefined) return "";
  const value = unit === "in" ? Number((mm / millimetresPerInch).toFixed(6)) : mm;
  return String(value);
}

/** An entered margin in millimetres; blank, negative or unreadable ones are dropped. */
export function enteredMargin(text: string, unit: MarginUnit): number | undefined {
  const trimmed = text.trim();
  if (trimmed === "") return undefined;
  const value = Number(trimmed);
  if (!Number.isFinite(value) || value < 0) return undefined;
  return unit === "in" ? value * millimetresPerInch : value;
}

/** An entered value shown in the other unit. */
export function convertShown(text: string, from: MarginUnit, to: MarginUnit): string {
  if (from === to) return text;
  const mm = enteredMargin(text, from);
  if (mm === undefined) return text;
  return to === "in" ? shownMargin(mm, "in") : String(Number(mm.toFixed(6)));
}
