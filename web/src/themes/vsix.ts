// VS Code extension packages (.vsix, a ZIP archive): entries found through the
// central directory, stored or raw-deflated, and the colour themes the
// package's manifest contributes.

import { resolveInclude, readColorThemeWithIncludes, type ConvertedTheme } from "./convert";
import { parseLenientJson } from "./lenient";

export const notVsix = "This is not a VS Code extension (.vsix) file.";
export const damaged = "This .vsix file is damaged.";
export const unreadablePacking = "This .vsix file is packed in a way Brightquill can't read.";
export const noThemes = "This extension has no color themes.";

/** Most distinct themes one package may bring: as many as the themes folder lists. */
export const packageThemeLimit = 300;
export const tooManyThemes = `This extension has more than ${packageThemeLimit} color themes, more than Brightquill imports at once.`;

/** Most an entry, and all entries of one package, may inflate to. */
export const entryLimit = 16 * 1024 * 1024;
export const packageLimit = 64 * 1024 * 1024;

interface Entry {
  method: number;
  compressedSize: number;
  localOffset: number;
}

// A byte-order mark stays: in a name it is part of the name, in a text the
// lenient JSON reader removes one.
const decoder = new TextDecoder("utf-8", { ignoreBOM: true });

export class ThemePackage {
  private readonly entries = new Map<string, Entry>();
  private readonly view: DataView;
  private inflated = 0;

  constructor(private readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const end = this.findEnd();
    const count = this.view.getUint16(end + 10, true);
    let at = this.view.getUint32(end + 16, true);
    for (let i = 0; i < count; i++) {
      if (at + 46 > bytes.length || this.view.getUint32(at, true) !== 0x02014b50) throw damaged;
      const nameLength = this.view.getUint16(at + 28, true);
      const extraLength = this.view.getUint16(at + 30, true);
      const commentLength = this.view.getUint16(at + 32, true);
      const next = at + 46 + nameLength + extraLength + commentLength;
      if (next > bytes.length) throw damaged;
      const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
      this.entries.set(name, {
        method: this.view.getUint16(at + 10, true),
        compressedSize: this.view.getUint32(at + 20, true),
        localOffset: this.view.getUint32(at + 42, true),
      });
      at = next;
    }
  }

  private findEnd(): number {
    const last = this.bytes.length - 22;
    for (let at = last; at >= 0 && at >= last - 65535; at--) {
      if (this.view.getUint32(at, true) === 0x06054b50) return at;
    }
    throw notVsix;
  }

  has(name: string): boolean {
    return this.entries.has(name);
  }

  /** The entry's bytes; undefined when the package has no such entry. */
  async read(name: string): Promise<Uint8Array | undefined> {
    const entry = this.entries.get(name);
    if (!entry) return undefined;
    const at = entry.localOffset;
    if (at + 30 > this.bytes.length || this.view.getUint32(at, true) !== 0x04034b50) throw damaged;
    const start = at + 30 + this.view.getUint16(at + 26, true) + this.view.getUint16(at + 28, true);
    const end = start + entry.compressedSize;
    if (end > this.bytes.length) throw damaged;
    const data = this.bytes.subarray(start, end);
    if (entry.method === 0) return data;
    if (entry.method !== 8) throw unreadablePacking;
    const out = await inflateRaw(data, Math.min(entryLimit, packageLimit - this.inflated));
    this.inflated += out.length;
    return out;
  }

  async text(name: string): Promise<string | undefined> {
    const bytes = await this.read(name);
    return bytes === undefined ? undefined : decoder.decode(bytes);
  }
}

/** Raw deflate data inflated, refused as damaged past `limit` bytes or without its final block. */
export async function inflateRaw(data: Uint8Array, limit: number): Promise<Uint8Array> {
  const stream = new DecompressionStream("deflate-raw");
  const writer = stream.writable.getWriter();
  writer.write(data as Uint8Array<ArrayBuffer>).catch(() => undefined);
  writer.close().catch(() => undefined);
  const reader = stream.readable.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        void reader.cancel().catch(() => undefined);
        throw damaged;
      }
      chunks.push(value);
    }
  } catch {
    throw damaged;
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function labelOf(entry: Record<string, unknown>, labels: Record<string, unknown>): string | undefined {
  if (typeof entry.label !== "string") return undefined;
  let label: string | undefined = entry.label.trim();
  if (label.length >= 2 && label.startsWith("%") && label.endsWith("%")) {
    const found = labels[label.slice(1, -1).trim()];
    label = typeof found === "string" ? found.trim() : undefined;
  }
  return label ? [...label].slice(0, 80).join("") : undefined;
}

/** The colour themes of an extension package, in manifest order. */
export async function readThemePackage(bytes: Uint8Array): Promise<ConvertedTheme[]> {
  const archive = new ThemePackage(bytes);
  const manifestName = "extension/package.json";
  const manifestText = await archive.text(manifestName);
  if (manifestText === undefined) throw notVsix;
  let manifest: unknown;
  try {
    manifest = parseLenientJson(manifestText);
  } catch {
    throw damaged;
  }
  const contributes = isObject(manifest) ? manifest.contributes : undefined;
  const entries = isObject(contributes) ? contributes.themes : undefined;
  if (!Array.isArray(entries)) throw noThemes;
  let labels: Record<string, unknown> = {};
  try {
    const text = await archive.text("extension/package.nls.json");
    const table = text === undefined ? undefined : parseLenientJson(text);
    if (isObject(table)) labels = table;
  } catch {
    labels = {};
  }
  // One theme per distinct path and label, however often the manifest lists it.
  const wanted = new Map<string, { path: string; kind?: string; label?: string }>();
  for (const entry of entries) {
    if (!isObject(entry) || typeof entry.path !== "string") continue;
    const path = resolveInclude(manifestName, entry.path) ?? entry.path;
    const label = labelOf(entry, labels);
    const key = JSON.stringify([path, label ?? null]);
    if (wanted.has(key)) continue;
    if (wanted.size === packageThemeLimit) throw tooManyThemes;
    wanted.set(key, { path, kind: typeof entry.uiTheme === "string" ? entry.uiTheme : undefined, label });
  }
  const themes: ConvertedTheme[] = [];
  for (const { path, kind, label } of wanted.values()) {
    const converted = await readColorThemeWithIncludes(path, (name) => archive.text(name), kind);
    if (label) converted.name = label;
    themes.push(converted);
  }
  if (themes.length === 0) throw noThemes;
  return themes;
}
