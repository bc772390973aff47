// The files named on the command line, as records the page can rely on.

import { startupEntries, type StartupEntry } from "../backend/shell";
import type { Algorithm } from "../backend/documents";

/** A start-up entry with every field given. */
export type StartupFile = Required<StartupEntry>;

/** A start-up entry as a record; the backend may send a bare path text. */
export function startupRecord(entry: unknown): StartupFile | undefined {
  if (typeof entry === "string") {
    return { path: entry, line: null, column: null, readOnly: false, find: null, hash: null, missing: false };
  }
  if (typeof entry !== "object" || entry === null) return undefined;
  const record = entry as Record<string, unknown>;
  if (typeof record.path !== "string") return undefined;
  const whole = (value: unknown) => (typeof value === "number" && Number.isInteger(value) && value >= 0 ? value : null);
  const algorithms: readonly unknown[] = ["md5", "crc32", "sha1", "sha256"];
  return {
    path: record.path,
    line: whole(record.line),
    column: whole(record.column),
    readOnly: record.readOnly === true,
    find: typeof record.find === "string" ? record.find : null,
    hash: algorithms.includes(record.hash) ? (record.hash as Algorithm) : null,
    missing: record.missing === true,
  };
}

export async function startupFiles(): Promise<StartupFile[]> {
  const entries: unknown = await startupEntries();
  if (!Array.isArray(entries)) return [];
  return entries.map(startupRecord).filter((record): record is StartupFile => record !== undefined);
}
