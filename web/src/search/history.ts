// The find and replace histories: recent texts, newest first, offered by the
// History buttons and walked with Up and Down in the find and replace boxes.

import { settings } from "../settings/store";

export type HistoryKind = "find" | "replace";

export const historyLimit = 50;
export const historyEntryLimit = 2048;

const keys: Record<HistoryKind, string> = { find: "find-history", replace: "replace-history" };

const entry = (item: unknown) => (typeof item === "string" && item.length > 0 && item.length <= historyEntryLimit ? item : undefined);

export function readHistory(kind: HistoryKind): string[] {
  return settings().jsonList(keys[kind], entry, historyLimit);
}

/** Puts a text first in a history (once); an empty or overlong text is ignored. */
export function addToHistory(kind: HistoryKind, text: string): void {
  if (!text || text.length > historyEntryLimit) return;
  const list = [text, ...readHistory(kind).filter((t) => t !== text)].slice(0, historyLimit);
  try {
    settings().setJson(keys[kind], list);
  } catch {
    // a storage failure leaves the history as it was
  }
}

export function clearHistories(): void {
  for (const kind of ["find", "replace"] as const) {
    try {
      settings().remove(keys[kind]);
    } catch {
      // nothing stored to clear
    }
  }
}

/**
 * Up and Down in a box: the first press remembers the typed text; Up goes
 * to an older entry, Down to a newer one, and past the newest the typed
 * text comes back. Typing starts a new walk.
 */
export class HistoryWalk {
  private at = -1;
  private typed = "";

  constructor(private readonly kind: HistoryKind) {}

  /** The text for the box after Up (1) or Down (-1), or undefined when nothing changes. */
  step(direction: 1 | -1, current: string): string | undefined {
    const list = readHistory(this.kind);
    if (this.at === -1) {
      if (direction < 0 || list.length === 0) return undefined;
      this.typed = current;
    }
    const next = Math.min(list.length - 1, this.at + direction);
    if (next === this.at) return undefined;
    this.at = next;
    return next < 0 ? this.typed : list[next];
  }

  reset(): void {
    this.at = -1;
  }
}
