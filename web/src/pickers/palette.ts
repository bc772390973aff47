// The command palette: commands, pinned and recent commands, files by path
// with completion and wildcards, recent files and line targets.

import type { Command } from "../commands/menuItem";
import type { CommandRegistry, Runner } from "../commands/registry";
import { itemEnabled } from "../commands/menuItem";
import { contributions } from "../contributions";
import { listDir } from "../backend/documents";
import { baseName } from "../documents/paths";
import { settings } from "../settings/store";
import { currentWindow } from "../shell/bridge";
import { collator } from "../text/collation";
import type { PickerEntry } from "./filter";
import { openPicker, type PickerProvider, type Resolved } from "./picker";
import {
  childPath, commandEntries, hasWildcard, looksLikePath, orderCommandEntries, parseLineTarget, pushHistory,
  keyElement, resolvePalettePath, wildcardMatch,
} from "./paletteModel";
import { paletteSources, type PaletteSources } from "./points";

/** What the palette reads while no feature gives a part. */
const absent: PaletteSources = {
  editorActive: () => false,
  editorEditable: () => false,
  goToLine: () => undefined,
  tabs: () => [],
  activeFilePath: () => undefined,
  workspaceFolder: () => undefined,
  projectFilePath: () => undefined,
  recentFiles: () => [],
  templates: () => [],
  openPath: () => undefined,
  openPaths: () => undefined,
};

/** The palette's sources: for each part the first contribution that gives it. */
function chosenSources(): PaletteSources {
  const chosen = { ...absent };
  for (const key of Object.keys(absent) as Array<keyof PaletteSources>) {
    const given = contributions.all(paletteSources).find((s) => s[key] !== undefined)?.[key];
    if (given) Object.assign(chosen, { [key]: given });
  }
  return chosen;
}

const favoritesKey = "command-favorites";
const historyKey = "command-history";

function readStored(key: string, limit = Infinity): string[] {
  return settings().jsonList(key, keyElement, limit);
}

function writeStored(key: string, list: string[]): void {
  try {
    settings().setJson(key, list);
  } catch {
    // A failed write of pins or history is ignored.
  }
}

const folderOf = (path: string) => {
  const at = path.lastIndexOf("/");
  return at <= 0 ? "/" : path.slice(0, at);
};

export const paletteHint =
  "Type a command or file path. Use Tab to complete, * to match file names, \\ for recent files, or : to go to a line.";

type Listing = Awaited<ReturnType<typeof listDir>>;

/** One open palette: its sources, the pinned and recent commands, its entries and the folders listed so far. */
interface Palette {
  sources: PaletteSources;
  pins: string[];
  history: string[];
  entries: PickerEntry[];
  /** The entries' labels in lower case, to tell a command from a path. */
  labels: string[];
  /** The latest 16 folder listings, most recent last. */
  listings: Map<string, Promise<Listing>>;
}

/** The enabled commands, Exit and (in a writable editor) the templates, each noted in the history when chosen. */
function paletteEntries(p: Palette, registry: CommandRegistry): PickerEntry[] {
  const byLabel = collator("labels");
  const chosen = (key: string, action: () => unknown) => () => {
    p.history = pushHistory(p.history, key);
    writeStored(historyKey, p.history);
    return action();
  };
  const commands = registry.commands().filter((c) => itemEnabled(c));
  const runCommand = (command: Command) => registry.invoke(command, (action) => action());
  const entries = commandEntries(
    commands.map((command) => ({ command, keys: registry.keys(command.id) })),
    runCommand,
    byLabel.compare,
  );
  entries.push({ label: "Exit", key: "File/Exit", detail: "File · Alt+F4", action: () => currentWindow.close() });
  if (p.sources.editorEditable()) {
    for (const template of p.sources.templates()) {
      entries.push({
        label: `Insert · ${template.name}`,
        key: `Template/${template.name}`,
        detail: template.smart ? "Smart template" : "Text template",
        action: template.insert,
      });
    }
  }
  return entries
    .map((e) => (e.key ? { ...e, action: chosen(e.key, e.action) } : e))
    .sort((a, b) => Number(!!a.late) - Number(!!b.late) || byLabel.compare(a.label, b.label));
}

function listing(p: Palette, folder: string): Promise<Listing> {
  const { listings } = p;
  let found = listings.get(folder);
  if (found) {
    listings.delete(folder);
    listings.set(folder, found);
    return found;
  }
  found = listDir(folder);
  listings.set(folder, found);
  found.catch(() => listings.delete(folder));
  while (listings.size > 16) listings.delete(listings.keys().next().value!);
  return found;
}

const tabEntries = (p: Palette, pattern: string): PickerEntry[] =>
  p.sources
    .tabs()
    .filter((tab) => wildcardMatch(pattern, tab.name))
    .map((tab) => ({ label: tab.name, detail: tab.path ? `Open tab · ${tab.path}` : "Open tab", action: tab.activate }));

/** Where a relative path starts: the active file's folder, the workspace folder or the project's folder. */
function baseFolder({ sources }: Palette): string | undefined {
  const active = sources.activeFilePath();
  if (active) return folderOf(active);
  return sources.workspaceFolder() ?? (sources.projectFilePath() ? folderOf(sources.projectFilePath()!) : undefined);
}

/** The files of the folder that match a wildcard, after "Open all" when there are two or more. */
function wildcardItems(p: Palette, dir: Listing, folder: string, name: string): PickerEntry[] {
  const files = dir.filter((e) => !e.directory && wildcardMatch(name, e.name));
  const items: PickerEntry[] = files.map((e) => ({ label: e.name, detail: e.path, action: () => p.sources.openPath(e.path) }));
  if (files.length >= 2) {
    items.unshift({
      label: `Open all ${files.length} matching files`,
      detail: childPath(folder, name),
      action: () => p.sources.openPaths(files.map((e) => e.path)),
    });
  }
  return items;
}

/** The folder's entries that start with the typed name, an exact match first; folders complete. */
function prefixItems(p: Palette, dir: Listing, name: string): PickerEntry[] {
  const lower = name.toLowerCase();
  const matching = dir
    .filter((e) => e.name.toLowerCase().startsWith(lower))
    .sort((a, b) => Number(b.name.toLowerCase() === lower) - Number(a.name.toLowerCase() === lower));
  return matching.map((e) =>
    e.directory
      ? { label: `${e.name}/`, detail: e.path, completion: `${e.path}/`, completeOnEnter: true, action: () => undefined }
      : { label: e.name, detail: e.path, action: () => p.sources.openPath(e.path) },
  );
}

/** A typed path: matching tabs, then the files of its folder by wildcard or by prefix. */
async function pathMode(p: Palette, text: string): Promise<Resolved> {
  const trimmed = text.trim();
  const tabs = hasWildcard(trimmed) && !/[/\\:]/.test(trimmed) ? tabEntries(p, trimmed) : [];
  const resolved = resolvePalettePath(trimmed, baseFolder(p));
  if (!resolved.ok) return { items: tabs, filter: "", ...(tabs.length === 0 ? { message: resolved.message } : {}) };
  const { folder, name, path } = resolved;
  const openFile: PickerEntry[] =
    name !== "" && !hasWildcard(name) ? [{ label: "Open file", detail: path, action: () => p.sources.openPath(path) }] : [];
  let dir: Listing;
  try {
    dir = await listing(p, folder);
  } catch (error) {
    return { items: [...tabs, ...openFile], filter: "", message: `Could not read the folder. ${String(error)}` };
  }
  if (hasWildcard(name)) {
    const items = wildcardItems(p, dir, folder, name);
    return { items: [...tabs, ...items], filter: "", ...(items.length === 0 ? { message: "No files match this wildcard." } : {}) };
  }
  const items = prefixItems(p, dir, name);
  if (items.length === 0) return { items: [...tabs, ...openFile], filter: "" };
  return { items: [...tabs, ...items], filter: "" };
}

/** What the typed text asks for: a line (":"), a path, a recent file ("\\") or a command. */
function resolveText(p: Palette, text: string): Resolved | Promise<Resolved> {
  const { sources } = p;
  if (text.startsWith(":")) {
    const target = parseLineTarget(text.slice(1));
    if (!target || !sources.editorActive()) return { items: [], filter: "" };
    return { items: [{ label: "Go to line", detail: text.slice(1).trim(), action: () => sources.goToLine(target) }], filter: "" };
  }
  const trimmed = text.trim().toLowerCase();
  if (looksLikePath(text.trim()) && !p.labels.some((l) => l.startsWith(trimmed))) return pathMode(p, text);
  if (text.startsWith("\\")) {
    const items = sources.recentFiles().map((path) => ({
      label: baseName(path), detail: path, action: () => sources.openPath(path),
    }));
    return { items, filter: text.slice(1) };
  }
  return { items: orderCommandEntries(p.entries, p.pins, p.history), filter: text };
}

function paletteProvider(p: Palette): PickerProvider {
  return {
    hint: paletteHint,
    resolve: (text) => resolveText(p, text),
    badge(entry) {
      if (entry.key === undefined) return undefined;
      if (p.pins.includes(entry.key)) return "Pinned";
      if (p.history.includes(entry.key)) return "Recent";
      return undefined;
    },
    isFavorite(entry) {
      return entry.key === undefined ? undefined : p.pins.includes(entry.key);
    },
    toggleFavorite(entry) {
      if (entry.key === undefined) return;
      p.pins = p.pins.includes(entry.key) ? p.pins.filter((k) => k !== entry.key) : [...p.pins, entry.key];
      writeStored(favoritesKey, p.pins);
    },
    clearHistory() {
      p.history = [];
      writeStored(historyKey, p.history);
    },
  };
}

export function openCommandPalette(registry: CommandRegistry, run: Runner): Promise<void> {
  const p: Palette = {
    sources: chosenSources(),
    pins: readStored(favoritesKey),
    history: readStored(historyKey, 5),
    entries: [],
    labels: [],
    listings: new Map(),
  };
  p.entries = paletteEntries(p, registry);
  p.labels = p.entries.map((e) => e.label.toLowerCase());
  return openPicker("Command palette", p.entries, run, undefined, paletteProvider(p));
}
