// Popup menu geometry and the check marks of menu labels.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Placed {
  left: number;
  top: number;
  maxHeight?: number;
}

const clamp = (value: number, size: number, limit: number) => Math.max(0, Math.min(value, limit - size));

/** At the pointer, or at the anchor's lower-left corner without one; kept inside the viewport. */
export function placeAtPointer(
  point: { x: number; y: number } | null,
  anchor: Box,
  menu: { width: number; height: number },
  viewport: { width: number; height: number },
): Placed {
  const x = point ? point.x : anchor.left;
  const y = point ? point.y : anchor.bottom;
  return { left: clamp(x, menu.width, viewport.width), top: clamp(y, menu.height, viewport.height) };
}

/** Under the anchor, right edges aligned, at most max(120, room below − 4) tall. */
export function placeBelow(anchor: Box, menu: { width: number; height: number }, viewport: { width: number; height: number }): Placed {
  const maxHeight = Math.max(120, viewport.height - anchor.bottom - 4);
  const height = Math.min(menu.height, maxHeight);
  return {
    left: clamp(anchor.right - menu.width, menu.width, viewport.width),
    top: clamp(anchor.bottom, height, viewport.height),
    maxHeight,
  };
}

export type Mark = "checked" | "unchecked" | "chosen" | "unchosen";

/** Splits a label's leading mark ("✓ ", " ", "● ", no-break space) from its text. */
export function labelMark(label: string): { mark: Mark | undefined; text: string } {
  if (label.startsWith("✓ ")) return { mark: "checked", text: label.slice(2) };
  if (label.startsWith("● ")) return { mark: "chosen", text: label.slice(2) };
  if (label.startsWith("\u00a0")) return { mark: "unchosen", text: label.slice(1) };
  if (label.startsWith(" ")) return { mark: "unchecked", text: label.slice(1) };
  return { mark: undefined, text: label };
}

/** The next enabled index from `from` in `step` direction, wrapping; -1 when none is enabled. */
export function nextEnabled(enabled: readonly boolean[], from: number, step: 1 | -1): number {
  const count = enabled.length;
  for (let i = 1; i <= count; i++) {
    const at = (((from + step * i) % count) + count) % count;
    if (enabled[at]) return at;
  }
  return -1;
}
