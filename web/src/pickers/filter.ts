// The list picker's filtering, ranking, selection and paging rules.

export interface PickerEntry {
  label: string;
  detail?: string;
  action: () => unknown;
  pinned?: boolean;
  completion?: string;
  completeOnEnter?: boolean;
  /** Palette entries: stable identity for pins and history. */
  key?: string;
  /** Palette entries: sorts after the entries without it. */
  late?: boolean;
  /** Listed whatever the filter, after the entries it keeps. */
  alwaysListed?: boolean;
}

export interface SortChoice {
  label: string;
  compare: (a: PickerEntry, b: PickerEntry) => number;
}

export const pageSize = 100;

/**
 * Filters and orders entries: pinned first, unfiltered; the rest kept when
 * every word occurs; the always-listed ones last, unfiltered.
 */
export function filterEntries(
  entries: readonly PickerEntry[],
  filter: string,
  sort?: { choice: SortChoice; descending: boolean },
): PickerEntry[] {
  const text = filter.toLowerCase().trim();
  const words = text.split(/\s+/).filter((w) => w !== "");
  const pinned = entries.filter((e) => e.pinned);
  const always = entries.filter((e) => e.alwaysListed && !e.pinned);
  let kept = entries.filter((e) => {
    if (e.pinned || e.alwaysListed) return false;
    const hay = `${e.label} ${e.detail ?? ""}`.toLowerCase();
    return words.every((w) => hay.includes(w));
  });
  if (sort) {
    kept = [...kept].sort(sort.choice.compare);
    if (sort.descending) kept.reverse();
  } else if (text !== "") {
    const rank = (e: PickerEntry) => {
      const label = e.label.toLowerCase();
      if (label === text) return 0;
      if (label.startsWith(text)) return 1;
      if (label.includes(text)) return 2;
      return 3;
    };
    kept = kept.map((e, i) => ({ e, i, r: rank(e) })).sort((a, b) => a.r - b.r || a.i - b.i).map((x) => x.e);
  }
  return [...pinned, ...kept, ...always];
}

/** The selection after a new list: the previous entry when still there, else the first unpinned, else the first. */
export function keepSelection(list: readonly PickerEntry[], previous: PickerEntry | undefined): number {
  if (list.length === 0) return -1;
  if (previous) {
    const same = list.findIndex((e) => e === previous || (e.key !== undefined && e.key === previous.key && e.label === previous.label));
    if (same >= 0) return same;
  }
  const unpinned = list.findIndex((e) => !e.pinned);
  return unpinned >= 0 ? unpinned : 0;
}

export function pageStart(selected: number): number {
  return Math.max(0, Math.floor(selected / pageSize) * pageSize);
}

/** The position text: first, "–", last, " of ", total. */
export function positionText(selected: number, total: number): string {
  const start = pageStart(selected);
  return `${start + 1}–${Math.min(total, start + pageSize)} of ${total}`;
}

/** Moves by one with wrapping, or by a page to that page's first entry. */
export function moveSelection(selected: number, total: number, move: "down" | "up" | "pageDown" | "pageUp"): number {
  if (total === 0) return -1;
  switch (move) {
    case "down":
      return (selected + 1) % total;
    case "up":
      return (selected - 1 + total) % total;
    case "pageDown": {
      const next = pageStart(selected) + pageSize;
      return next < total ? next : selected;
    }
    case "pageUp":
      return Math.max(0, pageStart(selected) - pageSize);
  }
}
