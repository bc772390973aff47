// @vitest-environment node
// The recovery database against fake-indexeddb, in Node, whose structured
// clone keeps blobs as the web view's does.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { IDBFactory, IDBObjectStore } from "fake-indexeddb";
import { Text } from "@codemirror/state";
import { RecoveryStore, openDatabase, serialised } from "./db";
import { pieceChars } from "./pieces";
import type { TabRecord, WorkspaceRecord } from "./records";

const workspace = (tabs: TabRecord[] = []): WorkspaceRecord => ({ tabs, mode: "single", theme: "system" });

describe("recovery database", () => {
  let factory: IDBFactory;
  beforeEach(() => {
    factory = new IDBFactory();
  });

  async function read(store: RecoveryStore) {
    const { workspace, drafts } = await store.read();
    return { workspace, drafts: Object.fromEntries([...drafts].map(([id, d]) => [id, d])) };
  }

  it("puts only changed drafts, deletes those of removed tabs, and clears the store after an empty map", async () => {
    const store = new RecoveryStore("brightquill-recovery", factory);
    const puts = vi.spyOn(IDBObjectStore.prototype, "put");
    const a = Text.of(["alpha"]);
    const b = Text.of(["beta"]);
    await store.write(workspace(), new Map([[1, { text: a, clean: a }], [2, { text: b, clean: Text.of([""]) }]]));
    expect(puts.mock.calls.filter((c) => c[1] !== "current")).toHaveLength(2);
    puts.mockClear();

    // Unchanged drafts are not put again; tab 2 closed.
    await store.write(workspace(), new Map([[1, { text: a, clean: a }]]));
    expect(puts.mock.calls.filter((c) => c[1] !== "current")).toHaveLength(0);
    expect((await read(store)).drafts).toEqual({ 1: { text: "alpha", clean: "alpha" } });

    // A changed document is put.
    const a2 = Text.of(["alpha2"]);
    await store.write(workspace(), new Map([[1, { text: a2, clean: a }]]));
    expect(puts.mock.calls.filter((c) => c[1] !== "current")).toHaveLength(1);
    puts.mockRestore();

    // A new page's store starts with an empty previous map: whatever is stored is cleared first.
    const later = new RecoveryStore("brightquill-recovery", factory);
    await later.write(workspace(), new Map([[5, { text: "five", clean: "" }]]));
    expect((await read(later)).drafts).toEqual({ 5: { text: "five", clean: "" } });
    await later.write(workspace(), new Map());
    await later.write(workspace(), new Map());
    expect((await read(later)).drafts).toEqual({});
  });

  it("reads the workspace and drafts back, and deletes the database", async () => {
    const store = new RecoveryStore("brightquill-recovery-editor-1", factory);
    const stored = workspace([{ id: 3, name: "Untitled 1", path: null, stamp: null, size: 0, cursor: 0, hex: false, hexCursor: 0, encoding: "utf8", eol: "\n", mixedEol: false, readOnly: false, draft: true }]);
    await store.write(stored, new Map([[3, { text: "x\ny", clean: "" }]]));
    expect(await read(store)).toEqual({ workspace: stored, drafts: { 3: { text: "x\ny", clean: "" } } });
    expect((await factory.databases()).map((d) => d.name)).toEqual(["brightquill-recovery-editor-1"]);
    await store.delete();
    expect(await factory.databases()).toEqual([]);
  });

  it("stores a long document in pieces without losing a character, a surrogate pair across a piece end included", async () => {
    const text = "x".repeat(pieceChars - 1) + "\u{1F600}" + "y\n".repeat(pieceChars) + "\u{1F600}".repeat(pieceChars);
    const doc = Text.of(text.split("\n"));
    // The hand-over's form: the whole text, made in slices.
    expect(await serialised(doc)).toBe(text);
    const store = new RecoveryStore("brightquill-recovery", factory);
    await store.write(workspace(), new Map([[1, { text: doc, clean: "short" }]]));
    expect((await read(store)).drafts).toEqual({ 1: { text, clean: "short" } });
    const record = (await rawEntries()).find(([key]) => key === 1)![1] as { text: { pieces: number[]; length: number } };
    expect(record.text.length).toBe(text.length);
    expect(record.text.pieces.length).toBe(Math.ceil(text.length / pieceChars));
  });

  /** Every entry of the drafts store, by key. */
  async function rawEntries(name = "brightquill-recovery"): Promise<Array<[IDBValidKey, unknown]>> {
    const db = await openDatabase(name, factory);
    const tx = db.transaction("drafts");
    const keys = tx.objectStore("drafts").getAllKeys();
    const values = tx.objectStore("drafts").getAll();
    await new Promise((done) => (tx.oncomplete = done));
    db.close();
    return keys.result.map((key, i) => [key, values.result[i]]);
  }

  const tab = (id: number): TabRecord => ({ id, name: `t${id}`, path: `/t${id}`, stamp: "s", size: 0, cursor: 0, hex: false, hexCursor: 0, encoding: "utf8", eol: "\n", mixedEol: false, readOnly: false, draft: true });

  /** The text a stored value carries: its strings and blobs, however nested. */
  const carried = (value: unknown): number =>
    typeof value === "string" ? value.length
    : value instanceof Blob ? value.size
    : typeof value === "object" && value !== null ? Object.values(value).reduce((n: number, v) => n + carried(v), 0)
    : 0;

  /** Counts what the writes put: pieces, the text of every draft and piece, and drafts. */
  function countPuts() {
    const puts = vi.spyOn(IDBObjectStore.prototype, "put");
    return {
      chars: () => puts.mock.calls.filter((c) => c[1] !== "current").reduce((n, c) => n + carried(c[0]), 0),
      drafts: () => puts.mock.calls.filter((c) => typeof c[1] === "number").length,
      clear: () => puts.mockClear(),
      done: () => puts.mockRestore(),
    };
  }

  const longFile = "a line of a long file, with words and numbers 12345\n".repeat(40_000);

  it("a keystroke in a long draft puts one piece: neither the whole draft nor its clean text again", async () => {
    const store = new RecoveryStore("brightquill-recovery", factory);
    const clean = Text.of(longFile.split("\n"));
    const puts = countPuts();
    let doc = clean.replace(10, 10, Text.of(["x"]));
    await store.write(workspace([tab(1)]), new Map([[1, { text: doc, clean }]]));
    // The first write stores the clean text once; the draft shares all of it but the edited piece.
    expect(puts.chars()).toBeLessThan(longFile.length + 2 * pieceChars);
    for (const at of [0, 1_000_000, doc.length]) {
      puts.clear();
      doc = doc.replace(at, at, Text.of(["y"]));
      await store.write(workspace([tab(1)]), new Map([[1, { text: doc, clean }]]));
      expect(puts.chars()).toBeLessThanOrEqual(2 * pieceChars);
      expect(puts.drafts()).toBe(1);
    }
    puts.done();
    expect((await read(store)).drafts).toEqual({ 1: { text: doc.toString(), clean: longFile } });
    // Pieces no draft refers to are gone.
    const referenced = (await rawEntries()).filter(([key]) => Array.isArray(key)).length;
    expect(referenced).toBeLessThanOrEqual(Math.ceil(longFile.length / pieceChars) + 4);
  });

  it("a new page writes nothing again for the drafts it read back, and drops pieces nothing refers to", async () => {
    const clean = Text.of(longFile.split("\n"));
    const first = new RecoveryStore("brightquill-recovery", factory);
    await first.write(workspace([tab(1)]), new Map([[1, { text: clean.replace(5, 5, Text.of(["edit"])), clean }]]));
    // A piece left behind by nothing in particular.
    const db = await openDatabase("brightquill-recovery", factory);
    const tx = db.transaction("drafts", "readwrite");
    tx.objectStore("drafts").put("stray", ["piece", 99_999]);
    await new Promise((done) => (tx.oncomplete = done));
    db.close();

    const later = new RecoveryStore("brightquill-recovery", factory);
    const back = (await later.read()).drafts.get(1) as { text: string; clean: string };
    const puts = countPuts();
    // The restore builds its own documents from the texts read back.
    const text = Text.of(back.text.split("\n"));
    await later.write(workspace([tab(1)]), new Map([[1, { text, clean: Text.of(back.clean.split("\n")) }]]));
    expect(puts.chars()).toBe(0);
    expect((await rawEntries()).some(([key]) => Array.isArray(key) && key[1] === 99_999)).toBe(false);
    puts.clear();
    await later.write(workspace([tab(1)]), new Map([[1, { text: text.replace(500_000, 500_001, Text.of([""])), clean: Text.of(back.clean.split("\n")) }]]));
    expect(puts.chars()).toBeLessThanOrEqual(2 * pieceChars);
    puts.done();
  });

  it("a page that has not read the store drops what is left in it, long drafts' pieces included, at its first write", async () => {
    const clean = Text.of(longFile.split("\n"));
    await new RecoveryStore("brightquill-recovery-editor-2", factory).write(workspace([tab(1)]), new Map([[1, { text: clean.replace(0, 0, Text.of(["x"])), clean }]]));
    expect((await rawEntries("brightquill-recovery-editor-2")).length).toBeGreaterThan(10);
    const again = new RecoveryStore("brightquill-recovery-editor-2", factory);
    await again.write(workspace([tab(4)]), new Map([[4, { text: "new window", clean: "" }]]));
    expect(await rawEntries("brightquill-recovery-editor-2")).toEqual([[4, { text: "new window", clean: "" }]]);
  });

  it("reads a draft kept by the previous version, whole texts and a long one as a blob, and rewrites it in pieces", async () => {
    const db = await openDatabase("brightquill-recovery", factory);
    const tx = db.transaction(["drafts", "workspace"], "readwrite");
    tx.objectStore("drafts").put({ text: new Blob([`edited ${longFile}`]), clean: longFile }, 1);
    tx.objectStore("drafts").put({ text: "small draft", clean: "" }, 2);
    tx.objectStore("workspace").put(workspace([tab(1), tab(2)]), "current");
    await new Promise((done) => (tx.oncomplete = done));
    db.close();

    const store = new RecoveryStore("brightquill-recovery", factory);
    const { drafts } = await read(store);
    expect(drafts).toEqual({ 1: { text: `edited ${longFile}`, clean: longFile }, 2: { text: "small draft", clean: "" } });
    const clean = Text.of(longFile.split("\n"));
    await store.write(workspace([tab(1), tab(2)]), new Map([[1, { text: clean.replace(0, 0, Text.of(["edited "])), clean }], [2, { text: "small draft", clean: "" }]]));
    const entries = new Map(await rawEntries());
    expect((entries.get(1) as { text: unknown }).text).toMatchObject({ length: longFile.length + 7 });
    expect(await read(new RecoveryStore("brightquill-recovery", factory))).toMatchObject({ drafts });
  });

  it.each([
    ["among the first pieces", (n: number) => n === 3],
    ["after some pieces were stored", (n: number) => n === 40],
    ["at the draft itself", (_n: number, key: unknown) => key === 1],
    ["in a later slice of its transaction", (n: number) => {
      // A slow first put ends the first slice of the transaction; the third is put from its success.
      if (n === 1) for (const until = performance.now() + 20; performance.now() < until; );
      return n === 3;
    }],
  ])("a write that fails %s leaves the previous draft whole; the next write stores the new one and no stray piece", async (_name, fails) => {
    const store = new RecoveryStore("brightquill-recovery", factory);
    const old = Text.of(longFile.split("\n"));
    await store.write(workspace([tab(1)]), new Map([[1, { text: old, clean: "" }]]));
    const put = IDBObjectStore.prototype.put;
    let calls = 0;
    const broken = vi.spyOn(IDBObjectStore.prototype, "put").mockImplementation(function (this: IDBObjectStore, ...args) {
      if (fails(++calls, args[1])) throw new Error("disk full");
      return put.apply(this, args);
    });
    // Text everywhere new, so the write needs many pieces.
    const replaced = Text.of(longFile.toUpperCase().split("\n"));
    await expect(store.write(workspace([tab(1)]), new Map([[1, { text: replaced, clean: old }]]))).rejects.toBe("disk full");
    broken.mockRestore();
    expect((await read(new RecoveryStore("brightquill-recovery", factory))).drafts).toEqual({ 1: { text: longFile, clean: "" } });
    await store.write(workspace([tab(1)]), new Map([[1, { text: replaced, clean: old }]]));
    expect((await read(new RecoveryStore("brightquill-recovery", factory))).drafts).toEqual({ 1: { text: longFile.toUpperCase(), clean: longFile } });
    const pieces = (await rawEntries()).filter(([key]) => Array.isArray(key)).length;
    expect(pieces).toBe(2 * Math.ceil(longFile.length / pieceChars));
  });

  it("a saved tab keeps its pieces while it is open, so editing it again puts one piece; closing it drops them", async () => {
    const store = new RecoveryStore("brightquill-recovery", factory);
    const clean = Text.of(longFile.split("\n"));
    const saved = clean.replace(100, 100, Text.of(["saved "]));
    await store.write(workspace([tab(1)]), new Map([[1, { text: saved, clean }]]));
    // Saved: no draft, the tab still open.
    await store.write(workspace([tab(1)]), new Map());
    expect((await read(new RecoveryStore("brightquill-recovery", factory))).drafts).toEqual({});
    const puts = countPuts();
    await store.write(workspace([tab(1)]), new Map([[1, { text: saved.replace(200, 200, Text.of(["again "])), clean: saved }]]));
    expect(puts.chars()).toBeLessThanOrEqual(2 * pieceChars);
    puts.done();
    await store.write(workspace([]), new Map());
    expect(await rawEntries()).toEqual([]);
  });
});
