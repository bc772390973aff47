// VS Code colour themes turned into the program's themes, and the include
// chain such a theme may name.

import type { BaseTheme } from "./builtins";
import { parseLenientJson } from "./lenient";
import { compose, luminance, mix, normalizeColor, normalizeColorMap, type ColorKey, type ColorMap } from "./colors";

export interface ConvertedTheme {
  name?: string;
  base: BaseTheme;
  colors: ColorMap;
}

const interfaceSources: Array<[ColorKey, string[]]> = [
  ["base", ["editor.background"]],
  ["text", ["editor.foreground", "foreground"]],
  ["panel", ["sideBar.background", "editorGroupHeader.tabsBackground", "activityBar.background", "panel.background", "titleBar.activeBackground"]],
  ["control", ["input.background", "dropdown.background", "editorWidget.background"]],
  ["hover", ["list.hoverBackground", "toolbar.hoverBackground", "list.inactiveSelectionBackground"]],
  ["edge", ["contrastBorder", "editorGroup.border", "sideBar.border", "panel.border", "tab.border", "input.border", "editorWidget.border"]],
  ["muted", ["descriptionForeground", "tab.inactiveForeground", "editorLineNumber.foreground"]],
  ["accent", ["focusBorder", "button.background", "textLink.foreground", "activityBarBadge.background"]],
  ["selection", ["editor.selectionBackground"]],
  ["line-highlight", ["editor.lineHighlightBackground"]],
  ["cursor", ["editorCursor.foreground"]],
  ["gutter", ["editorGutter.background"]],
  ["gutter-text", ["editorLineNumber.foreground"]],
  ["tab-active", ["tab.activeBackground"]],
  ["status", ["statusBar.background"]],
  ["status-text", ["statusBar.foreground"]],
  ["find-match", ["editor.findMatchHighlightBackground", "editor.findMatchBackground"]],
  ["invisible", ["editorWhitespace.foreground"]],
  ["diff-added", ["diffEditor.insertedLineBackground", "diffEditor.insertedTextBackground"]],
  ["diff-removed", ["diffEditor.removedLineBackground", "diffEditor.removedTextBackground"]],
];

const syntaxScopes: Array<[ColorKey, string[]]> = [
  ["syntax-keyword", ["keyword.control", "keyword", "storage.modifier", "storage"]],
  ["syntax-string", ["string.quoted", "string"]],
  ["syntax-number", ["constant.numeric", "constant.language", "constant"]],
  ["syntax-function", ["entity.name.function", "support.function", "meta.function-call", "variable.function"]],
  ["syntax-type", ["entity.name.type", "entity.name.class", "support.type", "support.class", "entity.name.tag", "storage.type"]],
  ["syntax-comment", ["comment"]],
];

const composedKeys: ColorKey[] = [
  "panel", "control", "hover", "edge", "text", "muted", "accent", "cursor", "gutter", "gutter-text", "tab-active",
  "status", "status-text", "invisible", "syntax-keyword", "syntax-string", "syntax-number", "syntax-function",
  "syntax-type", "syntax-comment",
];

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** A plain dotted selector: no white space, parentheses, "|", "&", or a "-" outside a word. */
function plainSelector(selector: string): boolean {
  if (selector === "" || /[\s()|&]/.test(selector)) return false;
  for (let i = 0; i < selector.length; i++) {
    if (selector[i] !== "-") continue;
    if (!/\w/.test(selector[i - 1] ?? "") || !/\w/.test(selector[i + 1] ?? "")) return false;
  }
  return true;
}

function selectorsOf(scope: unknown): string[] {
  const parts = Array.isArray(scope)
    ? scope.filter((s): s is string => typeof s === "string")
    : typeof scope === "string"
      ? scope.split(",")
      : [];
  return parts.map((s) => s.trim()).filter(plainSelector);
}

export function baseFromKind(kind: unknown): BaseTheme | undefined {
  if (typeof kind !== "string") return undefined;
  const k = kind.toLowerCase();
  if (["hc", "hc-black", "hcdark"].includes(k)) return "contrast";
  if (["light", "vs", "hc-light", "hclight"].includes(k)) return "light";
  if (["dark", "vs-dark"].includes(k)) return "dark";
  return undefined;
}

export const notColorTheme = "This is not a VS Code color theme.";

export function convertColorTheme(themeObject: unknown, included: readonly unknown[], kind?: string): ConvertedTheme {
  if (!isObject(themeObject)) throw notColorTheme;
  const found = new Map<string, string>();
  const rules: Array<{ selector: string; color: string }> = [];
  let defaultForeground: string | undefined;
  let defaultBackground: string | undefined;
  let typeBase: BaseTheme | undefined;
  for (const object of [...included, themeObject]) {
    if (!isObject(object)) continue;
    if (isObject(object.colors)) {
      for (const [key, value] of Object.entries(object.colors)) {
        const color = normalizeColor(value);
        if (color) found.set(key, color);
      }
    }
    if (Array.isArray(object.tokenColors)) {
      for (const rule of object.tokenColors) {
        if (!isObject(rule)) continue;
        const settings = isObject(rule.settings) ? rule.settings : {};
        if (!("scope" in rule)) {
          defaultForeground = normalizeColor(settings.foreground) ?? defaultForeground;
          defaultBackground = normalizeColor(settings.background) ?? defaultBackground;
          continue;
        }
        const color = normalizeColor(settings.foreground);
        if (!color) continue;
        for (const selector of selectorsOf(rule.scope)) rules.push({ selector, color });
      }
    }
    if ("type" in object) typeBase = baseFromKind(object.type) ?? typeBase;
  }

  const colors: ColorMap = {};
  for (const [key, sources] of interfaceSources) {
    const source = sources.find((s) => found.has(s));
    if (source) colors[key] = found.get(source)!;
  }
  if (!colors.base && defaultBackground) colors.base = defaultBackground;
  if (!colors.text && defaultForeground) colors.text = defaultForeground;
  for (const [key, scopes] of syntaxScopes) {
    for (const scope of scopes) {
      let best: { selector: string; color: string } | undefined;
      for (const rule of rules) {
        if (rule.selector !== scope && !scope.startsWith(`${rule.selector}.`)) continue;
        if (!best || rule.selector.length >= best.selector.length) best = rule;
      }
      if (best) {
        colors[key] = best.color;
        break;
      }
    }
  }
  if (Object.keys(colors).length === 0) throw "This file has no theme colors Brightquill can use.";

  let base = baseFromKind(kind) ?? typeBase;
  if (!base) {
    if (colors.base) base = luminance(compose(colors.base, "#000000")) < 0.2 ? "dark" : "light";
    else base = colors.text && luminance(colors.text) >= 0.2 ? "dark" : "light";
  }
  const light = base === "light" || base === "soft";
  const baseColor = compose(colors.base ?? (light ? "#ffffff" : "#1e1e1e"), light ? "#ffffff" : "#000000");
  colors.base = baseColor;
  colors.text ??= light ? "#1e1e1e" : "#d4d4d4";
  for (const key of composedKeys) {
    const color = colors[key];
    if (color) colors[key] = compose(color, baseColor);
  }
  const text = colors.text;
  colors.panel ??= mix(baseColor, text, 0.05);
  colors.control ??= mix(baseColor, text, 0.09);
  colors.hover ??= mix(baseColor, text, 0.15);
  colors.edge ??= mix(baseColor, text, 0.22);
  colors.muted ??= mix(text, baseColor, 0.35);

  const result: ConvertedTheme = { base, colors: normalizeColorMap(colors) };
  const name = typeof themeObject.name === "string" ? [...themeObject.name.trim()].slice(0, 80).join("") : "";
  if (name !== "") result.name = name;
  return result;
}

/**
 * `include` resolved against the folder of `from` ("\" read as "/", empty
 * parts and "." skipped, ".." up one folder); undefined when ".." leaves the top.
 */
export function resolveInclude(from: string, include: string): string | undefined {
  const normal = (p: string) => p.replace(/\\/g, "/");
  const absolute = normal(from).startsWith("/");
  const folder = normal(from).split("/").filter((p) => p !== "" && p !== ".");
  folder.pop();
  for (const part of normal(include).split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (folder.length === 0) return undefined;
      folder.pop();
    } else folder.push(part);
  }
  return (absolute ? "/" : "") + folder.join("/");
}

/** Reads a path's text; undefined when there is none. */
export type TextReader = (path: string) => Promise<string | undefined>;

/** A colour theme read from `path` with up to 8 includes, converted. */
export async function readColorThemeWithIncludes(
  path: string,
  read: TextReader,
  kind?: string,
): Promise<ConvertedTheme> {
  const text = await read(path);
  if (text === undefined) throw `The theme file ${path} is missing.`;
  let themeObject: unknown;
  try {
    themeObject = parseLenientJson(text);
  } catch {
    throw "This is not a VS Code or Brightquill theme file.";
  }
  const included: unknown[] = [];
  let current = themeObject;
  let currentPath = path;
  for (let step = 0; step < 8; step++) {
    const include = isObject(current) ? current.include : undefined;
    if (typeof include !== "string" || include === "") break;
    const next = resolveInclude(currentPath, include);
    if (next === undefined) break;
    const nextText = await read(next).catch(() => undefined);
    if (nextText === undefined) break;
    try {
      current = parseLenientJson(nextText);
    } catch {
      break;
    }
    included.unshift(current);
    currentPath = next;
  }
  return convertColorTheme(themeObject, included, kind);
}
