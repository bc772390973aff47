// Pages of bytes read ahead of the hex view: the pages beside the one shown
// are asked for once it is drawn, so Next, Previous and the paging keys find
// them ready. A page read ahead belongs to one version of the file (path,
// stamp and size) and serves one page turn at most.

import { readPage } from "../backend/large";
import { pageSize } from "./rows";

interface Entry {
  key: string;
  bytes: Promise<Uint8Array>;
}

const kept: Entry[] = [];
const keptLimit = 4;

const keyOf = (path: string, stamp: string, size: number, start: number) => JSON.stringify([path, stamp, size, start]);

/** The bytes of the page at `start`: the page read ahead for this version of the file, else a new read. */
export function pageBytes(path: string, stamp: string | null, size: number, start: number): Promise<Uint8Array> {
  if (stamp !== null) {
    const key = keyOf(path, stamp, size, start);
    const at = kept.findIndex((entry) => entry.key === key);
    if (at >= 0) return kept.splice(at, 1)[0]!.bytes;
  }
  return readPage(path, start, pageSize);
}

/** Reads the page at `start` ahead, when it lies inside the file. */
export function readAhead(path: string, stamp: string | null, size: number, start: number): void {
  if (stamp === null || start < 0 || start >= size) return;
  const key = keyOf(path, stamp, size, start);
  if (kept.some((entry) => entry.key === key)) return;
  const bytes = readPage(path, start, pageSize);
  // A page whose read ahead failed is read again when it is turned to.
  bytes.catch(() => {
    const at = kept.findIndex((entry) => entry.bytes === bytes);
    if (at >= 0) kept.splice(at, 1);
  });
  kept.push({ key, bytes });
  if (kept.length > keptLimit) kept.shift();
}

/** Drops every page read ahead (the view is closed). */
export function forgetReadAhead(): void {
  kept.length = 0;
}
