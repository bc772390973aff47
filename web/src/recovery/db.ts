// The recovery database of one window: the "workspace" store with the record
// under "current" and the "drafts" store with one draft per tab id. A long
// draft text is kept as pieces in the drafts store too, so a write puts only
// the pieces that changed since the last one and never copies the whole text.
// Writes are chained, and each runs in short slices so typing never waits.

import { Text } from "@codemirror/state";
import { pieceChars, planPieces, storedDocument, storedString, type Pause, type Piece, type PiecePlan, type StoredPieces } from "./pieces";
import type { DraftRecord, DraftSource, WorkspaceRecord } from "./records";

export const recoveryPrefix = "brightquill-recovery";
const workspaceStore = "workspace";
const draftsStore = "drafts";
const currentKey = "current";

/** Longest part of a document turned into text in one task for a hand-over. */
export const sliceLength = 1 << 20;

function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Where a piece may end: never between the two halves of a surrogate pair. */
function pieceEnd(text: Text, from: number): number {
  const to = Math.min(text.length, from + sliceLength);
  if (to >= text.length) return to;
  const last = text.sliceString(to - 1, to).charCodeAt(0);
  return last >= 0xd800 && last <= 0xdbff ? to - 1 : to;
}

/** The document's text, a long one sliced in pieces with a task between them. */
export async function serialised(text: Text | string): Promise<string> {
  if (typeof text === "string") return text;
  if (text.length <= sliceLength) return text.sliceString(0);
  const parts: string[] = [];
  for (let from = 0; from < text.length; ) {
    const to = pieceEnd(text, from);
    parts.push(text.sliceString(from, to));
    from = to;
    await nextTask();
  }
  return parts.join("");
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

/** The key of a piece in the drafts store (the drafts themselves are under tab ids, which are numbers). */
const pieceKey = (id: number): [string, number] => ["piece", id];

function pieceId(key: IDBValidKey): number | undefined {
  return Array.isArray(key) && key.length === 2 && key[0] === "piece" && typeof key[1] === "number" ? key[1] : undefined;
}

/**
 * A draft's text or clean text as written: a short one whole, a long one as
 * the ids of its pieces in order with its length.
 */
type StoredField = string | { pieces: number[]; length: number };

/** A draft text as the store last wrote it (or read it back), kept as the base of the next write. */
interface WrittenField {
  source: Text | string;
  /** Absent for a text stored whole. */
  stored?: StoredPieces;
}

interface WrittenDraft {
  text?: WrittenField;
  clean?: WrittenField;
  /** The draft's record is in the store; false for one kept only for its pieces, while its tab is open. */
  recorded: boolean;
}

/** A piece to put: a range of a document. */
interface NewPiece {
  id: number;
  doc: Text;
  from: number;
  to: number;
}

const storedForm = (field: WrittenField): StoredField =>
  field.stored
    ? { pieces: field.stored.pieces.map((p) => p.id), length: field.stored.length }
    : typeof field.source === "string"
      ? field.source
      : field.source.sliceString(0);

/** A stored field read back, with its pieces when it had them; undefined when it cannot be read whole. */
async function readField(value: unknown, pieces: ReadonlyMap<number, string>): Promise<{ text: string; stored?: StoredPieces } | undefined> {
  if (typeof value === "string") return { text: value };
  // Drafts written before pieces existed hold a long text as one blob.
  if (value instanceof Blob) return { text: await value.text() };
  if (typeof value !== "object" || value === null) return undefined;
  const { pieces: ids, length } = value as { pieces?: unknown; length?: unknown };
  if (!Array.isArray(ids) || typeof length !== "number") return undefined;
  const parts: string[] = [];
  const list: Piece[] = [];
  for (const id of ids) {
    const part = typeof id === "number" ? pieces.get(id) : undefined;
    if (part === undefined) return undefined;
    parts.push(part);
    list.push({ id: id as number, length: part.length });
  }
  const text = parts.join("");
  if (text.length !== length) return undefined;
  return { text, stored: storedString(text, list) };
}

/** Time one slice of a write's planning may take on the page's thread before typing gets its turn. */
const sliceMs = 4;
/** A write with at most this many new pieces puts them with the drafts, in one transaction. */
const piecesWithRecords = 4;
/** New pieces put in one transaction of their own, about 1 MiB of text. */
const piecesPerTransaction = 32;

/** After the next frame is drawn (or a moment, where no frames come, as in a hidden window). */
function afterFrame(): Promise<void> {
  if (typeof requestAnimationFrame !== "function") return nextTask();
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, 100);
    requestAnimationFrame(() => {
      clearTimeout(fallback);
      setTimeout(resolve, 0);
    });
  });
}

type IdleScheduler = (run: () => void, options: { timeout: number }) => unknown;

/** The page's next idle moment where the web view tells it, else its next task. */
function idleMoment(): Promise<void> {
  const idle = (globalThis as { requestIdleCallback?: IdleScheduler }).requestIdleCallback;
  return idle ? new Promise((resolve) => idle(() => resolve(), { timeout: 100 })) : nextTask();
}

/** Slices of work of at most `sliceMs`, each after the page had its turn. */
function slicer(): Pause {
  let end = performance.now() + sliceMs;
  return () => {
    if (performance.now() < end) return undefined;
    return idleMoment().then(() => {
      end = performance.now() + sliceMs;
    });
  };
}

export class RecoveryStore {
  private connection: Promise<IDBDatabase> | undefined;
  /** The drafts and pieces in the store are known: it was read, written or looked at. */
  private known = false;
  /** The drafts of the last completed write (or the read), by tab id. */
  private written = new Map<number, WrittenDraft>();
  /** The ids of the pieces in the store. */
  private pieces = new Set<number>();
  private nextPiece = 1;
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

  private forget(): void {
    this.known = false;
    this.written = new Map();
    this.pieces = new Set();
  }

  /** Queues a write of the workspace record and its draft map; resolves when it is stored. */
  write(workspace: WorkspaceRecord, drafts: ReadonlyMap<number, DraftSource>): Promise<void> {
    const run = this.queue.then(() => this.writeNow(workspace, drafts));
    this.queue = run.catch(() => undefined);
    return run;
  }

  /**
   * A draft text as it is to be written: the field written before when the
   * text is the same, a short text whole, a long one planned in pieces against
   * whichever earlier field leaves the least to write.
   */
  private async plan(source: Text | string, bases: ReadonlyArray<WrittenField | undefined>, added: NewPiece[], pause: Pause): Promise<WrittenField> {
    for (const base of bases) if (base && base.source === source) return base;
    if (source.length <= pieceChars) return { source };
    const doc = typeof source === "string" ? Text.of(source.split("\n")) : source;
    const newId = () => this.nextPiece++;
    let best: PiecePlan | undefined;
    for (const base of bases) {
      if (!base?.stored) continue;
      const plan = await planPieces(doc, base.stored, newId, pause);
      if (!best || plan.written < best.written) best = plan;
      if (best.written <= pieceChars) break;
    }
    best ??= await planPieces(doc, undefined, newId, pause);
    for (const piece of best.added) added.push({ ...piece, doc });
    return { source, stored: storedDocument(doc, best.pieces) };
  }

  /** Learns which drafts and pieces a store holds that this page has neither read nor written. */
  private async learn(db: IDBDatabase): Promise<void> {
    const tx = db.transaction(draftsStore, "readonly");
    const keys = await requestDone(tx.objectStore(draftsStore).getAllKeys());
    for (const key of keys) {
      const id = pieceId(key);
      if (id !== undefined) {
        this.pieces.add(id);
        this.nextPiece = Math.max(this.nextPiece, id + 1);
      } else if (typeof key === "number" && !this.written.has(key)) {
        this.written.set(key, { recorded: true });
      }
    }
    this.known = true;
  }

  /**
   * Writes the drafts and the workspace. Most writes are one transaction:
   * the new pieces, the changed drafts, the deletions of drafts and pieces
   * nothing refers to any more, and the workspace. A write with many new
   * pieces (a long text stored for the first time) puts them first in
   * transactions of their own, a frame between each; nothing refers to them
   * until the last transaction, so a crash at any moment leaves the previous
   * write or this one, whole, and at most some unused pieces the next write
   * deletes.
   */
  private async writeNow(workspace: WorkspaceRecord, drafts: ReadonlyMap<number, DraftSource>): Promise<void> {
    const db = await this.database();
    if (!this.known) await this.learn(db);
    const pause = slicer();
    const added: NewPiece[] = [];
    const next = new Map<number, WrittenDraft>();
    const puts: Array<[number, { text: StoredField; clean: StoredField }]> = [];
    for (const [id, draft] of drafts) {
      const before = this.written.get(id);
      const clean = await this.plan(draft.clean, [before?.clean, before?.text], added, pause);
      const text = await this.plan(draft.text, [before?.text, clean, before?.clean], added, pause);
      next.set(id, { text, clean, recorded: true });
      if (!before?.recorded || before.text !== text || before.clean !== clean) puts.push([id, { text: storedForm(text), clean: storedForm(clean) }]);
      await pause();
    }
    // A tab that is no longer a draft but still open keeps its pieces: its next draft starts from them.
    const open = new Set(workspace.tabs.map((t) => t.id));
    for (const [id, entry] of this.written) {
      if (!next.has(id) && open.has(id) && (entry.text?.stored || entry.clean?.stored)) next.set(id, { ...entry, recorded: false });
    }
    const removed = [...this.written].filter(([id, entry]) => entry.recorded && !next.get(id)?.recorded).map(([id]) => id);
    const referenced = new Set<number>();
    for (const entry of next.values()) {
      for (const field of [entry.text, entry.clean]) for (const piece of field?.stored?.pieces ?? []) referenced.add(piece.id);
    }

    let last = added;
    if (added.length > piecesWithRecords) {
      last = [];
      for (let from = 0; from < added.length; from += piecesPerTransaction) {
        await this.putPieces(db, added.slice(from, from + piecesPerTransaction));
        await afterFrame();
      }
    }
    const dead = [...this.pieces].filter((id) => !referenced.has(id));
    await this.transaction(db, (store, tx) => {
      for (const piece of last) store.put(piece.doc.sliceString(piece.from, piece.to), pieceKey(piece.id));
      for (const id of removed) store.delete(id);
      for (const [id, draft] of puts) store.put(draft, id);
      for (const id of dead) store.delete(pieceKey(id));
      tx.objectStore(workspaceStore).put(workspace, currentKey);
    });
    this.written = next;
    for (const id of dead) this.pieces.delete(id);
    for (const piece of last) this.pieces.add(piece.id);
  }

  /**
   * Puts pieces in a transaction of their own, a slice of them at a time:
   * each slice from the success of the last put of the one before.
   */
  private async putPieces(db: IDBDatabase, pieces: readonly NewPiece[]): Promise<void> {
    // A put that throws in a later slice aborts the transaction, and the write fails with its error.
    let thrown: unknown;
    await this.transaction(db, (store, tx) => {
      let at = 0;
      const slice = () => {
        const end = performance.now() + sliceMs;
        let last: IDBRequest | undefined;
        while (!last || performance.now() < end) {
          const piece = pieces[at];
          if (!piece) break;
          at++;
          last = store.put(piece.doc.sliceString(piece.from, piece.to), pieceKey(piece.id));
        }
        if (at < pieces.length && last) {
          last.onsuccess = () => {
            try {
              slice();
            } catch (error) {
              // The transaction must not commit with part of the pieces.
              thrown = error;
              tx.abort();
            }
          };
        }
      };
      slice();
    }).catch((error: unknown) => {
      throw thrown === undefined ? error : errorText(thrown);
    });
    for (const piece of pieces) this.pieces.add(piece.id);
  }

  /** One strict read-write transaction over both stores; it fails with its error, and aborts when `fill` throws. */
  private async transaction(db: IDBDatabase, fill: (drafts: IDBObjectStore, tx: IDBTransaction) => void): Promise<void> {
    const tx = db.transaction([workspaceStore, draftsStore], "readwrite", { durability: "strict" });
    const done = transactionDone(tx);
    try {
      fill(tx.objectStore(draftsStore), tx);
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
  }

  /**
   * The stored workspace (undefined when none) and every draft, in one read
   * transaction. The drafts read become the bases of the next write, so
   * pieces that still hold the same text are not written again.
   */
  async read(): Promise<StoredWorkspace> {
    const db = await this.database();
    const tx = db.transaction([workspaceStore, draftsStore], "readonly");
    const drafts = tx.objectStore(draftsStore);
    const [workspace, keys, values] = await Promise.all([
      requestDone(tx.objectStore(workspaceStore).get(currentKey) as IDBRequest<unknown>),
      requestDone(drafts.getAllKeys()),
      requestDone(drafts.getAll() as IDBRequest<unknown[]>),
    ]);
    const pieces = new Map<number, string>();
    for (const [i, key] of keys.entries()) {
      const id = pieceId(key);
      if (id === undefined) continue;
      this.pieces.add(id);
      this.nextPiece = Math.max(this.nextPiece, id + 1);
      if (typeof values[i] === "string") pieces.set(id, values[i]);
    }
    const map = new Map<number, DraftRecord>();
    for (const [i, key] of keys.entries()) {
      const value = values[i];
      if (typeof key !== "number" || typeof value !== "object" || value === null) continue;
      const draft = value as DraftRecord;
      const text = await readField(draft.text, pieces);
      const clean = await readField(draft.clean, pieces);
      map.set(key, { text: text?.text, clean: clean?.text });
      this.written.set(key, {
        text: text && { source: text.text, stored: text.stored },
        clean: clean && { source: clean.text, stored: clean.stored },
        recorded: true,
      });
    }
    this.known = true;
    return { workspace, drafts: map };
  }

  /** Waits for the queued writes, closes the connection and deletes the database; a blocked deletion counts as done. */
  async delete(): Promise<void> {
    const connection = this.connection;
    this.connection = undefined;
    this.forget();
    await this.queue.catch(() => undefined);
    this.forget();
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
