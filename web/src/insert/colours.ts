// Colour values: recognition from a text (the editor's own forms first, then
// whatever the platform's style engine reads) and the five written formats.

export type ColourFormat = "html" | "css" | "decimal" | "hexadecimal" | "rgb";

export interface Colour {
  red: number;
  green: number;
  blue: number;
  alpha: number;
  format: ColourFormat;
}

const hex2 = (n: number) => n.toString(16).padStart(2, "0");

function unpacked(packed: number, format: ColourFormat): Colour {
  return { red: packed & 0xff, green: (packed >> 8) & 0xff, blue: (packed >> 16) & 0xff, alpha: 255, format };
}

const packed = (c: Colour) => c.blue * 65536 + c.green * 256 + c.red;

/** The editor's own colour forms: "#rgb[a]", "#rrggbb[aa]", "rgb(0x..,0x..,0x..)", "0x" packed and decimal packed. */
export function recogniseOwn(text: string): Colour | undefined {
  const t = text.trim();
  const html = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(t);
  if (html) {
    let digits = html[1]!;
    if (digits.length <= 4) digits = [...digits].map((d) => d + d).join("");
    const at = (i: number) => parseInt(digits.slice(i, i + 2), 16);
    return { red: at(0), green: at(2), blue: at(4), alpha: digits.length === 8 ? at(6) : 255, format: "html" };
  }
  // Any case, so the upper-case form this editor writes reads back.
  const channels = /^rgb\(\s*0x([0-9a-f]{1,2})\s*,\s*0x([0-9a-f]{1,2})\s*,\s*0x([0-9a-f]{1,2})\s*\)$/i.exec(t);
  if (channels) {
    const [, r, g, b] = channels.map((c) => parseInt(c, 16)) as [number, number, number, number];
    return { red: r, green: g, blue: b, alpha: 255, format: "rgb" };
  }
  const hexadecimal = /^0x([0-9a-f]{1,6})$/i.exec(t);
  if (hexadecimal) return unpacked(parseInt(hexadecimal[1]!, 16), "hexadecimal");
  if (/^\d{1,8}$/.test(t) && Number(t) <= 0xffffff) return unpacked(Number(t), "decimal");
  return undefined;
}

const refused = new Set(["currentcolor", "inherit", "unset", "initial", "revert", "revert-layer"]);

let canvas: CanvasRenderingContext2D | null | undefined;

/** Any colour the style engine accepts, read back as sRGB bytes through a 1×1 canvas. */
export function recognisePlatform(text: string): Colour | undefined {
  const t = text.trim();
  if (t === "" || refused.has(t.toLowerCase()) || typeof CSS === "undefined" || !CSS.supports("color", t)) return undefined;
  if (canvas === undefined) {
    const element = document.createElement("canvas");
    element.width = element.height = 1;
    canvas = element.getContext("2d", { willReadFrequently: true });
  }
  if (!canvas) return undefined;
  canvas.clearRect(0, 0, 1, 1);
  canvas.fillStyle = "#000";
  canvas.fillStyle = t;
  canvas.fillRect(0, 0, 1, 1);
  const [red, green, blue, alpha] = canvas.getImageData(0, 0, 1, 1).data as unknown as [number, number, number, number];
  return { red, green, blue, alpha, format: "css" };
}

export function recogniseColour(text: string): Colour | undefined {
  return recogniseOwn(text) ?? recognisePlatform(text);
}

export const opaqueOnly = (format: ColourFormat): boolean => format !== "html" && format !== "css";

export function formatColour(c: Colour, format: ColourFormat = c.format): string {
  const alpha = opaqueOnly(format) ? 255 : c.alpha;
  switch (format) {
    case "html":
      return `#${hex2(c.red)}${hex2(c.green)}${hex2(c.blue)}${alpha === 255 ? "" : hex2(alpha)}`.toUpperCase();
    case "css":
      return alpha === 255 ? `rgb(${c.red}, ${c.green}, ${c.blue})` : `rgb(${c.red} ${c.green} ${c.blue} / ${Number((alpha / 255).toFixed(4))})`;
    case "decimal":
      return String(packed(c));
    case "hexadecimal":
      return `0x${packed(c).toString(16).padStart(6, "0")}`;
    case "rgb":
      return `RGB(0x${hex2(c.red)},0x${hex2(c.green)},0x${hex2(c.blue)})`;
  }
}
