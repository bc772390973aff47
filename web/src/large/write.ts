// The write step of a page save and of Replace All: the tab is saving while
// the write runs; on success it takes the new version and its view starts
// again from the given offset.

import { contributions } from "../contributions";
import { discardMultilineSnapshot } from "../backend/large";
import { openFile, type SaveResult } from "../backend/documents";
import { showMessage } from "../frame/api";
import { setDetectedChange } from "../tabs/detectedChanges";
import { setTextFromFile } from "../tabs/lifecycle";
import { checkpoint } from "../tabs/points";
import { refreshStrip, renderActive } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { isOpen, win } from "../tabs/window";
import { heldOffset } from "./model";

/** What the live view of a tab does while a write runs. */
export interface WriteWatcher {
  inert(on: boolean): void;
}

const watchers = new Map<Tab, WriteWatcher>();

export function watchWrites(tab: Tab, watcher: WriteWatcher): () => void {
  watchers.set(tab, watcher);
  return () => {
    if (watchers.get(tab) === watcher) watchers.delete(tab);
  };
}

function becomeText(tab: Tab, encoding: Tab["encoding"]): void {
  setTextFromFile(tab, "", 0, encoding);
  tab.largeTextEncoding = undefined;
  tab.hexCursor = 0;
  tab.offset = 0;
}

/**
 * Runs `write` with the tab saving; true when it wrote. A failure leaves the
 * tab as it was and is passed on.
 */
export async function writeStep(tab: Tab, write: () => Promise<SaveResult | null>, offset: number, message: string): Promise<boolean> {
  const path = tab.path!;
  const encoding = tab.largeTextEncoding ?? tab.encoding;
  tab.saving = true;
  refreshStrip();
  watchers.get(tab)?.inert(true);
  let result: SaveResult | null;
  try {
    result = await write();
  } catch (error) {
    tab.saving = false;
    refreshStrip();
    watchers.get(tab)?.inert(false);
    throw error;
  }
  if (!result || !isOpen(tab)) {
    tab.saving = false;
    refreshStrip();
    watchers.get(tab)?.inert(false);
    return false;
  }
  discardMultilineSnapshot([path]).catch(() => undefined);
  tab.size = result.size;
  tab.stamp = result.stamp;
  tab.contentHash = result.contentHash;
  tab.largeTextDraft = undefined;
  setDetectedChange(tab, undefined);
  tab.savedSinceOpen = true;
  tab.hexCursor = heldOffset(offset, result.size);
  tab.offset = tab.hexCursor - (tab.hexCursor % 4096);
  if (result.size === 0) becomeText(tab, encoding);
  else if (result.size <= 4) {
    // A file holding only a byte-order mark reads as empty text.
    try {
      const opened = await openFile(path, encoding);
      if (opened.text === "" && opened.stamp === tab.stamp) becomeText(tab, opened.encoding ?? encoding);
    } catch {
      // It stays a large-text tab.
    }
  }
  tab.saving = false;
  contributions.notify(checkpoint);
  showMessage(message);
  if (win.active === tab) renderActive();
  else refreshStrip();
  return true;
}
