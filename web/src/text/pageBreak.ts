// The effective page-break character of the print settings.

import { settings } from "../settings/store";

export const defaultBreakCode = 12;

/** The stored break code, read from "brightquill-print-settings": a CR counts as LF. */
export function breakCodeOf(stored: unknown): number {
  const code = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>).breakCode : undefined;
  if (typeof code !== "number" || !Number.isInteger(code) || code < 0 || code > 127) return defaultBreakCode;
  return code === 13 ? 10 : code;
}

export function pageBreakCharacter(): string {
  return String.fromCodePoint(breakCodeOf(settings().json("print-settings")));
}
