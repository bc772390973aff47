// Byte edits on disk from the hex view: overwrite, insert and delete with a
// confirmation, their undo and redo stacks, and the write step that every
// byte write (Replace All included) goes through.

import { normalizedPath } from "../documents/paths";
import { fileStamp, openFile, type FileStamp, type SaveBackup } from "../backend/documents";
import { patchBytes, readPage, spliceBytes } from "../backend/large";
import { confirmDialog, showMessage } from "../frame/api";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { refreshActiveState, renderActive } from "../tabs/render";
import { setTextFromFile } from "../tabs/lifecycle";
import { isModified, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { checkpoint } from "../tabs/points";
import { contributions } from "../contributions";
import { byteCount, clampOffset, maxPatternBytes, maxSizeChanging, parseHexOffset, parseHexPairs } from "./rows";
import { backedUpPaths, captureHex, redraw, session } from "./session";
import { hexOffset } from "../text/numbers";
import { hexState, type ByteEdit, type HexMatch } from "./state";

export const undoLimit = 100;
const changedText = "The file or view changed. Review the byte edit again.";
export const textEditsText = "Save the text edits before changing bytes.";

/** The backup the next byte write to `path` sends: the save-backup setting for the first one only. */
export function byteBackup(path: string): SaveBackup | undefined {
  if (backedUpPaths.has(normalizedPath(path))) return undefined;
  return readGeneralSettings(settings()).saveBackup;
}

function backupSent(path: string): void {
  backedUpPaths.add(normalizedPath(path));
}

/** Whether the tab holds text edits a byte write would fight with. */
export const hasTextEdits = (tab: Tab) => tab.state !== null && isModified(tab);

export interface WriteOutcome {
  stamp: FileStamp;
  size: number;
}

/**
 * The write step: the tab is saving while `write` runs; `written` records
 * the outcome (stacks, applied text) before the tab takes the new version.
 * A failed write leaves the tab and the stacks as they were.
 */
export async function writeStep(
  tab: Tab,
  offset: number,
  write: (backup: SaveBackup | undefined) => Promise<WriteOutcome>,
  written: (outcome: WriteOutcome) => void,
  message: string,
): Promise<void> {
  const path = tab.path!;
  const sizeBefore = tab.size;
  tab.saving = true;
  refreshActiveState();
  redraw(tab, "none");
  try {
    const outcome = await write(byteBackup(path));
    backupSent(path);
    written(outcome);
    if (!hasTextEdits(tab)) {
      tab.stamp = outcome.stamp;
      tab.size = outcome.size;
      tab.contentHash = undefined;
    }
    tab.savedSinceOpen = true;
    hexState(tab).hexMatch = undefined;
    if (tab.state || outcome.size !== sizeBefore) {
      const opened = await openFile(path);
      if (hasTextEdits(tab)) {
        showMessage("Bytes updated on disk. Your text edits are still open. Use Save As to keep them.");
        return;
      }
      tab.size = opened.size;
      tab.stamp = opened.stamp;
      tab.contentHash = opened.contentHash ?? undefined;
      if (opened.text === null) {
        tab.state = null;
        tab.clean = null;
        tab.largeTextEncoding = opened.largeTextEncoding ?? undefined;
      } else {
        const caret = tab.state ? Math.min(tab.state.selection.main.head, opened.text.length) : 0;
        setTextFromFile(tab, opened.text, caret, opened.encoding ?? "utf8");
      }
    }
    tab.hexCursor = clampOffset(offset, tab.size);
    tab.offset = tab.hexCursor - (tab.hexCursor % 4096);
    showMessage(message);
  } finally {
    tab.saving = false;
    if (win.active === tab) {
      if (session.tab === tab && (tab.hex || !tab.state)) redraw(tab, "page");
      else renderActive();
    }
    refreshActiveState();
    contributions.notify(checkpoint);
  }
}

/** Every entry of both stacks takes the stamp of the file as now written. */
function restamp(tab: Tab, stamp: FileStamp): void {
  const { hexUndo, hexRedo } = hexState(tab);
  for (const entry of [...(hexUndo ?? []), ...(hexRedo ?? [])]) entry.stamp = stamp;
}

function pushUndo(tab: Tab, entry: ByteEdit): void {
  const stack = (hexState(tab).hexUndo ??= []);
  stack.push(entry);
  while (stack.length > undoLimit) stack.shift();
}

export type EditMode = "overwrite" | "insert" | "delete";

export interface MatchReplacement {
  match: HexMatch & { bytes: number[] };
  /** The new bytes; the bytes box when absent. */
  bytes?: number[];
  /** What else must stay as it was (boxes, key, cursor). */
  depends?: () => unknown[];
}

function invalid(box: "offset" | "bytes"): never {
  session.drawer?.box(box)?.focus();
  throw "Enter a valid hexadecimal offset and 1–256 hex bytes.";
}

/** A byte edit at the offset box (or of a found match), confirmed and written at once. */
export async function byteEdit(tab: Tab, mode: EditMode, replacing?: MatchReplacement): Promise<void> {
  if (tab.readOnly || tab.saving || !tab.stamp || !tab.path) return;
  if (hasTextEdits(tab)) throw textEditsText;
  const offsetBox = session.drawer?.box("offset")?.value ?? "";
  const bytesBox = hexState(tab).hexBytesText ?? "";
  const match = replacing?.match;
  const offset = match ? match.offset : parseHexOffset(offsetBox);
  if (offset === undefined) invalid("offset");
  let bytes = replacing?.bytes;
  if (!bytes) {
    const pairs = parseHexPairs(bytesBox);
    if (!pairs || pairs.length < 1 || pairs.length > maxPatternBytes) invalid("bytes");
    bytes = pairs;
  }
  const sizeChanging = mode !== "overwrite" || (match !== undefined && bytes.length !== match.length);
  const removed = mode === "delete" ? bytes : match ? match.bytes : [];
  const inserted = mode === "delete" ? [] : bytes;
  if (sizeChanging && (tab.size > maxSizeChanging || tab.size - removed.length + inserted.length > maxSizeChanging)) {
    throw "Size-changing byte edits support files up to 16 MiB.";
  }
  const title = { overwrite: "Overwrite bytes", insert: "Insert bytes", delete: "Delete bytes" }[mode];
  const what = match
    ? `Replace ${byteCount(match.length)} that matched with ${byteCount(bytes.length)}`
    : `${{ overwrite: "Overwrite", insert: "Insert", delete: "Delete" }[mode]} ${byteCount(bytes.length)}`;
  const at = hexOffset(offset).slice(2);
  const still = captureHex(tab, () => [offsetBox === (session.drawer?.box("offset")?.value ?? ""), hexState(tab).hexBytesText, ...(replacing?.depends?.() ?? [])]);
  const confirmed = await confirmDialog(
    `${what} at 0x${at}? This changes ${tab.name} on disk right away. Ctrl+Z in the hex view puts the old bytes back.`,
    title,
  );
  if (!confirmed) return;
  if (!still.unchanged()) throw changedText;
  let kept = removed;
  if (!sizeChanging && !match) {
    kept = Array.from(await readPage(tab.path, offset, bytes.length));
    if (!still.unchanged()) throw changedText;
  }
  const path = tab.path;
  const stamp = tab.stamp;
  const appliedText = replacing?.bytes ? undefined : bytesBox;
  await writeStep(
    tab,
    offset,
    async (backup) => {
      if (sizeChanging) return spliceBytes(path, offset, removed, inserted, stamp, backup);
      const newStamp = await patchBytes(path, offset, bytes, stamp, match ? match.bytes : null, backup);
      return { stamp: newStamp, size: tab.size };
    },
    (outcome) => {
      const entryInserted = sizeChanging ? inserted : inserted.slice(0, kept.length);
      pushUndo(tab, { position: offset, removed: kept, inserted: entryInserted, stamp: outcome.stamp });
      const hex = hexState(tab);
      hex.hexRedo = [];
      restamp(tab, outcome.stamp);
      if (appliedText !== undefined) {
        hex.hexBytesApplied = appliedText;
        hex.pendingHexBytes = false;
      }
    },
    `Updated ${tab.name}`,
  );
}

/** Undo (or redo) of the last byte edit on its stack. */
export async function undoByteEdit(tab: Tab, redo: boolean): Promise<void> {
  const hex = hexState(tab);
  const from = (redo ? hex.hexRedo : hex.hexUndo) ?? [];
  const entry = from[from.length - 1];
  if (!entry) {
    showMessage(redo ? "No byte edit to redo." : "No byte edit to undo.");
    return;
  }
  if (tab.readOnly || tab.saving || !tab.stamp || !tab.path || hasTextEdits(tab)) return;
  // A change by another program counts as well, although the tab has not noticed it yet.
  const still = captureHex(tab);
  const onDisk = await fileStamp(tab.path).catch(() => undefined);
  if (!still.unchanged()) return;
  if (entry.stamp !== tab.stamp || onDisk !== tab.stamp) {
    hex.hexUndo = [];
    hex.hexRedo = [];
    showMessage(`${tab.name} changed since the last byte edit, so it can't be ${redo ? "redone" : "undone"}.`);
    return;
  }
  const [now, back] = redo ? [entry.removed, entry.inserted] : [entry.inserted, entry.removed];
  const path = tab.path;
  const stamp = tab.stamp;
  const verb = redo ? "Redid" : "Undid";
  await writeStep(
    tab,
    entry.position,
    async (backup) => {
      if (now.length !== back.length) return spliceBytes(path, entry.position, now, back, stamp, backup);
      const newStamp = await patchBytes(path, entry.position, back, stamp, now, backup);
      return { stamp: newStamp, size: tab.size };
    },
    (outcome) => {
      from.pop();
      const to = redo ? (hex.hexUndo ??= []) : (hex.hexRedo ??= []);
      to.push({ ...entry, stamp: outcome.stamp });
      if (to.length > undoLimit) to.shift();
      restamp(tab, outcome.stamp);
    },
    `${verb} the byte edit at ${hexOffset(entry.position)} in ${tab.name}.`,
  );
}

/** Undo and redo are offered in the hex view while the stack holds an entry and the tab is writable. */
export const canUndo = (tab: Tab | null, redo: boolean) =>
  !!tab && !tab.readOnly && ((redo ? hexState(tab).hexRedo : hexState(tab).hexUndo)?.length ?? 0) > 0;
