// The recovery records: the workspace record, a tab's record, its draft, and
// the rules restores compare stamps and disk text by.

import type { Text } from "@codemirror/state";
import { contributions } from "../contributions";
import { encodings, type Encoding } from "../documents/encodings";
import type { LineBreak } from "../text/lineBreaks";
import { tabRecordParts } from "../tabs/points";
import { isModified, type RemoteRecord, type Tab } from "../tabs/tab";

export type SplitLayout = "single" | "vertical" | "horizontal";

export interface SelectionRecord {
  ranges: Array<{ anchor: number; head: number }>;
  main: number;
}

/** A tab's record: the tab's own fields, and beside them the fields of the areas' parts. */
export interface TabRecord {
  id: number;
  path: string | null;
  name: string;
  stamp: string | null;
  contentHash?: string;
  size: number;
  cursor: number;
  hex: boolean;
  hexCursor: number;
  selection?: SelectionRecord;
  encoding: Encoding;
  cleanEncoding?: Encoding;
  eol: LineBreak;
  cleanEol?: LineBreak;
  mixedEol: boolean;
  readOnly: boolean;
  largeTextDraft?: unknown;
  draft: boolean;
  remote?: RemoteRecord;
  /** The areas' parts. */
  [part: string]: unknown;
}

/** Puts the defined fields of a part into a record. */
function addPart(record: TabRecord, fields: Record<string, unknown> | undefined): void {
  for (const [key, value] of Object.entries(fields ?? {})) if (value !== undefined) record[key] = value;
}

export interface WorkspaceRecord {
  tabs: TabRecord[];
  active?: number;
  root?: string;
  projectPath?: string;
  mode: SplitLayout;
  theme: string;
  accent?: string;
}

/** A draft as read back from the store: both texts with "\n" line breaks, each absent when it could not be read. */
export interface DraftRecord {
  text?: unknown;
  clean?: unknown;
}

/** A draft before it is written: the documents themselves, so unchanged ones are known by identity. */
export interface DraftSource {
  text: Text | string;
  clean: Text | string;
}

/** A draft read back: text always, clean text when it was stored. */
export interface ReadDraft {
  text: string;
  clean: string;
}

/** The tab's text is kept as a draft: it has text and is modified, or it is remote. */
export function keptAsDraft(tab: Tab): boolean {
  if (!tab.state) return false;
  return isModified(tab) || tab.remote !== undefined;
}

/** A tab's record; in discard mode as if its edits were dropped. */
export function tabRecord(tab: Tab, discard: boolean, extra: Partial<TabRecord> = {}): TabRecord {
  const modified = isModified(tab);
  const dropEdits = discard && modified;
  const record: TabRecord = {
    id: tab.id,
    path: tab.path,
    name: tab.name,
    stamp: tab.stamp,
    size: tab.size,
    cursor: tab.state && !dropEdits ? tab.state.selection.main.head : 0,
    hex: tab.hex,
    // The hex cursor, or the large-text view's page position (both in hexCursor).
    hexCursor: tab.hex || tab.largeTextEncoding !== undefined ? tab.hexCursor : tab.offset,
    encoding: dropEdits ? (tab.cleanEncoding ?? tab.encoding) : tab.encoding,
    eol: dropEdits ? (tab.cleanEol ?? tab.eol) : tab.eol,
    mixedEol: tab.mixedEol,
    readOnly: tab.readOnly,
    draft: keptAsDraft(tab) && !(dropEdits && !tab.remote),
    ...extra,
  };
  if (tab.contentHash !== undefined) record.contentHash = tab.contentHash;
  if (tab.cleanEncoding !== undefined) record.cleanEncoding = tab.cleanEncoding;
  if (tab.cleanEol !== undefined) record.cleanEol = tab.cleanEol;
  if (tab.remote) record.remote = tab.remote;
  for (const part of contributions.all(tabRecordParts)) addPart(record, part.save(tab, dropEdits));
  if (!dropEdits) {
    if (tab.state) record.selection = tab.state.selection.toJSON() as SelectionRecord;
    if (tab.largeTextDraft !== undefined) record.largeTextDraft = tab.largeTextDraft;
  }
  return record;
}

/** The draft of a tab kept as one; in discard mode a remote tab keeps its clean text only. */
export function draftOf(tab: Tab, discard: boolean): DraftSource | undefined {
  if (!tab.state || !keptAsDraft(tab)) return undefined;
  const clean = tab.clean ?? tab.state.doc;
  if (discard && isModified(tab)) return tab.remote ? { text: clean, clean } : undefined;
  return { text: tab.state.doc, clean };
}

/**
 * Stamps match when equal, or when the stored one has no "|" part (written
 * before the change time was part of it) and the present one extends it.
 */
export function stampsMatch(stored: string | null | undefined, present: string | null | undefined): boolean {
  if (stored == null || present == null) return false;
  if (stored === present) return true;
  return legacyStampMatch(stored, present);
}

export function legacyStampMatch(stored: string, present: string): boolean {
  return !stored.includes("|") && present.startsWith(`${stored}|`);
}

/** The file's text equals a clean text written with the given line break (or the file's first one, else "\n"). */
export function diskTextEquals(diskText: string, clean: string, eol?: LineBreak): boolean {
  let lineBreak: string | undefined = eol;
  if (lineBreak === undefined) {
    const found = /\r\n|\r|\n/.exec(diskText);
    lineBreak = found ? found[0] : "\n";
  }
  return diskText === (lineBreak === "\n" ? clean : clean.split("\n").join(lineBreak));
}

const layouts: readonly SplitLayout[] = ["single", "vertical", "horizontal"];
const lineBreaks: readonly LineBreak[] = ["\r\n", "\n", "\r"];

function isEncoding(value: unknown): value is Encoding {
  return typeof value === "string" && (encodings as readonly string[]).includes(value);
}

function isLineBreak(value: unknown): value is LineBreak {
  return typeof value === "string" && (lineBreaks as readonly string[]).includes(value);
}

const whole = (value: unknown): value is number => typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

/** A stored tab record in a shape the restore can use, or undefined. */
export function readTabRecord(value: unknown): TabRecord | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const r = value as Record<string, unknown>;
  if (!whole(r.id) || typeof r.name !== "string") return undefined;
  const path = typeof r.path === "string" && r.path !== "" ? r.path : null;
  const record: TabRecord = {
    id: r.id,
    path,
    name: r.name,
    stamp: typeof r.stamp === "string" ? r.stamp : null,
    size: whole(r.size) ? r.size : 0,
    cursor: whole(r.cursor) ? r.cursor : 0,
    hex: r.hex === true,
    hexCursor: whole(r.hexCursor) ? r.hexCursor : 0,
    encoding: isEncoding(r.encoding) ? r.encoding : "utf8",
    eol: isLineBreak(r.eol) ? r.eol : "\n",
    mixedEol: r.mixedEol === true,
    readOnly: r.readOnly === true,
    draft: r.draft === true,
  };
  if (typeof r.contentHash === "string") record.contentHash = r.contentHash;
  if (isEncoding(r.cleanEncoding)) record.cleanEncoding = r.cleanEncoding;
  if (isLineBreak(r.cleanEol)) record.cleanEol = r.cleanEol;
  if (r.selection !== undefined) record.selection = r.selection as SelectionRecord;
  if (r.largeTextDraft !== undefined) record.largeTextDraft = r.largeTextDraft;
  if (typeof r.remote === "object" && r.remote !== null) record.remote = r.remote as RemoteRecord;
  for (const part of contributions.all(tabRecordParts)) addPart(record, part.read(r));
  return record;
}

/** A stored workspace record, its unusable tab records left out. */
export function readWorkspaceRecord(value: unknown): WorkspaceRecord | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const w = value as Record<string, unknown>;
  const tabs = Array.isArray(w.tabs) ? w.tabs.flatMap((t) => readTabRecord(t) ?? []) : [];
  const record: WorkspaceRecord = {
    tabs,
    mode: layouts.includes(w.mode as SplitLayout) ? (w.mode as SplitLayout) : "single",
    theme: typeof w.theme === "string" ? w.theme : "system",
  };
  if (whole(w.active)) record.active = w.active;
  if (typeof w.root === "string" && w.root !== "") record.root = w.root;
  if (typeof w.projectPath === "string" && w.projectPath !== "") record.projectPath = w.projectPath;
  if (typeof w.accent === "string") record.accent = w.accent;
  return record;
}

export const recoveredUntitledNotice = (name: string) =>
  `${name} was recovered in an unsaved tab. Use Save As to keep the recovered text.`;
export const unreadableDraftNotice = (name: string) => `${name} has an unreadable draft. Its unsaved edits could not be recovered.`;

/**
 * The drafts read with a workspace: a draft with both texts is used as is; one
 * without its clean text makes its tab untitled; a missing or unreadable one
 * keeps a named tab as a plain file record and drops an untitled one.
 */
export function resolveDrafts(
  records: readonly TabRecord[],
  stored: ReadonlyMap<number, DraftRecord>,
  notices: string[],
): { records: TabRecord[]; drafts: Map<number, ReadDraft> } {
  const drafts = new Map<number, ReadDraft>();
  const kept: TabRecord[] = [];
  for (const record of records) {
    if (!record.draft) {
      kept.push(record);
      continue;
    }
    const draft = stored.get(record.id);
    const text = draft?.text;
    if (typeof text === "string" && typeof draft?.clean === "string") {
      drafts.set(record.id, { text, clean: draft.clean });
      kept.push(record);
    } else if (typeof text === "string") {
      notices.push(recoveredUntitledNotice(record.name));
      drafts.set(record.id, { text, clean: "" });
      const untitled: TabRecord = { ...record, path: null, stamp: null, size: 0 };
      delete untitled.contentHash;
      kept.push(untitled);
    } else {
      notices.push(unreadableDraftNotice(record.name));
      if (record.path === null) continue;
      const plain: TabRecord = { ...record, draft: false, stamp: null, cursor: 0 };
      kept.push(plain);
    }
  }
  return { records: kept, drafts };
}
