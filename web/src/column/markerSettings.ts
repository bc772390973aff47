// The column marker groups and the other column-aid settings: the forgiving
// reader of "brightquill-column-markers" (with the legacy column list), and
// the active group's first marker that freezing and "Wrap at column…" use.

import { settings } from "../settings/store";
import { readJsonRecord } from "../settings/readers";

export interface Marker {
  column: number;
  enabled: boolean;
}

export interface MarkerGroup {
  id: number;
  name: string;
  markers: Marker[];
}

export interface MarkerSettings {
  groups: MarkerGroup[];
  active: number | null;
  visible: boolean;
}

export const maxGroups = 64;
export const maxMarkers = 128;
export const maxColumn = 100_000;

const validColumn = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= maxColumn;

function readGroups(value: unknown): MarkerGroup[] {
  if (!Array.isArray(value)) return [];
  const groups: MarkerGroup[] = [];
  const ids = new Set<number>();
  const names = new Set<string>();
  for (const item of value.slice(0, maxGroups)) {
    if (typeof item !== "object" || item === null) continue;
    const { id, name, markers } = item as Record<string, unknown>;
    if (typeof id !== "number" || !Number.isInteger(id) || id < 1 || ids.has(id)) continue;
    if (typeof name !== "string") continue;
    const trimmed = name.trim().slice(0, 80);
    if (trimmed === "" || names.has(trimmed.toLowerCase())) continue;
    const columns = new Set<number>();
    const list: Marker[] = [];
    for (const marker of Array.isArray(markers) ? markers.slice(0, maxMarkers) : []) {
      if (typeof marker !== "object" || marker === null) continue;
      const { column, enabled } = marker as Record<string, unknown>;
      if (!validColumn(column) || columns.has(column)) continue;
      columns.add(column);
      list.push({ column, enabled: typeof enabled === "boolean" ? enabled : true });
    }
    ids.add(id);
    names.add(trimmed.toLowerCase());
    groups.push({ id, name: trimmed, markers: list });
  }
  return groups;
}

/** The settings from the stored record, else from the legacy comma-separated columns. */
export function readMarkerSettings(stored: string | undefined, legacy: string | undefined): MarkerSettings {
  const r = readJsonRecord(stored);
  if (r && Array.isArray(r.groups)) {
    const groups = readGroups(r.groups);
    const active = groups.some((g) => g.id === r.active) ? (r.active as number) : null;
    return { groups, active, visible: typeof r.visible === "boolean" ? r.visible : true };
  }
  const columns: number[] = [];
  for (const part of (legacy ?? "").split(",")) {
    const t = part.trim();
    const column = /^\d+$/.test(t) ? Number(t) : NaN;
    if (validColumn(column) && !columns.includes(column) && columns.length < maxMarkers) columns.push(column);
  }
  if (columns.length === 0) return { groups: [], active: null, visible: true };
  return { groups: [{ id: 1, name: "Default", markers: columns.map((column) => ({ column, enabled: true })) }], active: 1, visible: true };
}

export const markerSettings = (): MarkerSettings => readMarkerSettings(settings().text("column-markers"), settings().text("ruler-column"));

export function storeMarkerSettings(value: MarkerSettings): void {
  settings().setJson("column-markers", value);
}

export const activeGroup = (s: MarkerSettings): MarkerGroup | undefined => s.groups.find((g) => g.id === s.active);

/** The enabled markers of the active group, by column. */
export function enabledColumns(s: MarkerSettings): number[] {
  return (activeGroup(s)?.markers ?? []).filter((m) => m.enabled).map((m) => m.column).sort((a, b) => a - b);
}

/** The smallest enabled marker column of the active group, if any (the default of "Wrap at column…"). */
export function firstEnabledMarkerColumn(s: MarkerSettings = markerSettings()): number | undefined {
  return enabledColumns(s)[0];
}

/** The frozen width: the active group's smallest marker, when it is enabled and markers show. */
export function frozenColumns(s: MarkerSettings, freezing: boolean): number {
  if (!freezing || !s.visible) return 0;
  const markers = [...(activeGroup(s)?.markers ?? [])].sort((a, b) => a.column - b.column);
  const first = markers[0];
  return first && first.enabled ? first.column : 0;
}

export const freezing = (): boolean => settings().flag("freeze-first-column-marker", false);
export const rulerShown = (): boolean => settings().flag("editor-ruler", false);
export const rulerFromOne = (): boolean => settings().flag("ruler-starts-at-one", false);

/** The ruler's tick at cell k: its label, and whether it is major, medium or minor. */
export function rulerTick(k: number, fromOne: boolean): { label?: string; size: "major" | "medium" | "minor" } {
  const n = fromOne ? k + 1 : k;
  if (k === 0 || n % 10 === 0) return { label: String(n), size: "major" };
  return { size: n % 5 === 0 ? "medium" : "minor" };
}
