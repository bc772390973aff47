import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { contributions } from "../contributions";
import { buildFrame } from "../frame/template";
import { bookmarksOf, bookmarkField, changeBookmarks } from "../bookmarks/state";
import { layoutRecordPart } from "../bookmarks/persistence";
import { editorExtensions } from "../editor/setup";
import { hexRecordPart, hexState } from "../hex/state";
import { chosenSyntax, chooseSyntax, syntaxRecordPart } from "../languages/syntax";
import { setWrapOverride, wrapOverride, wrapRecordPart } from "../view/wrap";
import { installMessageLine } from "../frame/messageLine";
import { newDocument } from "../tabs/lifecycle";
import { tabRecordParts } from "../tabs/points";
import { win } from "../tabs/window";
import { isModified } from "../tabs/tab";
import { diskTextEquals, readTabRecord, readWorkspaceRecord, resolveDrafts, stampsMatch, tabRecord, type DraftRecord, type TabRecord } from "./records";
import { limited, restoreTabRecords } from "./restore";
import { CheckpointSchedule, type CheckpointClock } from "./schedule";

// The areas' parts of a tab record, joined as their installs join them.
beforeAll(() => {
  contributions.add(editorExtensions, bookmarkField);
  for (const part of [wrapRecordPart, layoutRecordPart, syntaxRecordPart, hexRecordPart]) contributions.add(tabRecordParts, part);
});

function record(fields: Partial<TabRecord> & Pick<TabRecord, "id" | "name">): TabRecord {
  return {
    path: null,
    stamp: null,
    size: 0,
    cursor: 0,
    hex: false,
    hexCursor: 0,
    encoding: "utf8",
    cleanEncoding: "utf8",
    eol: "\n",
    cleanEol: "\n",
    mixedEol: false,
    readOnly: false,
    draft: false,
    ...fields,
  };
}

/** A clock the test moves by hand. */
function manualClock() {
  let now = 0;
  let timers: Array<{ at: number; run: () => void; id: number }> = [];
  let next = 1;
  const clock: CheckpointClock = {
    set: (run, ms) => {
      timers.push({ at: now + ms, run, id: next });
      return next++;
    },
    clear: (handle) => {
      timers = timers.filter((t) => t.id !== handle);
    },
  };
  const advance = async (ms: number) => {
    const end = now + ms;
    for (;;) {
      const due = timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      timers = timers.filter((t) => t !== due);
      now = due.at;
      due.run();
      await Promise.resolve();
    }
    now = end;
  };
  return { clock, advance, pending: () => timers.length };
}

describe("checkpoint schedule", () => {
  it("writes at most once a second under continuous typing, and again after a change during the write", async () => {
    const { clock, advance } = manualClock();
    const writes: number[] = [];
    let finishWrite: () => void = () => undefined;
    let t = 0;
    const schedule = new CheckpointSchedule(
      () => {
        writes.push(t);
        return new Promise<void>((resolve) => (finishWrite = resolve));
      },
      () => undefined,
      clock,
    );
    schedule.change();
    expect(writes).toEqual([]);
    schedule.enabled = true;
    // A key every 50 ms for five seconds; each write takes until the next key.
    for (t = 0; t < 5000; t += 50) {
      schedule.change();
      await advance(50);
      finishWrite();
      await Promise.resolve();
      await Promise.resolve();
    }
    expect(writes.length).toBeGreaterThanOrEqual(4);
    expect(writes.length).toBeLessThanOrEqual(5);
    for (let i = 1; i < writes.length; i++) expect(writes[i]! - writes[i - 1]!).toBeGreaterThanOrEqual(1000);
  });

  it("chains writes: no second write while one runs, one more when the count moved, none when it did not", async () => {
    const { clock, advance, pending } = manualClock();
    let running = 0;
    let most = 0;
    const finishers: Array<() => void> = [];
    const schedule = new CheckpointSchedule(
      () => {
        running++;
        most = Math.max(most, running);
        return new Promise<void>((resolve) => finishers.push(() => { running--; resolve(); }));
      },
      () => undefined,
      clock,
    );
    schedule.enabled = true;
    schedule.change();
    await advance(1000);
    expect(finishers.length).toBe(1);
    schedule.change();
    schedule.change();
    await advance(3000);
    expect(finishers.length).toBe(1);
    finishers[0]!();
    await Promise.resolve();
    await Promise.resolve();
    expect(pending()).toBe(1);
    await advance(1000);
    expect(finishers.length).toBe(2);
    finishers[1]!();
    await Promise.resolve();
    await Promise.resolve();
    expect(pending()).toBe(0);
    expect(most).toBe(1);
  });

  it("schedules nothing while a close runs, and a cancel drops the scheduled write", async () => {
    const { clock, advance, pending } = manualClock();
    const write = vi.fn(() => Promise.resolve());
    const schedule = new CheckpointSchedule(write, () => undefined, clock);
    schedule.enabled = true;
    schedule.change();
    schedule.cancel();
    schedule.closing = true;
    schedule.change();
    await advance(5000);
    expect(pending()).toBe(0);
    expect(write).not.toHaveBeenCalled();
    expect(schedule.changeCount).toBe(2);
  });

  it("a failed write is reported and the next change retries", async () => {
    const { clock, advance } = manualClock();
    const failures: unknown[] = [];
    let fail = true;
    const write = vi.fn(() => (fail ? Promise.reject("disk full") : Promise.resolve()));
    const schedule = new CheckpointSchedule(write, (e) => failures.push(e), clock);
    schedule.enabled = true;
    schedule.change();
    await advance(1000);
    await Promise.resolve();
    expect(failures).toEqual(["disk full"]);
    fail = false;
    schedule.change();
    await advance(1000);
    expect(write).toHaveBeenCalledTimes(2);
  });
});

describe("stamp and disk text rules", () => {
  it.each([
    ["10:a|b", "10:a|b", true],
    ["10:a", "10:a|b", true],
    ["10:a", "10:ab|c", false],
    ["10:a|b", "10:a|c", false],
    [null, "10:a", false],
  ])("stored %s against present %s: %s", (stored, present, match) => {
    expect(stampsMatch(stored, present)).toBe(match);
  });

  it.each([
    ["a\r\nb", "a\nb", "\r\n", true],
    ["a\r\nb", "a\nb", undefined, true],
    ["a\nb", "a\nb", "\r\n", false],
    ["ab", "ab", undefined, true],
    ["a\rb", "a\nb", undefined, true],
  ])("disk %j equals clean %j with break %j: %s", (disk, clean, eol, equal) => {
    expect(diskTextEquals(disk, clean, eol as "\r\n" | undefined)).toBe(equal);
  });
});

// The page's shell answered by a small in-memory file system: the backend
// cannot run inside the unit tests (the end-to-end suite uses the real one).
let files: Map<string, { text: string; stamp: string; hash: string }>;

function shellCall(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const path = args.path as string;
  const file = files.get(path);
  switch (command) {
    case "open_file":
      if (!file) return Promise.reject("No such file or directory (os error 2)");
      return Promise.resolve({
        path, size: file.text.length, text: file.text, encoding: "utf8", largeTextEncoding: null,
        contentHash: file.hash, stamp: file.stamp, readOnly: false,
      });
    case "file_stamp":
      return file ? Promise.resolve(file.stamp) : Promise.reject("No such file or directory (os error 2)");
    default:
      return Promise.resolve(null);
  }
}

describe("restoring tab records", () => {
  beforeEach(() => {
    files = new Map();
    document.body.innerHTML = '<div id="app"></div>';
    buildFrame(document.getElementById("app")!);
    installMessageLine(document.getElementById("message")!);
    window.__BRIGHTQUILL__ = { invoke: (c, a) => shellCall(c, a), listen: () => () => undefined };
    Object.assign(win, { tabs: [], active: null, shown: null, nextId: 1, mru: [], closed: [], panes: [] });
  });
  afterEach(() => {
    delete window.__BRIGHTQUILL__;
  });

  async function restore(stored: Array<[TabRecord, DraftRecord | undefined]>) {
    const notices: string[] = [];
    const drafts = new Map(stored.flatMap(([r, d]) => (d ? [[r.id, d] as [number, DraftRecord]] : [])));
    const resolved = resolveDrafts(stored.map(([r]) => r), drafts, notices);
    await restoreTabRecords(resolved.records, undefined, resolved.drafts, notices);
    return { notices, tabs: win.tabs.map((t) => ({ name: t.name, path: t.path, stamp: t.stamp, text: t.state?.doc.toString() ?? null, modified: isModified(t) })) };
  }

  const named = (id: number, fields: Partial<TabRecord> = {}) =>
    record({ id, name: "a.txt", path: "/w/a.txt", stamp: "s1", contentHash: "h1", draft: true, ...fields });

  it.each([
    {
      what: "a draft without its clean text becomes an untitled tab with a notice",
      stored: [[named(1), { text: "edited" }]],
      files: { "/w/a.txt": { text: "base", stamp: "s1", hash: "h1" } },
      tabs: [{ name: "a.txt", path: null, stamp: null, text: "edited", modified: true }],
      notices: ["a.txt was recovered in an unsaved tab. Use Save As to keep the recovered text."],
    },
    {
      what: "an unreadable draft of a named tab reopens the file",
      stored: [[named(1), { text: 5 }]],
      files: { "/w/a.txt": { text: "base", stamp: "s1", hash: "h1" } },
      tabs: [{ name: "a.txt", path: "/w/a.txt", stamp: "s1", text: "base", modified: false }],
      notices: ["a.txt has an unreadable draft. Its unsaved edits could not be recovered."],
    },
    {
      what: "an unreadable draft of an untitled tab drops it",
      stored: [[record({ id: 1, name: "Untitled 1", draft: true }), undefined]],
      files: {},
      tabs: [],
      notices: ["Untitled 1 has an unreadable draft. Its unsaved edits could not be recovered."],
    },
    {
      what: "a changed file keeps the draft with a notice and the old stamp",
      stored: [[named(1), { text: "edited", clean: "base" }]],
      files: { "/w/a.txt": { text: "other", stamp: "s2", hash: "h2" } },
      tabs: [{ name: "a.txt", path: "/w/a.txt", stamp: "s1", text: "edited", modified: true }],
      notices: ["a.txt changed on disk. Choose Compare with another file › Current file on disk."],
    },
    {
      what: "a deleted file keeps the draft with a notice",
      stored: [[named(1), { text: "edited", clean: "base" }]],
      files: {},
      tabs: [{ name: "a.txt", path: "/w/a.txt", stamp: "s1", text: "edited", modified: true }],
      notices: ["a.txt is unavailable on disk. Use Save As to keep the recovered text."],
    },
    {
      what: "an equal content hash takes the present stamp",
      stored: [[named(1), { text: "edited", clean: "base" }]],
      files: { "/w/a.txt": { text: "base", stamp: "s9", hash: "h1" } },
      tabs: [{ name: "a.txt", path: "/w/a.txt", stamp: "s9", text: "edited", modified: true }],
      notices: [],
    },
    {
      what: "a legacy stamp with the same disk text takes the present stamp",
      stored: [[named(1, { stamp: "4:t", contentHash: undefined, cleanEol: "\r\n" }), { text: "edited", clean: "a\nb" }]],
      files: { "/w/a.txt": { text: "a\r\nb", stamp: "4:t|c0", hash: "hx" } },
      tabs: [{ name: "a.txt", path: "/w/a.txt", stamp: "4:t|c0", text: "edited", modified: true }],
      notices: [],
    },
  ])("$what", async (row) => {
    const given = row.files as Record<string, { text: string; stamp: string; hash: string } | undefined>;
    for (const [path, file] of Object.entries(given)) if (file) files.set(path, file);
    const restored = await restore(row.stored as Array<[TabRecord, DraftRecord | undefined]>);
    expect(restored).toEqual({ tabs: row.tabs, notices: row.notices });
  });

  it("a draft whose path is already open arrives as a new untitled tab", async () => {
    files.set("/w/a.txt", { text: "base", stamp: "s1", hash: "h1" });
    const first = await restore([[named(1), { text: "one", clean: "base" }]]);
    expect(first.notices).toEqual([]);
    const second = await restore([[named(1), { text: "two", clean: "base" }]]);
    expect(second.notices).toEqual(["a.txt is already open, so its unsaved changes are in a new untitled tab."]);
    expect(second.tabs.map((t) => [t.name, t.path, t.text])).toEqual([
      ["a.txt", "/w/a.txt", "one"],
      ["Untitled 1", null, "two"],
    ]);
    // The id already in use got a new one.
    expect(new Set(win.tabs.map((t) => t.id)).size).toBe(2);
  });

  it("a record with every area's part keeps the keys records always had and comes back whole into a tab of the same file", async () => {
    files.set("/w/a.txt", { text: "base", stamp: "s1", hash: "h1" });
    await restore([[named(1), { text: "one\ntwo\nthree", clean: "base" }]]);
    const tab = win.tabs[0]!;
    tab.state = tab.state!.update({ effects: changeBookmarks.of({ kind: "addSearch", lines: [4] }) }).state;
    setWrapOverride(tab, false);
    chooseSyntax(tab, "Python");
    const edit = { position: 3, removed: [0x4d], inserted: [0xff], stamp: "s1" };
    Object.assign(hexState(tab), {
      preview: true, previewEncoding: "ibm437", hexBytesText: "FF", hexBytesApplied: "FF", hexUndo: [edit], hexRedo: [],
      hexFindMode: "text", hexSearch: "4D", hexTextSearch: "MZ", hexRegexSearch: "M.", hexFindEncoding: "utf16-le",
      hexReplacementText: "NZ", hexMatch: { bytes: [0x4d], length: 1, offset: 3, stamp: "s1", key: "bytes|4D" },
    });
    const written = JSON.parse(JSON.stringify(tabRecord(tab, false, { draft: true }))) as Record<string, unknown>;
    expect(Object.keys(written).sort()).toEqual([
      "bookmarks", "cleanEncoding", "cleanEol", "contentHash", "cursor", "draft", "encoding", "eol", "folds", "hex", "hexBytesApplied",
      "hexBytesText", "hexCursor", "hexFindEncoding", "hexFindMode", "hexMatch", "hexRedo", "hexRegexSearch", "hexReplacementText",
      "hexSearch", "hexTextSearch", "hexUndo", "id", "mixedEol", "name", "path", "preview", "previewEncoding", "readOnly",
      "selection", "size", "stamp", "syntax", "wrapOverride",
    ]);
    expect(written).toMatchObject({ wrapOverride: false, syntax: "Python", hexUndo: [edit], hexMatch: { key: "bytes|4D" }, folds: [] });
    // Discarding the edits leaves out the bookmarks and folds, the other parts stay.
    const dropped = tabRecord(tab, true);
    expect(["bookmarks", "folds", "selection"].filter((key) => key in dropped)).toEqual([]);
    expect(dropped).toMatchObject({ wrapOverride: false, syntax: "Python", hexSearch: "4D" });

    const read = readTabRecord(written)!;
    Object.assign(win, { tabs: [], active: null, shown: null, nextId: 1 });
    await restoreTabRecords([read], undefined, new Map([[1, { text: "one\ntwo\nthree", clean: "base" }]]), []);
    const back = win.tabs[0]!;
    expect(back).not.toBe(tab);
    expect([wrapOverride(back), chosenSyntax(back)]).toEqual([false, "Python"]);
    expect(bookmarksOf(back.state!).search).toEqual([4]);
    expect(hexState(back)).toEqual({ ...hexState(tab), pendingHexBytes: undefined });
  });

  it("keeps a selection inside the document and drops one out of range", async () => {
    const inside = record({ id: 1, name: "Untitled 1", draft: true, selection: { ranges: [{ anchor: 1, head: 3 }], main: 0 } });
    const outside = record({ id: 2, name: "Untitled 2", draft: true, cursor: 2, selection: { ranges: [{ anchor: 1, head: 30 }], main: 0 } });
    await restore([[inside, { text: "abcd", clean: "" }], [outside, { text: "abcd", clean: "" }]]);
    expect(win.tabs.map((t) => [t.state!.selection.main.anchor, t.state!.selection.main.head])).toEqual([[1, 3], [2, 2]]);
  });

  it("a plain file record that cannot be reopened is skipped with a notice; the rest restore", async () => {
    files.set("/w/b.txt", { text: "bee", stamp: "s1", hash: "h1" });
    const restored = await restore([
      [record({ id: 4, name: "gone.txt", path: "/w/gone.txt", stamp: "s1" }), undefined],
      [record({ id: 7, name: "b.txt", path: "/w/b.txt", stamp: "s1" }), undefined],
    ]);
    expect(restored.notices).toEqual(["Could not reopen gone.txt."]);
    expect(restored.tabs.map((t) => t.name)).toEqual(["b.txt"]);
    expect(win.tabs[0]!.id).toBe(7);
    expect(win.nextId).toBeGreaterThan(7);
    newDocument();
    expect(win.tabs[1]!.id).toBeGreaterThan(7);
  });
});

describe("reading stored records", () => {
  it("keeps what it can use of a stored workspace", () => {
    expect(readWorkspaceRecord({ tabs: [{ id: 1, name: "x" }, { id: -1, name: "y" }, "z"], mode: "diagonal", theme: 3 })).toMatchObject({
      tabs: [{ id: 1, name: "x", path: null }],
      mode: "single",
      theme: "system",
    });
    expect(readWorkspaceRecord(null)).toBeUndefined();
  });

  it("keeps the hex view's boxes, stacks and match, and leaves out the fields it cannot read", () => {
    const edit = { position: 3, removed: [0x4d], inserted: [0xff], stamp: "s2" };
    const stored = {
      id: 1, name: "a.bin", path: "/a.bin", hex: true, hexCursor: 3,
      preview: true, previewEncoding: "ibm437", hexBytesText: "FF", hexBytesApplied: "FF",
      hexUndo: [edit, { position: -1, removed: [], inserted: [], stamp: "x" }, { ...edit, removed: [256] }],
      hexRedo: "none", hexFindMode: "regex", hexSearch: "4D 5A", hexTextSearch: "MZ", hexRegexSearch: "M.",
      hexFindEncoding: "utf16-le", hexReplacementText: "NZ",
      hexMatch: { bytes: null, length: 300, offset: 0, stamp: "s2", key: "regex|M." },
    };
    const [tab] = readWorkspaceRecord({ tabs: [stored], mode: "single" })!.tabs;
    expect(tab).toMatchObject({
      preview: true, previewEncoding: "ibm437", hexBytesText: "FF", hexBytesApplied: "FF", hexUndo: [edit], hexFindMode: "regex",
      hexSearch: "4D 5A", hexTextSearch: "MZ", hexRegexSearch: "M.", hexFindEncoding: "utf16-le", hexReplacementText: "NZ",
      hexMatch: stored.hexMatch,
    });
    expect(tab).not.toHaveProperty("hexRedo");
    const [bad] = readWorkspaceRecord({ tabs: [{ id: 2, name: "b", hexFindMode: "words", hexFindEncoding: "klingon", preview: "yes", hexMatch: { offset: 1 } }], mode: "single" })!.tabs;
    for (const key of ["hexFindMode", "hexFindEncoding", "preview", "hexMatch"]) expect(bad).not.toHaveProperty(key);
    // A stack keeps its newest 100 entries.
    const long = Array.from({ length: 120 }, (_, i) => ({ ...edit, position: i }));
    const [kept] = readWorkspaceRecord({ tabs: [{ id: 3, name: "c", hexUndo: long }], mode: "single" })!.tabs;
    expect((kept!.hexUndo as Array<{ position: number }>).map((e) => e.position)).toEqual(long.slice(20).map((e) => e.position));
  });

  it("keeps a tab's language choice, plain text included", () => {
    const tabs = readWorkspaceRecord({ tabs: [{ id: 1, name: "a", syntax: "" }, { id: 2, name: "b", syntax: "Python" }, { id: 3, name: "c", syntax: 7 }] })?.tabs;
    expect(tabs?.map((t) => t.syntax)).toEqual(["", "Python", undefined]);
  });
});

it("runs at most the given number of jobs at once and answers in job order", async () => {
  let running = 0;
  let most = 0;
  const jobs = Array.from({ length: 20 }, (_, i) => async () => {
    running++;
    most = Math.max(most, running);
    await new Promise((r) => setTimeout(r, 20 - i));
    running--;
    return i;
  });
  expect(await Promise.all(limited(jobs, 8))).toEqual(Array.from({ length: 20 }, (_, i) => i));
  expect(most).toBe(8);
});
