// View › Gutter and rulers: the marker groups, freezing and the ruler, and
// the editor feature that draws them in every open editor.

import type { MenuEntry, MenuItem } from "../commands/menuItem";
import type { RowProvider } from "../menus/model";
import { settings } from "../settings/store";
import { applyTabFeatures, tabFeature } from "../view/features";
import { mode } from "../view/options";
import { openMarkerDialog } from "./markerDialog";
import {
  activeGroup,
  enabledColumns,
  freezing,
  frozenColumns,
  markerSettings,
  rulerFromOne,
  rulerShown,
  storeMarkerSettings,
  type MarkerSettings,
} from "./markerSettings";
import { columnAids, type ColumnAids } from "./markers";

function aidsNow(): ColumnAids {
  const s = markerSettings();
  return {
    markers: s.visible ? enabledColumns(s) : [],
    frozen: frozenColumns(s, freezing()),
    ruler: rulerShown() || mode() === "coding",
    fromOne: rulerFromOne(),
  };
}

/** The aids follow the settings in every editor. */
export function installColumnAids(): void {
  tabFeature(() => {
    const aids = aidsNow();
    return { key: JSON.stringify(aids), make: () => columnAids(aids) };
  });
}

function replace(next: MarkerSettings): void {
  storeMarkerSettings(next);
  applyTabFeatures();
}

function flip(name: string, on: boolean): void {
  settings().setFlag(name, on);
  applyTabFeatures();
}

export const markerRows: Record<string, RowProvider> = {
  "Column ruler…": () => ({ label: "Set column markers…", id: "Column ruler…", action: () => openMarkerDialog(markerSettings(), replace) }),
  "Show column markers": (): MenuItem => {
    const s = markerSettings();
    return {
      label: s.visible ? "Hide column markers" : "Show column markers",
      id: "Show column markers",
      enabled: () => markerSettings().groups.length > 0,
      action: () => replace({ ...markerSettings(), visible: !markerSettings().visible }),
    };
  },
  "Freeze columns before first marker": (): MenuItem => ({
    label: freezing() ? "Unfreeze columns before first marker" : "Freeze columns before first marker",
    id: "Freeze columns before first marker",
    enabled: () => freezing() || (activeGroup(markerSettings())?.markers.length ?? 0) > 0,
    action: () => flip("freeze-first-column-marker", !freezing()),
  }),
  "*column marker groups": (): MenuEntry[] => {
    const s = markerSettings();
    return s.groups.map((g) => ({
      label: `${g.name}${g.id === s.active ? " (active)" : ""}`,
      configurable: false,
      action: () => replace({ ...markerSettings(), active: g.id, visible: true }),
    }));
  },
  "Horizontal ruler": (): MenuItem => ({
    label: rulerShown() ? "Hide horizontal ruler" : "Show horizontal ruler",
    id: "Horizontal ruler",
    enabled: () => mode() !== "coding",
    action: () => flip("editor-ruler", !rulerShown()),
  }),
  "Ruler numbering": (): MenuItem => ({
    label: rulerFromOne() ? "Start ruler numbering at 0" : "Start ruler numbering at 1",
    id: "Ruler numbering",
    action: () => flip("ruler-starts-at-one", !rulerFromOne()),
  }),
};
