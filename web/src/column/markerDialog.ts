// The "Column marker groups" dialog: edits a copy of the marker settings and
// replaces them only on Apply. The editing steps are plain functions on the
// copy so the rules can be checked without the dialog.

import { el } from "../frame/api";
import { openForm, numberInput } from "./dialog";
import { maxColumn, maxGroups, maxMarkers, type MarkerGroup, type MarkerSettings } from "./markerSettings";

export interface Draft {
  settings: MarkerSettings;
  selected: number | null;
  /** The last id handed out in this dialog. */
  lastId: number;
  /** Column fields as typed, by group id and marker index. */
}

const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export function newGroup(d: Draft): MarkerGroup | undefined {
  const s = d.settings;
  if (s.groups.length >= maxGroups) return undefined;
  let id = d.lastId + 1;
  while (s.groups.some((g) => g.id === id)) id++;
  d.lastId = id;
  let n = 1;
  while (s.groups.some((g) => sameName(g.name, `Group ${n}`))) n++;
  const group: MarkerGroup = { id, name: `Group ${n}`, markers: [] };
  s.groups.push(group);
  d.selected = id;
  if (s.active === null) s.active = id;
  return group;
}

export function deleteGroup(d: Draft): void {
  const s = d.settings;
  const wasActive = s.active === d.selected;
  s.groups = s.groups.filter((g) => g.id !== d.selected);
  if (wasActive) s.active = s.groups[0]?.id ?? null;
  d.selected = s.active ?? s.groups[0]?.id ?? null;
}

export function addMarker(group: MarkerGroup): number | undefined {
  if (group.markers.length >= maxMarkers) return undefined;
  let column = 80;
  while (group.markers.some((m) => m.column === column)) column++;
  group.markers.push({ column, enabled: true });
  return group.markers.length - 1;
}

/** Apply's checks in group order: the failing group's id and sentence, or none. */
export function checkDraft(s: MarkerSettings): { group: number; error: string } | undefined {
  for (let i = 0; i < s.groups.length; i++) {
    const g = s.groups[i]!;
    if (g.name.trim() === "" || s.groups.slice(0, i).some((e) => sameName(e.name, g.name))) {
      return { group: g.id, error: "Enter a different name for each group." };
    }
    const seen = new Set<number>();
    for (const m of g.markers) {
      if (!Number.isInteger(m.column) || m.column < 1 || m.column > maxColumn || seen.has(m.column)) {
        return { group: g.id, error: "Enter a different column from 1 to 100,000 for each marker." };
      }
      seen.add(m.column);
    }
  }
  return undefined;
}

const copyOf = (s: MarkerSettings): MarkerSettings => ({
  groups: s.groups.map((g) => ({ ...g, markers: g.markers.map((m) => ({ ...m })) })),
  active: s.active,
  visible: s.visible,
});

/** Opens the dialog; `apply` receives the new settings. */
export function openMarkerDialog(current: MarkerSettings, apply: (s: MarkerSettings) => void): Promise<void> {
  const d: Draft = { settings: copyOf(current), selected: current.active ?? current.groups[0]?.id ?? null, lastId: 0 };
  return openForm("Column marker groups", "column-markers-dialog", (parts) => {
    const s = d.settings;
    const choice = parts.field("Group", el("select"));
    const groupButtons = el("div", { className: "dialog-row" });
    const button = (label: string, action: () => void) => {
      const b = el("button", { text: label, attrs: { type: "button" } });
      b.addEventListener("click", action);
      return b;
    };
    const name = el("input", { attrs: { type: "text", maxlength: "80" } });
    const rows = el("div", { className: "column-marker-rows" });
    const newButton = button("New group", () => {
      const group = newGroup(d);
      render();
      if (group) {
        name.focus();
        name.select();
      }
    });
    const deleteButton = button("Delete group", () => {
      deleteGroup(d);
      render();
    });
    const activeButton = button("Set active", () => {
      s.active = d.selected;
      render();
    });
    groupButtons.append(newButton, deleteButton, activeButton);
    parts.form.append(groupButtons);
    parts.field("Group name", name);
    parts.form.append(el("p", { className: "dialog-hint", text: "Each marker draws a line after its column." }), rows);
    const addButton = button("Add marker", () => {
      const group = selected();
      if (!group) return;
      const index = addMarker(group);
      render();
      if (index !== undefined) rows.querySelectorAll<HTMLInputElement>("input[type=number]")[index]?.focus();
    });
    parts.form.append(addButton);
    const visible = parts.field("Show column markers", el("input", { attrs: { type: "checkbox" } }));
    visible.checked = s.visible;
    visible.addEventListener("change", () => (s.visible = visible.checked));
    const selected = () => s.groups.find((g) => g.id === d.selected);
    name.addEventListener("input", () => {
      const group = selected();
      if (group) group.name = name.value;
      const option = choice.selectedOptions[0];
      if (option && group) option.textContent = label(group);
    });
    choice.addEventListener("change", () => {
      d.selected = Number(choice.value);
      render();
    });
    const label = (g: MarkerGroup) => `${g.name.trim() === "" ? "Unnamed group" : g.name}${g.id === s.active ? " (active)" : ""}`;
    function render(): void {
      choice.replaceChildren(...s.groups.map((g) => el("option", { text: label(g), attrs: { value: String(g.id) } })));
      if (d.selected !== null) choice.value = String(d.selected);
      const group = selected();
      newButton.disabled = s.groups.length >= maxGroups;
      deleteButton.disabled = !group;
      activeButton.disabled = !group || group.id === s.active;
      name.disabled = !group;
      name.value = group?.name ?? "";
      addButton.disabled = !group || group.markers.length >= maxMarkers;
      rows.replaceChildren(
        ...(group?.markers ?? []).map((marker, index) => {
          const enabled = el("input", { attrs: { type: "checkbox", "aria-label": "Enabled" } });
          enabled.checked = marker.enabled;
          enabled.addEventListener("change", () => (marker.enabled = enabled.checked));
          const column = numberInput(1, maxColumn);
          column.setAttribute("aria-label", "Column");
          column.value = String(marker.column);
          column.addEventListener("input", () => (marker.column = /^\d+$/.test(column.value.trim()) ? Number(column.value) : NaN));
          const remove = button("Remove", () => {
            group!.markers.splice(index, 1);
            render();
          });
          return el("div", { className: "dialog-row column-marker-row" }, el("label", {}, enabled, " Enabled"), el("label", {}, "Column ", column), remove);
        }),
      );
    }
    render();
    parts.button("Cancel", () => parts.finish());
    parts.button(
      "Apply",
      () => {
        const failure = checkDraft(s);
        if (failure) {
          d.selected = failure.group;
          render();
          parts.status.textContent = failure.error;
          return;
        }
        for (const g of s.groups) g.name = g.name.trim();
        parts.finish();
        apply(s);
      },
      true,
    );
    return choice;
  });
}
