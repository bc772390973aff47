// The page's theme: which theme is current, how a theme becomes the root's
// colours, choosing with the contrast question, the accent override, the
// low-contrast frame and the translucent backdrop.

import { contributions, point } from "../contributions";
import { chooseDialog, showMessage } from "../frame/api";
import { appearance } from "../recovery/state";
import { settings } from "../settings/store";
import { setWindowBackdrop } from "../backend/shell";
import { systemDefaultWords as systemLabelWords, translucentUnavailable } from "../shell/platformWords";
import { checkpoint } from "../tabs/points";
import { baseLabels, baseSwatches, baseThemes, isBaseTheme, namedThemes, type BaseTheme, type ThemeRecord } from "./builtins";
import { colorKeys, computedContrast, normalizeColor, normalizeColorMap, readComputedColor, type ColorKey, type ColorMap } from "./colors";

export const colorsKey = "theme-colors";
export const userThemeKey = "user-theme";
export const backdropKey = "mica";

export interface ThemeState {
  current: string;
  base: BaseTheme;
  accentOverride?: string;
  /** The themes folder's themes; undefined until it has been read. */
  userThemes?: ThemeRecord[];
  /** The active user theme as last stored, used while the list is absent. */
  remembered?: ThemeRecord;
  backdropOn: boolean;
  backdropFailed: boolean;
}

export const theme: ThemeState = { current: "system", base: "dark", backdropOn: false, backdropFailed: false };

/** After every theme application and colour repaint (document map, live preview, toolbar). */
export const themeApplied = point<() => void>("theme applied");
/** Opens the colour editor for the current theme (the editor installs it). */
export const colorEditorOpener = point<() => unknown>("theme color editor");

export const systemPrefersDark = (): boolean => window.matchMedia?.("(prefers-color-scheme: dark)").matches ?? true;
export const systemBase = (): BaseTheme => (systemPrefersDark() ? "dark" : "light");

/** A theme identifier the page accepts from storage or a hand-over. */
export function isValidThemeId(id: unknown): id is string {
  if (typeof id !== "string" || id.length > 260) return false;
  if (id === "system" || isBaseTheme(id)) return true;
  if (/^[a-z][a-z0-9-]*$/.test(id)) return true;
  const name = id.startsWith("user:") ? id.slice(5) : "";
  return name !== "" && [...name].every((c) => {
    const code = c.codePointAt(0)!;
    return code > 0x1f && (code < 0x7f || code > 0x9f) && c !== "\\" && c !== "/";
  });
}

/** A stored identifier, or "system" for anything else. */
export const storedThemeId = (id: unknown): string => (isValidThemeId(id) ? id : "system");

export function findTheme(id: string): ThemeRecord | undefined {
  const named = namedThemes.find((t) => t.id === id);
  if (named) return named;
  if (theme.userThemes) return theme.userThemes.find((t) => t.id === id);
  return theme.remembered?.id === id ? theme.remembered : undefined;
}

export function themeLabel(id: string): string {
  if (id === "system") return `${systemLabelWords} (${baseLabels[systemBase()]})`;
  if (isBaseTheme(id)) return baseLabels[id];
  return findTheme(id)?.name ?? id;
}

// Stored per-theme changes.

/** Theme identifier → the user's changes, without invalid identifiers or empty maps. */
export function storedChanges(): Record<string, ColorMap> {
  const record = settings().jsonRecord(colorsKey) ?? {};
  const out: Record<string, ColorMap> = {};
  for (const [id, value] of Object.entries(record)) {
    if (!isValidThemeId(id)) continue;
    const map = normalizeColorMap(value);
    if (Object.keys(map).length > 0) out[id] = map;
  }
  return out;
}

export function changesFor(id: string): ColorMap {
  return storedChanges()[id] ?? {};
}

export function storeChanges(id: string, map: ColorMap): void {
  const all = storedChanges();
  if (Object.keys(map).length === 0) delete all[id];
  else all[id] = map;
  settings().setText(colorsKey, JSON.stringify(all));
}

/** The identifier a theme's changes are kept under ("system" keeps them under its base). */
export const changesId = (id: string, base: BaseTheme): string => (id === "system" ? base : id);

function readRemembered(): ThemeRecord | undefined {
  const value = settings().jsonRecord(userThemeKey);
  if (!value) return undefined;
  const { id, name, base, colors } = value;
  if (typeof id !== "string" || !id.startsWith("user:") || !isValidThemeId(id)) return undefined;
  if (typeof name !== "string" || name.trim() === "" || !isBaseTheme(base)) return undefined;
  return { id, name: name.slice(0, 80), base, colors: normalizeColorMap(colors) };
}

// The root's colours.

const root = () => document.documentElement;

export function setRootColors(map: ColorMap): void {
  const style = root().style;
  for (const key of colorKeys) {
    const color = map[key];
    if (color) style.setProperty(`--${key}`, color);
    else style.removeProperty(`--${key}`);
  }
}

let probe: HTMLElement | undefined;

/** The computed value of `--key` as a colour, through a hidden probe. */
export function computedColor(key: string): string {
  if (!probe || !probe.isConnected) {
    probe = document.createElement("span");
    probe.setAttribute("aria-hidden", "true");
    probe.style.cssText = "position:absolute;width:0;height:0;overflow:hidden;visibility:hidden;pointer-events:none";
    document.body.append(probe);
  }
  probe.style.color = "";
  probe.style.color = `var(--${key})`;
  const value = getComputedStyle(probe).color;
  return getComputedStyle(root()).getPropertyValue(`--${key}`).trim() === "" ? "" : value;
}

/** Text against base as in effect now; undefined when it cannot be read. */
export const textContrast = (): number | undefined => computedContrast(computedColor("text"), computedColor("base"));

/** The style sheet's values of the 26 colours without the root's own properties. */
export function styleSheetColors(): Record<ColorKey, string> {
  const style = root().style;
  const saved = colorKeys.map((key) => [key, style.getPropertyValue(`--${key}`)] as const);
  for (const key of colorKeys) style.removeProperty(`--${key}`);
  const out = {} as Record<ColorKey, string>;
  for (const key of colorKeys) out[key] = getComputedStyle(root()).getPropertyValue(`--${key}`).trim();
  for (const [key, value] of saved) if (value !== "") style.setProperty(`--${key}`, value);
  return out;
}

export function lowContrastCheck(): void {
  const status = computedColor("status") === "" ? computedColor("panel") : computedColor("status");
  const below = (ratio: number | undefined, limit: number) => ratio !== undefined && ratio < limit;
  const low =
    below(computedContrast(computedColor("text"), computedColor("base")), 4.5) ||
    below(computedContrast(computedColor("text"), computedColor("panel")), 3) ||
    below(computedContrast(computedColor("status-text") || computedColor("muted"), status), 3);
  const style = root().style;
  for (const key of colorKeys) style.removeProperty(`--safe-${key}`);
  root().classList.toggle("low-contrast", low);
  if (!low) return;
  const sheet = styleSheetColors();
  for (const key of colorKeys) if (sheet[key] !== "") style.setProperty(`--safe-${key}`, sheet[key]);
}

const accentInput = () => document.getElementById("accent") as HTMLInputElement | null;

function showAccentInput(): void {
  const input = accentInput();
  if (!input) return;
  input.value = theme.accentOverride ?? readComputedColor(computedColor("accent")) ?? baseSwatches[theme.base].accent;
}

export function notifyApplied(): void {
  contributions.notify(themeApplied);
}

export function applyTheme(id: string, preview = false): void {
  let record = findTheme(id);
  if (id !== "system" && !isBaseTheme(id) && !record) {
    id = "system";
    record = undefined;
  }
  if (!preview) {
    theme.current = id;
    appearance.theme = id;
  }
  const base: BaseTheme = record?.base ?? (id === "system" ? systemBase() : (id as BaseTheme));
  theme.base = base;
  theme.accentOverride = undefined;
  if (!preview) appearance.accent = undefined;
  root().style.removeProperty("--accent");
  root().dataset.theme = base;
  setRootColors({ ...(record?.colors ?? {}), ...changesFor(changesId(id, base)) });
  lowContrastCheck();
  showAccentInput();
  if (!preview) {
    const button = document.getElementById("theme");
    const label = `Theme: ${themeLabel(id)}. Click for the Theme menu.`;
    button?.setAttribute("aria-label", label);
    if (button) button.title = label;
    if (record && id.startsWith("user:")) {
      settings().setText(userThemeKey, JSON.stringify({ id, name: record.name.slice(0, 80), base, colors: record.colors }));
    } else settings().remove(userThemeKey);
  }
  notifyApplied();
  if (theme.backdropOn) void applyBackdrop();
}

const saveCheckpoint = () => contributions.notify(checkpoint);
const ratioText = (ratio: number) => (Math.round(ratio * 10) / 10).toFixed(1);

export async function chooseTheme(id: string, message?: string): Promise<void> {
  const previous = theme.current;
  applyTheme(id);
  saveCheckpoint();
  const ratio = textContrast();
  if (ratio !== undefined && ratio < 3 && id !== previous) {
    const chosen = theme.current;
    applyTheme(previous);
    saveCheckpoint();
    const answer = await chooseDialog(
      `The text of ${themeLabel(chosen)} has a contrast of only ${ratioText(ratio)}:1 against its background, so it’s very hard to read (4.5:1 is easy to read). Menus and dialogs keep readable colors.`,
      [
        { label: "Use it anyway", value: "use" },
        { label: "Edit its colors", value: "edit" },
        { label: `Keep ${themeLabel(previous)}`, value: "keep", isDefault: true },
      ],
      "Hard-to-read theme",
    );
    if (theme.current !== previous || (answer !== "use" && answer !== "edit")) return;
    applyTheme(chosen);
    saveCheckpoint();
    if (answer === "edit") await contributions.last(colorEditorOpener)?.();
    return;
  }
  const parts = message ? [message] : [];
  if (ratio !== undefined && ratio < 4.5) parts.push(hardToReadText(ratio));
  if (parts.length > 0) showMessage(parts.join(" "));
}

export const hardToReadText = (ratio: number) =>
  `Hard-to-read theme: contrast ${ratioText(ratio)}:1 (4.5:1 is easy to read).`;

export function setAccent(color: string): boolean {
  if (!/^#[0-9a-fA-F]{6}$/.test(color)) return false;
  const value = normalizeColor(color)!;
  theme.accentOverride = value;
  appearance.accent = value;
  root().style.setProperty("--accent", value);
  const input = accentInput();
  if (input) input.value = value;
  notifyApplied();
  return true;
}

/** Puts the accent override back after something repainted the root's colours. */
export function restoreAccent(override: string | undefined): void {
  if (override) setAccent(override);
}

// The translucent backdrop.

export async function applyBackdrop(): Promise<void> {
  const wanted = theme.backdropOn && theme.base !== "contrast";
  let works: boolean;
  try {
    works = (await setWindowBackdrop(wanted ? theme.base === "dark" : null)) === true;
  } catch {
    works = false;
  }
  if (wanted && !works) theme.backdropFailed = true;
  root().classList.toggle("mica", wanted && works);
}

export async function toggleBackdrop(): Promise<void> {
  theme.backdropOn = !theme.backdropOn;
  await applyBackdrop();
  if (theme.backdropOn && !root().classList.contains("mica") && theme.base !== "contrast") {
    theme.backdropOn = false;
    showMessage(translucentUnavailable);
  }
  if (theme.backdropOn) settings().setText(backdropKey, "true");
  else settings().remove(backdropKey);
}

/** Page start: the stored user theme and backdrop, and the system base with its stored changes. */
export function startThemes(): void {
  theme.remembered = readRemembered();
  theme.backdropOn = settings().text(backdropKey) === "true";
  applyTheme("system");
  if (theme.backdropOn) void applyBackdrop();
  window.matchMedia?.("(prefers-color-scheme: dark)").addEventListener("change", () => {
    if (theme.current === "system") applyTheme("system");
  });
}

export { baseThemes };
