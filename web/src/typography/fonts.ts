// Font settings, the zoom size and the wheel-zoom sum: pure rules.

export type FontWeight = "normal" | "bold";

export interface FontChoice {
  family: string;
  size: number;
  weight: FontWeight;
  ligatures?: false;
}

export interface FontSettings {
  editor: FontChoice;
  fixed: FontChoice;
  print?: FontChoice;
}

export const pixelRange = { min: 9, max: 34 } as const;
export const pointRange = { min: 6, max: 48 } as const;
export const defaultFont: FontChoice = { family: "Consolas", size: 14, weight: "normal" };

const hasControl = (text: string) => [...text].some((c) => /\p{Cc}/u.test(c));

/** A family as stored (trimmed), or undefined when it is empty, too long or has control characters. */
export function validFamily(text: string): string | undefined {
  const family = text.trim();
  if (family.length < 1 || [...family].length > 80 || hasControl(family)) return undefined;
  return family;
}

export function readFont(value: unknown, range: { min: number; max: number }, ligatures: boolean): FontChoice | undefined {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return undefined;
  const r = value as Record<string, unknown>;
  const family = typeof r.family === "string" && r.family === r.family.trim() ? validFamily(r.family) : undefined;
  if (family === undefined) return undefined;
  if (typeof r.size !== "number" || !Number.isInteger(r.size) || r.size < range.min || r.size > range.max) return undefined;
  if (r.weight !== "normal" && r.weight !== "bold") return undefined;
  if (r.ligatures !== undefined && !(ligatures && r.ligatures === false)) return undefined;
  const font: FontChoice = { family, size: r.size, weight: r.weight };
  if (ligatures && r.ligatures === false) font.ligatures = false;
  return font;
}

export function readFontSettings(stored: unknown): FontSettings {
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return { editor: { ...defaultFont }, fixed: { ...defaultFont } };
  const r = stored as Record<string, unknown>;
  const settings: FontSettings = {
    editor: readFont(r.editor, pixelRange, true) ?? { ...defaultFont },
    fixed: readFont(r.fixed, pixelRange, false) ?? { ...defaultFont },
  };
  const print = readFont(r.print, pointRange, false);
  if (print) settings.print = print;
  return settings;
}

/** The printer font, derived from the editor font when none is stored. */
export function printFont(settings: FontSettings): FontChoice {
  return settings.print ?? { family: settings.editor.family, size: settings.editor.size * 0.75, weight: settings.editor.weight };
}

/** A family as a quoted style string. */
export function quotedFamily(family: string): string {
  return `"${family.replace(/["\\]/g, (c) => `\\${c}`)}"`;
}

export function fontStack(family: string): string {
  return `${quotedFamily(family)}, Consolas, "Cascadia Mono", "Liberation Mono", monospace`;
}

const clamp = (value: number) => Math.max(pixelRange.min, Math.min(pixelRange.max, value));

/** The zoom at start: the stored value when valid, else the editor font's size. */
export function startZoom(stored: string | undefined, editorSize: number): number {
  if (stored === undefined || !/^\d{1,2}$/.test(stored)) return editorSize;
  const value = Number(stored);
  return value >= pixelRange.min && value <= pixelRange.max ? value : editorSize;
}

export function zoomStep(zoom: number, step: 1 | -1): number {
  return clamp(zoom + step);
}

/** The fixed font's size follows the zoom offset. */
export function fixedSize(settings: FontSettings, zoom: number): number {
  return clamp(settings.fixed.size + zoom - settings.editor.size);
}

export interface WheelInput {
  deltaY: number;
  /** 0 pixels, 1 lines, 2 pages. */
  deltaMode: number;
  time: number;
}

/** Sums wheel deltas into zoom steps: restarts after 200 ms or a change of direction; 40 makes a step. */
export class WheelSum {
  private sum = 0;
  private last = -Infinity;

  add(input: WheelInput): 1 | -1 | 0 {
    const delta = input.deltaMode === 0 ? input.deltaY : input.deltaY * 40;
    if (input.time - this.last > 200 || Math.sign(delta) !== Math.sign(this.sum)) this.sum = 0;
    this.last = input.time;
    this.sum += delta;
    if (Math.abs(this.sum) < 40) return 0;
    const step = this.sum < 0 ? 1 : -1;
    this.sum = 0;
    return step;
  }
}
