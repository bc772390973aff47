// Restoring tab records into this window (start-up, adopted databases and
// received hand-overs): drafts become text tabs checked against their files,
// the other records reopen their files. The files of drafts are read eight
// at a time and applied in record order.

import { EditorSelection, Text } from "@codemirror/state";
import { fileContentHash, fileStamp, openFile, type OpenedFile } from "../backend/documents";
import { rememberedEncoding } from "../documents/encodings";
import { createTextState } from "../editor/setup";
import { openDocument, tabWithPath } from "../tabs/lifecycle";
import { untitledName, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { contributions } from "../contributions";
import { tabRecordParts } from "../tabs/points";
import { diskTextEquals, legacyStampMatch, type ReadDraft, type TabRecord } from "./records";

const pageSize = 4096;
const opensInFlight = 8;

export const conflictNotice = (name: string) => `${name} is already open, so its unsaved changes are in a new untitled tab.`;
export const changedNotice = (name: string) => `${name} changed on disk. Choose Compare with another file › Current file on disk.`;
export const unavailableNotice = (name: string) => `${name} is unavailable on disk. Use Save As to keep the recovered text.`;
export const largeChangedNotice = (name: string) =>
  `${name} changed or is unavailable. Open the edited page in a new tab to keep your changes.`;
export const reopenFailedNotice = (name: string) => `Could not reopen ${name}.`;

/** Runs the jobs with at most `limit` at a time; each result is a promise in the jobs' order. */
export function limited<T>(jobs: ReadonlyArray<() => Promise<T>>, limit: number): Array<Promise<T>> {
  let active = 0;
  const waiting: Array<() => void> = [];
  const acquire = (): Promise<void> => {
    if (active < limit) {
      active++;
      return Promise.resolve();
    }
    return new Promise((start) => waiting.push(start));
  };
  const release = () => {
    const next = waiting.shift();
    if (next) next();
    else active--;
  };
  return jobs.map((job) => acquire().then(job).finally(release));
}

/** The edited page's text of a large-text draft, when it has one. */
function largeDraftText(draft: unknown): string {
  const text = typeof draft === "object" && draft !== null ? (draft as { text?: unknown }).text : undefined;
  return typeof text === "string" ? text : "";
}

function newTab(record: TabRecord, id: number): Tab {
  return {
    id,
    path: record.path,
    name: record.name,
    stamp: record.stamp,
    contentHash: record.contentHash,
    size: record.size,
    state: null,
    clean: null,
    encoding: record.encoding,
    cleanEncoding: record.cleanEncoding,
    eol: record.eol,
    cleanEol: record.cleanEol,
    mixedEol: record.mixedEol,
    hex: false,
    offset: 0,
    hexCursor: 0,
    saving: false,
    readOnly: record.readOnly,
    savedSinceOpen: false,
  };
}

function validRemote(record: TabRecord): boolean {
  const remote = record.remote;
  return (
    !!remote &&
    record.path === null &&
    typeof remote.server === "object" &&
    remote.server !== null &&
    typeof remote.path === "string" &&
    remote.path !== "" &&
    typeof remote.stamp === "string"
  );
}

/** The selection of the record when every range lies within the document. */
function recordSelection(record: TabRecord, length: number): EditorSelection | undefined {
  if (!record.selection) return undefined;
  try {
    const selection = EditorSelection.fromJSON(record.selection);
    return selection.ranges.every((r) => r.from >= 0 && r.to <= length) ? selection : undefined;
  } catch {
    return undefined;
  }
}

type Check = { opened: OpenedFile } | { failed: true } | undefined;

/** Whether a restored text tab's file still holds its clean text; the tab takes the present stamp and hash when it does. */
function acceptFile(tab: Tab, record: TabRecord, draft: ReadDraft, check: Check, notices: string[]): boolean {
  if (!check) return true;
  if ("failed" in check) {
    notices.push(unavailableNotice(record.name));
    return false;
  }
  const opened = check.opened;
  const same =
    opened.stamp === record.stamp ||
    (opened.contentHash !== null && record.contentHash !== undefined && opened.contentHash === record.contentHash) ||
    (record.stamp !== null &&
      legacyStampMatch(record.stamp, opened.stamp) &&
      (record.cleanEncoding === undefined || opened.encoding === record.cleanEncoding) &&
      opened.text !== null &&
      diskTextEquals(opened.text, draft.clean, record.cleanEol));
  if (!same) {
    notices.push(changedNotice(record.name));
    return false;
  }
  tab.stamp = opened.stamp;
  tab.contentHash = opened.contentHash ?? undefined;
  return true;
}

async function largeTextStamp(tab: Tab, record: TabRecord, notices: string[]): Promise<void> {
  try {
    const present = await fileStamp(record.path!);
    if (present === record.stamp) return;
    const hash = record.contentHash ? await fileContentHash(record.path!, present).catch(() => undefined) : undefined;
    if (hash !== undefined && hash === record.contentHash) {
      tab.stamp = present;
      return;
    }
  } catch {
    // unavailable
  }
  notices.push(largeChangedNotice(record.name));
}

function finishTab(tab: Tab, record: TabRecord, keepLayout: boolean): void {
  tab.readOnly = record.readOnly;
  if (tab.state && keepLayout) {
    const selection = recordSelection(record, tab.state.doc.length);
    if (selection) tab.state = tab.state.update({ selection }).state;
  }
  const place = () => {
    tab.hexCursor = Math.min(record.hexCursor, Math.max(0, tab.size - 1));
    tab.offset = tab.hexCursor - (tab.hexCursor % pageSize);
  };
  if (tab.largeTextDraft === undefined && ((!tab.state && !tab.largeTextEncoding) || (record.hex && tab.path !== null))) {
    tab.hex = true;
    place();
  } else if (tab.largeTextDraft === undefined && !tab.state && tab.largeTextEncoding !== undefined && keepLayout) {
    // A large-text tab of the same file version shows the page it showed.
    place();
  }
  const where = { samePath: tab.path !== null && tab.path === record.path, keepLayout: !!tab.state && keepLayout };
  for (const part of contributions.all(tabRecordParts)) part.restore(tab, part.read(record), where);
}

/**
 * Restores the records one after the other into the window; each tab that
 * cannot be restored adds a notice. The tab of `activeId` is the answer.
 */
export async function restoreTabRecords(
  records: readonly TabRecord[],
  activeId: number | undefined,
  drafts: ReadonlyMap<number, ReadDraft>,
  notices: string[],
): Promise<Tab | null> {
  const largest = records.reduce((most, r) => Math.max(most, r.id), 0);
  win.nextId = Math.max(win.nextId, largest + 1);
  const conflicted = (r: TabRecord) =>
    (drafts.has(r.id) || r.largeTextDraft !== undefined) && r.path !== null && tabWithPath(r.path) !== undefined;
  // The files of drafts are read ahead, a few at a time; the tabs are made in record order.
  const checks = limited(
    records.map((r) => async (): Promise<Check> => {
      if (!drafts.has(r.id) || r.path === null || r.largeTextDraft !== undefined || conflicted(r)) return undefined;
      try {
        return { opened: await openFile(r.path, rememberedEncoding(r.cleanEncoding)) };
      } catch {
        return { failed: true };
      }
    }),
    opensInFlight,
  );
  let answer: Tab | null = null;
  for (const [i, record] of records.entries()) {
    const id = win.tabs.some((t) => t.id === record.id) ? win.nextId++ : record.id;
    const draft = drafts.get(record.id);
    const conflict = conflicted(record);
    let tab: Tab;
    let keepLayout = false;
    if (record.largeTextDraft !== undefined && record.path !== null && record.stamp !== null && !conflict) {
      tab = newTab(record, id);
      tab.largeTextDraft = record.largeTextDraft;
      tab.largeTextEncoding = record.encoding;
      tab.offset = record.hexCursor;
      await largeTextStamp(tab, record, notices);
      win.tabs.push(tab);
    } else if (draft || record.path === null || conflict) {
      tab = newTab(record, id);
      const text = draft?.text ?? largeDraftText(record.largeTextDraft);
      if (conflict) {
        notices.push(conflictNotice(record.name));
        tab.name = untitledName(win.tabs.map((t) => t.name));
        tab.path = null;
        tab.stamp = null;
        tab.contentHash = undefined;
      }
      tab.state = createTextState(text, { caret: record.cursor, readOnly: record.readOnly });
      tab.clean = conflict || !draft ? Text.of([""]) : Text.of(draft.clean.split("\n"));
      if (!conflict && !draft) tab.clean = tab.state.doc;
      if (!conflict && validRemote(record)) tab.remote = record.remote;
      keepLayout = !!draft || tab.path === null;
      if (tab.path !== null && draft) keepLayout = acceptFile(tab, record, draft, await checks[i], notices);
      win.tabs.push(tab);
      if (!conflict && record.hex) tab.hex = record.hex;
    } else {
      const before = new Set(win.tabs);
      try {
        tab = await openDocument(record.path, {
          activate: false,
          caret: record.cursor,
          encoding: rememberedEncoding(record.cleanEncoding),
          openMacro: false,
          restoreLayout: false,
        });
      } catch {
        notices.push(reopenFailedNotice(record.name));
        continue;
      }
      if (!before.has(tab) && !win.tabs.some((t) => t !== tab && t.id === id)) tab.id = id;
      keepLayout = tab.stamp === record.stamp;
    }
    finishTab(tab, record, keepLayout);
    if (record.id === activeId) answer = tab;
  }
  return answer;
}
