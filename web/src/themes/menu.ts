// The Theme menu and the theme chooser, Import theme and the themes folder.

import type { MenuEntry, MenuItem, Swatch } from "../commands/menuItem";
import { radioLabel } from "../commands/menuItem";
import { contributions } from "../contributions";
import { openFile } from "../backend/documents";
import { openThemesFolder, readThemePackage, saveTheme } from "../backend/themes";
import { chosenPaths, openDialog } from "../documents/services";
import { openPicker, type PickerEntry } from "../pickers/picker";
import { collator } from "../text/collation";
import { baseSwatches, isBaseTheme, namedThemes, type ThemeRecord } from "./builtins";
import { readColorThemeWithIncludes, type ConvertedTheme } from "./convert";
import { hasMarker, readThemeFile, themeFileText } from "./files";
import { refreshUserThemes } from "./refresh";
import { applyTheme, changesFor, changesId, chooseTheme, colorEditorOpener, setAccent, systemBase, theme, themeLabel } from "./runtime";
import { readThemePackage as readPackage } from "./vsix";
import type { WizardQuestion } from "../wizard/engine";

const byName = (a: ThemeRecord, b: ThemeRecord) => collator("labels").compare(a.name, b.name);

/** The theme identifiers in menu order: system, the base themes, named and user themes by name. */
export function themeGroups(): { fixed: string[]; named: ThemeRecord[]; user: ThemeRecord[] } {
  return {
    fixed: ["system", "light", "dark", "soft", "contrast"],
    named: [...namedThemes].sort(byName),
    user: [...(theme.userThemes ?? [])].sort(byName),
  };
}

export function themeSwatch(id: string): Swatch {
  const record = namedThemes.find((t) => t.id === id) ?? theme.userThemes?.find((t) => t.id === id);
  const base = record?.base ?? (isBaseTheme(id) ? id : systemBase());
  const colors = { ...(record?.colors ?? {}), ...changesFor(changesId(id, base)) };
  const fallback = baseSwatches[base];
  return { base: colors.base ?? fallback.base, text: colors.text ?? fallback.text, accent: colors.accent ?? fallback.accent };
}

const entryId = (id: string) => `Theme: ${id === "system" ? "Windows default" : themeLabel(id)}`;

function themeEntry(id: string, configurable = true): MenuItem {
  const item: MenuItem = {
    label: radioLabel(theme.current === id, themeLabel(id)),
    id: entryId(id),
    action: () => chooseTheme(id),
    swatch: themeSwatch(id),
  };
  if (!configurable) item.configurable = false;
  return item;
}

export function themeMenuEntries(): MenuEntry[] {
  const { fixed, named, user } = themeGroups();
  const entries: MenuEntry[] = [{ label: "Choose theme…", action: chooseThemeDialog }, null];
  entries.push(...fixed.map((id) => themeEntry(id)), null, ...named.map((t) => themeEntry(t.id)));
  if (user.length > 0) entries.push(null, ...user.map((t) => themeEntry(t.id, false)));
  entries.push(
    null,
    { label: "Theme colors…", action: () => contributions.last(colorEditorOpener)?.() },
    { label: "Import theme…", action: importTheme },
    { label: "Open themes folder", action: openThemesFolder },
  );
  return entries;
}

/** Every theme identifier in the chooser's order. */
function chooserOrder(): string[] {
  const { fixed, named, user } = themeGroups();
  return [...fixed, ...named.map((t) => t.id), ...user.map((t) => t.id)];
}

/** Puts back, as a preview, the theme and accent in effect now. */
function keepAppearance(): () => void {
  const current = theme.current;
  const override = theme.accentOverride;
  return () => {
    applyTheme(current, true);
    if (override) setAccent(override);
  };
}

/** The settings wizard's theme question: choosing previews, saving chooses. */
export function themeQuestion(): WizardQuestion {
  return {
    id: "theme",
    label: "Theme",
    choices: chooserOrder().map((id) => ({ value: id, label: themeLabel(id) })),
    current: () => theme.current,
    preview: (id) => applyTheme(id, true),
    keep: keepAppearance,
    apply: (id) => chooseTheme(id),
  };
}

/** The list picker of every theme; the highlight previews, cancelling restores. */
export async function chooseThemeDialog(): Promise<void> {
  const ids = chooserOrder();
  const current = theme.current;
  const restore = keepAppearance();
  const entries: PickerEntry[] = ids.map((id) => {
    const entry: PickerEntry = { label: themeLabel(id), key: id, action: () => chooseTheme(id) };
    const details = [id === current ? "In use" : "", id.startsWith("user:") ? "Themes folder" : ""].filter((d) => d !== "");
    if (details.length > 0) entry.detail = details.join(" · ");
    return entry;
  });
  const initial = entries[ids.indexOf(current)] ?? entries[0];
  await openPicker("Choose theme", entries, undefined, undefined, undefined, {
    initial,
    show: (entry) => applyTheme(entry.key!, true),
    cancel: restore,
  });
}

async function readText(path: string): Promise<string | undefined> {
  try {
    const opened = await openFile(path);
    return typeof opened.text === "string" ? opened.text : undefined;
  } catch {
    return undefined;
  }
}

const lastExtensionRemoved = (path: string) => {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
};

/** The themes of a chosen file: a package, a theme file or a colour theme with includes. */
export async function themesOfFile(path: string): Promise<ConvertedTheme[]> {
  if (/\.vsix$/i.test(path)) return readPackage(await readThemePackage(path));
  const text = await readText(path);
  if (text === undefined) throw "This is not a readable theme file.";
  if (hasMarker(text)) return [readThemeFile(text)];
  return [await readColorThemeWithIncludes(path, (p) => (p === path ? Promise.resolve(text) : readText(p)))];
}

export async function importTheme(): Promise<void> {
  const path = chosenPaths(
    await openDialog({
      filters: [
        { name: "Color themes", extensions: ["json", "vsix", "brightquill-theme"] },
        { name: "All files", extensions: ["*"] },
      ],
    }),
  )[0];
  if (!path) return;
  const themes = await themesOfFile(path);
  const saved: string[] = [];
  for (const t of themes) {
    const name = t.name ?? lastExtensionRemoved(path);
    saved.push(await saveTheme(name, themeFileText(t.base, t.colors, name)));
  }
  await refreshUserThemes(true);
  const first = `user:${saved[0]}`;
  const message =
    saved.length === 1
      ? `Imported the theme ${themeLabel(first)}.`
      : `Imported ${saved.length} themes. View › Theme › Choose theme lists them all.`;
  await chooseTheme(first, message);
}
