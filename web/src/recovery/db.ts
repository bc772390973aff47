// The recovery database of one window: the "workspace" store with the record
// under "current" and the "drafts" store with one draft per tab id. Writes are
// chained; each puts only the drafts whose documents changed since the last
// write, and a long document is turned into text in pieces across tasks so
// typing never waits for it.

import type { Text } from "@codemirror/state";
import type { DraftRecord, DraftSource, WorkspaceRecord } from "./records";

export const recoveryPrefix = "brightquill-recovery";
const workspaceStore = "workspace";
const draftsStore = "drafts";
const currentKey = "current";

/** Longest piece of a document turned into text in one task. */
export const pieceLength = 1 << 20;

function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Where a piece may end: never between the two halves of a surrogate pair. */
function pieceEnd(text: Text, from: number): number {
  const to = Math.min(text.length, from + pieceLength);
  if (to >= text.length) return to;
  const last = text.sliceString(to - 1, to).charCodeAt(0);
  return last >= 0xd800 && last <= 0xdbff ? to - 1 : to;
}

/** The document's text, a long one sliced in pieces with a task between them. */
export async function serialised(text: Text | string): Promise<string> {
  if (typeof text === "string") return text;
  if (text.length <= pieceLength) return text.sliceString(0);
  const parts: string[] = [];
  for (let from = 0; from < text.length; ) {
    const to = pieceEnd(text, from);
    parts.push(text.sliceString(from, to));
    from = to;
    await nextTask();
  }
  return parts.join("");
}

/**
 * Stored forms of documents, by tree node. A document is a tree whose nodes
 * an edit shares with the document before it, so after a keystroke only the
 * nodes on the path to the edit are new and everything else is reused.
 */
const storedForms = new WeakMap<Text, Blob>();

/**
 * A draft text as stored: a text, or for a long document its UTF-8 bytes as a
 * blob put together from the blobs of its tree nodes (putting a long string
 * copies it on the page's thread; a blob is handed over without a copy). New
 * nodes are made at most a piece's length per task.
 */
export async function storedText(text: Text | string): Promise<string | Blob> {
  if (typeof text === "string") return text;
  if (text.length <= pieceLength) return text.sliceString(0);
  let made = 0;
  const form = async (node: Text): Promise<Blob> => {
    const known = storedForms.get(node);
    if (known) return known;
    let blob: Blob;
    if (node.children === null) {
      blob = new Blob([node.sliceString(0)]);
      made += node.length;
      if (made >= pieceLength) {
        made = 0;
        await nextTask();
      }
    } else {
      const parts: BlobPart[] = [];
      for (const [i, child] of node.children.entries()) {
        if (i > 0) parts.push("\n");
        parts.push(await form(child));
      }
      blob = new Blob(parts, { type: "text/plain;charset=utf-8" });
    }
    storedForms.set(node, blob);
    return blob;
  };
  return form(text);
}

/** A stored draft text read back as text. */
async function readText(value: unknown): Promise<unknown> {
  return value instanceof Blob ? value.text() : value;
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error || error instanceof DOMException) return error.message;
  return String(error);
}

function requestDone<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(errorText(request.error ?? "The recovery request failed."));
  });
}

function transactionDone(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(errorText(tx.error ?? "Recovery write interrupted."));
    tx.onabort = () => reject(errorText(tx.error ?? "Recovery write interrupted."));
  });
}

export function openDatabase(name: string, factory: IDBFactory = indexedDB): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(name, 1);
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(workspaceStore)) db.createObjectStore(workspaceStore);
      if (!db.objectStoreNames.contains(draftsStore)) db.createObjectStore(draftsStore);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(errorText(request.error ?? "The recovery database could not be opened."));
    request.onblocked = () => reject("The recovery database is in use.");
  });
}

export interface StoredWorkspace {
  workspace: unknown;
  drafts: Map<number, DraftRecord>;
}

export class RecoveryStore {
  private connection: Promise<IDBDatabase> | undefined;
  /** The drafts of the last completed write, by tab id. */
  private written = new Map<number, DraftSource>();
  private queue: Promise<unknown> = Promise.resolve();

  constructor(
    readonly name: string,
    private readonly factory: IDBFactory = indexedDB,
  ) {}

  private database(): Promise<IDBDatabase> {
    if (!this.connection) {
      const opening = openDatabase(this.name, this.factory);
      this.connection = opening;
      opening.then(
        (db) => {
          db.onversionchange = () => {
            db.close();
            if (this.connection === opening) this.connection = undefined;
          };
        },
        () => {
          if (this.connection === opening) this.connection = undefined;
        },
      );
    }
    return this.connection;
  }

  /** Queues a write of the workspace record and its draft map; resolves when it is stored. */
  write(workspace: WorkspaceRecord, drafts: ReadonlyMap<number, DraftSource>): Promise<void> {
    const run = this.queue.then(() => this.writeNow(workspace, drafts));
    this.queue = run.catch(() => undefined);
    return run;
  }

  private async writeNow(workspace: WorkspaceRecord, drafts: ReadonlyMap<number, DraftSource>): Promise<void> {
    const previous = this.written;
    const puts: Array<[number, { text: string | Blob; clean: string | Blob }]> = [];
    for (const [id, draft] of drafts) {
      const before = previous.get(id);
      if (before && before.text === draft.text && before.clean === draft.clean) continue;
      puts.push([id, { text: await storedText(draft.text), clean: await storedText(draft.clean) }]);
    }
    const db = await this.database();
    const tx = db.transaction([workspaceStore, draftsStore], "readwrite", { durability: "strict" });
    const done = transactionDone(tx);
    try {
      const store = tx.objectStore(draftsStore);
      if (previous.size === 0) store.clear();
      else for (const id of previous.keys()) if (!drafts.has(id)) store.delete(id);
      for (const [id, draft] of puts) store.put(draft, id);
      tx.objectStore(workspaceStore).put(workspace, currentKey);
    } catch (error) {
      try {
        tx.abort();
      } catch {
        // already finished
      }
      await done.catch(() => undefined);
      throw errorText(error);
    }
    await done;
    this.written = new Map(drafts);
  }

  /** The stored workspace (undefined when none) and every draft, in one read transaction. */
  async read(): Promise<StoredWorkspace> {
    const db = await this.database();
    const tx = db.transaction([workspaceStore, draftsStore], "readonly");
    const drafts = tx.objectStore(draftsStore);
    const [workspace, keys, values] = await Promise.all([
      requestDone(tx.objectStore(workspaceStore).get(currentKey) as IDBRequest<unknown>),
      requestDone(drafts.getAllKeys()),
      requestDone(drafts.getAll() as IDBRequest<unknown[]>),
    ]);
    const map = new Map<number, DraftRecord>();
    for (const [i, key] of keys.entries()) {
      const value = values[i];
      if (typeof key !== "number" || typeof value !== "object" || value === null) continue;
      const draft = value as DraftRecord;
      map.set(key, { text: await readText(draft.text), clean: await readText(draft.clean) });
    }
    return { workspace, drafts: map };
  }

  /** Waits for the queued writes, closes the connection and deletes the database; a blocked deletion counts as done. */
  async delete(): Promise<void> {
    const connection = this.connection;
    this.connection = undefined;
    this.written = new Map();
    await this.queue.catch(() => undefined);
    if (connection) (await connection.catch(() => undefined))?.close();
    await deleteDatabase(this.name, this.factory);
  }
}

export function deleteDatabase(name: string, factory: IDBFactory = indexedDB): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = factory.deleteDatabase(name);
    request.onsuccess = () => resolve();
    request.onblocked = () => resolve();
    request.onerror = () => reject(errorText(request.error ?? "The recovery database could not be deleted."));
  });
}

/** The databases other windows left behind: every name of "brightquill-recovery-…". */
export async function otherWindowDatabases(factory: IDBFactory = indexedDB): Promise<string[]> {
  const list = await factory.databases();
  return list.flatMap((info) => (info.name && info.name.startsWith(`${recoveryPrefix}-`) ? [info.name] : []));
}
