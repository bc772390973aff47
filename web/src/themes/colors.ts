// The 26 theme colours and the arithmetic on them: normalising, composing,
// mixing, luminance and contrast, and reading computed colours back.

export const colorKeys = [
  "base", "panel", "control", "hover", "edge", "text", "muted", "accent", "selection", "line-highlight", "cursor",
  "gutter", "gutter-text", "tab-active", "status", "status-text", "find-match", "invisible", "diff-added",
  "diff-removed", "syntax-keyword", "syntax-string", "syntax-number", "syntax-function", "syntax-type",
  "syntax-comment",
] as const;
export type ColorKey = (typeof colorKeys)[number];
export type ColorMap = Partial<Record<ColorKey, string>>;

export const colorLabels: Record<ColorKey, string> = {
  base: "Text background",
  panel: "Sidebars, tabs and bars",
  control: "Boxes and buttons",
  hover: "Highlights under the pointer",
  edge: "Borders",
  text: "Text",
  muted: "Dimmed text",
  accent: "Accent",
  selection: "Selected text",
  "line-highlight": "Current line",
  cursor: "Cursor",
  gutter: "Line number background",
  "gutter-text": "Line numbers",
  "tab-active": "Current tab",
  status: "Status bar",
  "status-text": "Status bar text",
  "find-match": "Find matches",
  invisible: "Spaces, tabs and hidden characters",
  "diff-added": "Compare: added lines",
  "diff-removed": "Compare: removed lines",
  "syntax-keyword": "Keywords",
  "syntax-string": "Strings",
  "syntax-number": "Numbers and constants",
  "syntax-function": "Functions and properties",
  "syntax-type": "Types, classes and tags",
  "syntax-comment": "Comments",
};

/** "#rrggbb" or "#rrggbbaa" in lower case, or undefined for anything that is no colour. */
export function normalizeColor(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const text = value.trim();
  if (!/^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(text)) return undefined;
  let hex = text.slice(1).toLowerCase();
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join("");
  if (hex.length === 8 && hex.endsWith("ff")) hex = hex.slice(0, 6);
  return `#${hex}`;
}

/** Only the 26 keys, each with a normalised colour. */
export function normalizeColorMap(value: unknown): ColorMap {
  const out: ColorMap = {};
  if (!value || typeof value !== "object" || Array.isArray(value)) return out;
  for (const key of colorKeys) {
    if (!Object.prototype.hasOwnProperty.call(value, key)) continue;
    const color = normalizeColor((value as Record<string, unknown>)[key]);
    if (color) out[key] = color;
  }
  return out;
}

export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

/** The channels of a normalised colour (alpha 0 to 1). */
export function rgba(color: string): Rgba {
  const hex = color.slice(1);
  const channel = (at: number) => parseInt(hex.slice(at, at + 2), 16);
  return { r: channel(0), g: channel(2), b: channel(4), a: hex.length === 8 ? channel(6) / 255 : 1 };
}

const hex2 = (n: number) => Math.max(0, Math.min(255, Math.round(n))).toString(16).padStart(2, "0");
export const hexOf = (c: { r: number; g: number; b: number }) => `#${hex2(c.r)}${hex2(c.g)}${hex2(c.b)}`;

/** `front` composed over `back` by the front's alpha; the back's alpha is not used. */
export function compose(front: string, back: string): string {
  const f = rgba(front);
  const b = rgba(back);
  const mixOne = (x: number, y: number) => f.a * x + (1 - f.a) * y;
  return hexOf({ r: mixOne(f.r, b.r), g: mixOne(f.g, b.g), b: mixOne(f.b, b.b) });
}

/** `from` moved `fraction` (0 to 1) of the way toward `to`. */
export function mix(from: string, to: string, fraction: number): string {
  const f = rgba(from);
  const t = rgba(to);
  const one = (x: number, y: number) => x + (y - x) * fraction;
  return hexOf({ r: one(f.r, t.r), g: one(f.g, t.g), b: one(f.b, t.b) });
}

/** The WCAG relative luminance of the colour's channels. */
export function luminance(color: string): number {
  const { r, g, b } = rgba(color);
  const linear = (c: number) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

/** The contrast ratio of the foreground over the background, both composed over white first. */
export function contrastRatio(foreground: string, background: string): number {
  const back = compose(background, "#ffffff");
  const front = compose(foreground, back);
  const a = luminance(front);
  const b = luminance(back);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

/**
 * A computed colour as opaque "#rrggbb": hex, rgb()/rgba() by their first
 * three numbers, or color(srgb r g b / a) by its three fractions; else undefined.
 */
export function readComputedColor(value: string): string | undefined {
  const text = value.trim();
  if (text.startsWith("#")) {
    const normal = normalizeColor(text);
    return normal ? normal.slice(0, 7) : undefined;
  }
  const numbers = (inner: string) => inner.split(/[\s,/]+/).filter((part) => part !== "").slice(0, 3).map(Number);
  const functional = /^rgba?\(([^)]*)\)$/i.exec(text);
  if (functional) {
    const [r, g, b] = numbers(functional[1]!);
    if ([r, g, b].some((n) => n === undefined || !Number.isFinite(n))) return undefined;
    return hexOf({ r: r!, g: g!, b: b! });
  }
  const srgb = /^color\(\s*srgb\s+([^)]*)\)$/i.exec(text);
  if (srgb) {
    const [r, g, b] = numbers(srgb[1]!);
    if ([r, g, b].some((n) => n === undefined || !Number.isFinite(n))) return undefined;
    return hexOf({ r: r! * 255, g: g! * 255, b: b! * 255 });
  }
  return undefined;
}

/** The contrast of two computed colours; undefined when either cannot be read. */
export function computedContrast(foreground: string, background: string): number | undefined {
  const f = readComputedColor(foreground);
  const b = readComputedColor(background);
  return f && b ? contrastRatio(f, b) : undefined;
}
