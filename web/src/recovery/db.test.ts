// @vitest-environment node
// The recovery database against fake-indexeddb, in Node, whose structured
// clone keeps blobs as the web view's does.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { IDBFactory, IDBObjectStore } from "fake-indexeddb";
import { Text } from "@codemirror/state";
import { RecoveryStore, pieceLength, serialised, storedText } from "./db";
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
    const text = "x".repeat(pieceLength - 1) + "\u{1F600}" + "y\n".repeat(pieceLength);
    const doc = Text.of(text.split("\n"));
    expect(await serialised(doc)).toBe(text);
    const stored = await storedText(doc);
    expect(stored).toBeInstanceOf(Blob);
    expect(await (stored as Blob).text()).toBe(text);
    const store = new RecoveryStore("brightquill-recovery", factory);
    await store.write(workspace(), new Map([[1, { text: doc, clean: "short" }]]));
    expect((await read(store)).drafts).toEqual({ 1: { text, clean: "short" } });
  });
});

