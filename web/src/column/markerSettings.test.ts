import { describe, expect, it } from "vitest";
import { addMarker, checkDraft, deleteGroup, newGroup, type Draft } from "./markerDialog";
import { enabledColumns, firstEnabledMarkerColumn, frozenColumns, readMarkerSettings, rulerTick, type MarkerSettings } from "./markerSettings";

const group = (id: number, name: string, columns: number[] = []) => ({ id, name, markers: columns.map((column) => ({ column, enabled: true })) });

describe("reading the marker settings", () => {
  it.each([
    [
      "two groups named Main and main keep the first",
      JSON.stringify({ groups: [group(1, "Main", [80]), group(2, "main", [90])], active: 2 }),
      undefined,
      { groups: [group(1, "Main", [80])], active: null, visible: true },
    ],
    [
      "65 groups keep 64",
      JSON.stringify({ groups: Array.from({ length: 65 }, (_, i) => group(i + 1, `G${i}`)), active: 65, visible: false }),
      undefined,
      { groups: Array.from({ length: 64 }, (_, i) => group(i + 1, `G${i}`)), active: null, visible: false },
    ],
    [
      "bad and repeated columns go, names are trimmed, a missing enabled is true",
      JSON.stringify({ groups: [{ id: 3, name: "  Wide  ", markers: [{ column: 0 }, { column: 72 }, { column: 72, enabled: false }, { column: 100_001 }, { column: 9, enabled: false }] }], active: 3 }),
      undefined,
      { groups: [{ id: 3, name: "Wide", markers: [{ column: 72, enabled: true }, { column: 9, enabled: false }] }], active: 3, visible: true },
    ],
    ["the legacy columns 80,120,80,abc", undefined, "80,120,80,abc", { groups: [group(1, "Default", [80, 120])], active: 1, visible: true }],
    ["a valid record with no groups never reads the legacy key", JSON.stringify({ groups: [] }), "80", { groups: [], active: null, visible: true }],
    ["nothing at all", "not json", "", { groups: [], active: null, visible: true }],
  ])("%s", (_name, stored, legacy, expected) => {
    expect(readMarkerSettings(stored, legacy)).toEqual(expected);
  });

  it("freezes only when the first marker is enabled, and names the first enabled column", () => {
    const s: MarkerSettings = { groups: [{ id: 1, name: "A", markers: [{ column: 120, enabled: true }, { column: 10, enabled: false }, { column: 40, enabled: true }] }], active: 1, visible: true };
    expect(frozenColumns(s, true)).toBe(0);
    expect(enabledColumns(s)).toEqual([40, 120]);
    expect(firstEnabledMarkerColumn(s)).toBe(40);
    s.groups[0]!.markers[1]!.enabled = true;
    expect(frozenColumns(s, true)).toBe(10);
    expect(frozenColumns({ ...s, visible: false }, true)).toBe(0);
  });

  it("labels the ruler at 0 or 1 and then every tenth cell", () => {
    const labels = (fromOne: boolean) => Array.from({ length: 21 }, (_, k) => rulerTick(k, fromOne).label).filter((l) => l !== undefined);
    expect(labels(false)).toEqual(["0", "10", "20"]);
    expect(labels(true)).toEqual(["1", "10", "20"]);
    expect(rulerTick(4, true).size).toBe("medium");
  });
});

describe("the marker groups dialog's steps", () => {
  const draft = (s: MarkerSettings): Draft => ({ settings: s, selected: s.active, lastId: 0 });

  it("names new groups by the smallest free number, deletes the active one to the first, adds markers from 80", () => {
    const d = draft({ groups: [group(1, "group 1 ")], active: 1, visible: true });
    const made = newGroup(d)!;
    expect(made).toEqual({ id: 2, name: "Group 2", markers: [] });
    expect([addMarker(made), addMarker(made), addMarker(made)]).toEqual([0, 1, 2]);
    expect(made.markers.map((m) => m.column)).toEqual([80, 81, 82]);
    d.selected = 1;
    deleteGroup(d);
    expect(d.settings.active).toBe(2);
    expect(d.selected).toBe(2);
  });

  it("refuses repeated names and columns on Apply, naming the group", () => {
    expect(checkDraft({ groups: [group(1, "A"), group(2, " a")], active: 1, visible: true })).toEqual({ group: 2, error: "Enter a different name for each group." });
    expect(checkDraft({ groups: [group(1, "A", [5, 5])], active: 1, visible: true })).toEqual({
      group: 1,
      error: "Enter a different column from 1 to 100,000 for each marker.",
    });
    expect(checkDraft({ groups: [group(1, "A", [5])], active: 1, visible: true })).toBeUndefined();
  });
});
