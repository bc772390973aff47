// Theme files: lenient JSON, reading and writing the program's theme file
// format, and the user themes built from the themes folder's files.

import { collator } from "../text/collation";
import { isBaseTheme, type BaseTheme, type ThemeRecord } from "./builtins";
import { colorKeys, normalizeColorMap, type ColorMap } from "./colors";
import { convertColorTheme } from "./convert";
import { parseLenientJson } from "./lenient";


export interface ThemeData {
  name?: string;
  base: BaseTheme;
  colors: ColorMap;
}

export const notThemeFile = "This is not a Brightquill theme file.";

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export const themeName = (value: unknown): string | undefined => {
  if (typeof value !== "string") return undefined;
  const name = [...value.trim()].slice(0, 80).join("");
  return name === "" ? undefined : name;
};

export function readThemeFile(text: string): ThemeData {
  let value: unknown;
  try {
    value = parseLenientJson(text);
  } catch {
    throw notThemeFile;
  }
  if (!isObject(value) || value.brightQuillTheme !== 1 || !("colors" in value)) throw notThemeFile;
  const colors = normalizeColorMap(value.colors);
  if (Object.keys(colors).length === 0) throw "The theme file has no colors Brightquill can use.";
  const data: ThemeData = { base: isBaseTheme(value.base) ? value.base : "dark", colors };
  const name = themeName(value.name);
  if (name) data.name = name;
  return data;
}

/** The file's text: its keys in order, two-space indentation, a final line break. */
export function themeFileText(base: BaseTheme, colors: ColorMap, name?: string): string {
  const normal = normalizeColorMap(colors);
  const ordered: ColorMap = {};
  for (const key of colorKeys) if (normal[key]) ordered[key] = normal[key];
  const file: Record<string, unknown> = { brightQuillTheme: 1 };
  if (name) file.name = name;
  file.base = base;
  file.colors = ordered;
  return `${JSON.stringify(file, null, 2)}\n`;
}

export function hasMarker(text: string): boolean {
  try {
    const value = parseLenientJson(text);
    return isObject(value) && "brightQuillTheme" in value;
  } catch {
    return false;
  }
}

/** The file name without a final ".brightquill-theme" or ".json" (any case). */
export const fileThemeName = (file: string): string => file.replace(/\.(brightquill-theme|json)$/i, "");

export interface UserThemeList {
  themes: ThemeRecord[];
  broken: string[];
}

/** The user themes of the folder's files, sorted by name, and the files that are no theme. */
export function buildUserThemes(files: ReadonlyArray<{ file: string; text: string }>): UserThemeList {
  const themes: ThemeRecord[] = [];
  const broken: string[] = [];
  for (const { file, text } of files) {
    try {
      let data: ThemeData;
      if (hasMarker(text)) data = readThemeFile(text);
      else {
        let value: unknown;
        try {
          value = parseLenientJson(text);
        } catch {
          throw "This is not a VS Code or Brightquill theme file.";
        }
        data = convertColorTheme(value, []);
      }
      themes.push({ id: `user:${file}`, name: data.name ?? fileThemeName(file), base: data.base, colors: data.colors });
    } catch {
      broken.push(file);
    }
  }
  const order = collator("labels");
  themes.sort((a, b) => order.compare(a.name, b.name));
  return { themes, broken };
}
