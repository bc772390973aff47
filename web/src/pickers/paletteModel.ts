// The command palette's rules without the page: entries from commands, the
// kinds of typed text, line targets, paths and wildcards.

import type { Command } from "../commands/menuItem";
import { readJsonList } from "../settings/readers";
import type { PickerEntry } from "./filter";
import { foldCase, matchCodePoints } from "../text/wildcard";

export const historyLimit = 5;

/** The palette key of a command: group, "/", the identifier without a trailing ": On" or ": Off". */
export function paletteKey(command: Pick<Command, "group" | "id">): string {
  return `${command.group}/${command.id.replace(/: (On|Off)$/, "")}`;
}

export interface CommandEntrySource {
  command: Command;
  keys: string[];
}

/** Entries for the enabled commands, one per identifier, sorted (late entries last, then by label). */
export function commandEntries(
  sources: readonly CommandEntrySource[],
  run: (command: Command) => unknown,
  compare: (a: string, b: string) => number = (a, b) => a.localeCompare(b),
): PickerEntry[] {
  const seen = new Set<string>();
  const unique = sources.filter(({ command }) => {
    if (command.id === "Command palette…" || seen.has(command.id)) return false;
    seen.add(command.id);
    return true;
  });
  const entries = unique.map(({ command, keys }) => {
    const shared = unique.some((o) => o.command.label === command.label && o.command.id !== command.id);
    const label = shared && command.parent ? `${command.parent} › ${command.label}` : command.label;
    const detail = [command.group, keys.join(" / ")].filter((t) => t !== "").join(" · ");
    const entry: PickerEntry = { label, detail, key: paletteKey(command), action: () => run(command) };
    if (command.group === "Settings") entry.late = true;
    return entry;
  });
  return sortEntries(entries, compare);
}

export function sortEntries(entries: PickerEntry[], compare: (a: string, b: string) => number): PickerEntry[] {
  return [...entries].sort((a, b) => Number(!!a.late) - Number(!!b.late) || compare(a.label, b.label));
}

/** The history with `key` in front, at most five. */
export function pushHistory(history: readonly string[], key: string): string[] {
  return [key, ...history.filter((k) => k !== key)].slice(0, historyLimit);
}

/** A stored list of palette keys; anything unreadable is empty and non-texts are dropped. */
/** Element test of stored key lists: a text. */
export const keyElement = (item: unknown): string | undefined => (typeof item === "string" ? item : undefined);

export function readKeyList(text: string | null | undefined, limit = Infinity): string[] {
  return readJsonList(text ?? undefined, keyElement, limit);
}

/** Pinned commands in pinning order, then history entries not pinned, then all others. */
export function orderCommandEntries(entries: readonly PickerEntry[], pins: readonly string[], history: readonly string[]): PickerEntry[] {
  const byKey = new Map(entries.filter((e) => e.key !== undefined).map((e) => [e.key!, e]));
  const first: PickerEntry[] = [];
  for (const key of pins) {
    const entry = byKey.get(key);
    if (entry) first.push(entry);
  }
  for (const key of history) {
    const entry = byKey.get(key);
    if (entry && !pins.includes(key)) first.push(entry);
  }
  return [...first, ...entries.filter((e) => !first.includes(e))];
}

export type LineTarget = { kind: "relative"; delta: number } | { kind: "line"; line: number; column?: number };

/** The text after ":" as a line target, or undefined when it is not one. */
export function parseLineTarget(text: string): LineTarget | undefined {
  const t = text.trim();
  const relative = /^([+\-−])(\d+)$/.exec(t);
  if (relative) {
    const n = Number(relative[2]);
    return { kind: "relative", delta: relative[1] === "+" ? n : -n };
  }
  const absolute = /^(\d+)(?::(\d+))?$/.exec(t);
  if (!absolute) return undefined;
  const line = Number(absolute[1]);
  const column = absolute[2] === undefined ? undefined : Number(absolute[2]);
  if (line < 1 || (column !== undefined && column < 1)) return undefined;
  return column === undefined ? { kind: "line", line } : { kind: "line", line, column };
}

/** Whether typed text looks like a path (paths use "/" here; a leading "\" asks for recent files). */
export function looksLikePath(text: string): boolean {
  if (text.startsWith("\\") && !text.startsWith("\\\\")) return false;
  if (text.startsWith("/")) return true;
  if (/^\.\.?(\/|$)/.test(text)) return true;
  if (/[/*?]/.test(text)) return true;
  return /^[^<>:"|]*\.[A-Za-z0-9_-]+$/.test(text) && !/\s$/.test(text);
}

export const hasWildcard = (text: string) => /[*?]/.test(text);

/** Case-insensitive wildcard match over whole names; "readme" also finds "README.md". */
export function wildcardMatch(pattern: string, name: string): boolean {
  const p = [...foldCase(pattern)];
  const n = [...foldCase(name)];
  if (matchCodePoints(p, n)) return true;
  if (!pattern.includes(".") && !pattern.endsWith("*")) return matchCodePoints([...p, ".", "*"], n);
  return false;
}

export type ResolvedPath = { ok: true; folder: string; name: string; path: string } | { ok: false; message: string };

/** Resolves typed text against the base folder into a folder and a name; absolute paths start with "/". */
export function resolvePalettePath(text: string, base: string | undefined): ResolvedPath {
  let t = text.trim();
  if (/(^|\/)\.\.?$/.test(t)) t += "/";
  let full: string;
  if (t.startsWith("/")) full = t;
  else if (!base) return { ok: false, message: "Open a file or workspace to use a relative path." };
  else full = `${base.replace(/\/+$/, "")}/${t}`;
  const trailing = full.endsWith("/");
  const parts: string[] = [];
  for (const part of full.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") parts.pop();
    else parts.push(part);
  }
  const name = trailing ? "" : (parts.pop() ?? "");
  if (parts.some(hasWildcard)) return { ok: false, message: "Use wildcards in the file name after the last path separator." };
  const folder = `/${parts.join("/")}`;
  const path = name === "" ? folder : `${folder === "/" ? "" : folder}/${name}`;
  return { ok: true, folder, name, path };
}

/** A child path of a folder. */
export const childPath = (folder: string, name: string) => `${folder === "/" ? "" : folder.replace(/\/+$/, "")}/${name}`;
