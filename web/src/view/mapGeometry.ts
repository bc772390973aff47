// The document map's geometry: which lines it shows, where each sits, and
// which line a pointer picks.

export const mapZooms = [1, 2, 4, 8, 16] as const;

export interface MapRange {
  first: number;
  count: number;
}

/** The shown lines around the visible ones (1-based, inclusive). */
export function mapRange(lines: number, zoom: number, firstVisible: number, lastVisible: number): MapRange {
  const visible = lastVisible - firstVisible + 1;
  const count = Math.min(lines, Math.max(Math.ceil(lines / zoom), 2 * visible));
  const first = Math.max(1, Math.min(lines - count + 1, Math.floor((firstVisible + lastVisible - count + 1) / 2)));
  return { first, count };
}

export const lineY = (range: MapRange, line: number, height: number) => ((line - range.first) * height) / range.count;

/** The number of sample rows drawn as text. */
export const sampleRows = (count: number, height: number) => Math.min(count, Math.max(1, Math.floor(height / 2)));

export const sampleLine = (range: MapRange, rows: number, row: number) => range.first + Math.floor((row * range.count) / rows);

export const sampleFontSize = (height: number, rows: number) => Math.max(1, Math.min(6, height / rows) - 0.5);

/** The line at a pressed fraction of the map's height, at most the last shown. */
export function lineAtFraction(range: MapRange, fraction: number): number {
  const line = range.first + Math.floor(Math.max(0, fraction) * range.count);
  return Math.min(line, range.first + range.count - 1);
}

/** The visible box: from the first visible line's y to at least 4 px below, or the y after the last. */
export function visibleBox(range: MapRange, firstVisible: number, lastVisible: number, height: number): { top: number; bottom: number } {
  const top = lineY(range, firstVisible, height);
  return { top, bottom: Math.max(top + 4, lineY(range, lastVisible + 1, height)) };
}

export function nextZoom(zoom: number, step: 1 | -1): number {
  const at = mapZooms.indexOf(zoom as (typeof mapZooms)[number]);
  const next = mapZooms[Math.max(0, Math.min(mapZooms.length - 1, (at < 0 ? 0 : at) + step))];
  return next ?? 1;
}
