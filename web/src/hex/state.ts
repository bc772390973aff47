// The hex view's state of each tab: its boxes, its byte undo and redo, its
// marked match and its preview, and their part of the tab's recovery record.

import { isEncoding, type Encoding } from "../documents/encodings";
import type { TabRecordPart } from "../tabs/points";
import type { Tab } from "../tabs/tab";

/** One byte edit of the hex view, for its undo and redo stacks. */
export interface ByteEdit {
  position: number;
  removed: number[];
  inserted: number[];
  /** The file stamp after the edit. */
  stamp: string;
}

/** The hex view's marked match; shown only while its stamp is the tab's. */
export interface HexMatch {
  /** Null for an ASCII-regex match longer than 256 bytes. */
  bytes: number[] | null;
  length: number;
  offset: number;
  stamp: string;
  key: string;
}

export type HexFindMode = "bytes" | "text" | "regex";

/** What the recovery record keeps of a tab's hex view, under these keys. */
export interface HexFields {
  preview?: boolean;
  previewEncoding?: string;
  hexBytesText?: string;
  hexBytesApplied?: string;
  hexUndo?: ByteEdit[];
  hexRedo?: ByteEdit[];
  hexFindMode?: HexFindMode;
  hexSearch?: string;
  hexTextSearch?: string;
  hexRegexSearch?: string;
  hexFindEncoding?: Encoding;
  hexReplacementText?: string;
  hexMatch?: HexMatch;
}

export interface HexState extends HexFields {
  /** Unapplied bytes in the byte box. */
  pendingHexBytes?: boolean;
}

const states = new WeakMap<Tab, HexState>();

/** The hex view's state of a tab, made empty on first use. */
export function hexState(tab: Tab): HexState {
  let state = states.get(tab);
  if (!state) {
    state = {};
    states.set(tab, state);
  }
  return state;
}

const hexKeys: ReadonlyArray<keyof HexFields> = [
  "preview", "previewEncoding", "hexBytesText", "hexBytesApplied", "hexUndo", "hexRedo", "hexFindMode",
  "hexSearch", "hexTextSearch", "hexRegexSearch", "hexFindEncoding", "hexReplacementText", "hexMatch",
];

const plainCopy = <T>(value: T): T => (typeof value === "object" && value !== null ? (JSON.parse(JSON.stringify(value)) as T) : value);

/** Copies the fields that `from` has onto `to`. */
function copyHexFields(from: HexFields, to: HexFields): void {
  for (const key of hexKeys) if (from[key] !== undefined) (to as Record<string, unknown>)[key] = plainCopy(from[key]);
}

const whole = (value: unknown): value is number => typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

const byteList = (value: unknown): value is number[] =>
  Array.isArray(value) && value.every((b) => typeof b === "number" && Number.isInteger(b) && b >= 0 && b <= 255);

function readByteEdit(value: unknown): ByteEdit | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { position, removed, inserted, stamp } = value as Record<string, unknown>;
  if (!whole(position) || !byteList(removed) || !byteList(inserted) || typeof stamp !== "string") return undefined;
  return { position, removed, inserted, stamp };
}

/** A stored stack: its readable entries, the newest 100. */
const readStack = (value: unknown): ByteEdit[] | undefined =>
  Array.isArray(value) ? value.flatMap((e) => readByteEdit(e) ?? []).slice(-100) : undefined;

function readMatch(value: unknown): HexMatch | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { bytes, length, offset, stamp, key } = value as Record<string, unknown>;
  if ((bytes !== null && !byteList(bytes)) || !whole(length) || !whole(offset) || typeof stamp !== "string" || typeof key !== "string") return undefined;
  return { bytes, length, offset, stamp, key };
}

const findModes: readonly HexFindMode[] = ["bytes", "text", "regex"];
const text = (value: unknown) => (typeof value === "string" ? value : undefined);

/** The hex fields of a stored record; an unreadable field is left out. */
function readHexFields(r: Record<string, unknown>): HexFields {
  return {
    preview: typeof r.preview === "boolean" ? r.preview : undefined,
    previewEncoding: text(r.previewEncoding),
    hexBytesText: text(r.hexBytesText),
    hexBytesApplied: text(r.hexBytesApplied),
    hexUndo: readStack(r.hexUndo),
    hexRedo: readStack(r.hexRedo),
    hexFindMode: findModes.includes(r.hexFindMode as HexFindMode) ? (r.hexFindMode as HexFindMode) : undefined,
    hexSearch: text(r.hexSearch),
    hexTextSearch: text(r.hexTextSearch),
    hexRegexSearch: text(r.hexRegexSearch),
    hexFindEncoding: isEncoding(r.hexFindEncoding) ? r.hexFindEncoding : undefined,
    hexReplacementText: text(r.hexReplacementText),
    hexMatch: readMatch(r.hexMatch),
  };
}

const copied = (from: HexFields): HexFields => {
  const fields: HexFields = {};
  copyHexFields(from, fields);
  return fields;
};

/** The hex view's part of a tab's recovery record; it comes back into a tab of the same file. */
export const hexRecordPart: TabRecordPart = {
  save: (tab) => copied(hexState(tab)) as Record<string, unknown>,
  read: (stored) => copied(readHexFields(stored)) as Record<string, unknown>,
  restore: (tab, fields, { samePath }) => {
    if (samePath) copyHexFields(fields as HexFields, hexState(tab));
  },
};
