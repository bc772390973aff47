// The indentation record of a tab: the stored defaults and per-extension
// records, each checked on its own.

export type IndentStyle = "tabs" | "spaces" | "tabs-and-spaces";

export interface IndentRecord {
  tabWidth: number;
  indentWidth: number;
  autoIndent: boolean;
  style: IndentStyle;
  wrap: boolean;
  wrapColumn?: number;
}

export interface IndentationSettings {
  defaults: IndentRecord;
  extensions: Map<string, IndentRecord>;
}

const styles: readonly string[] = ["tabs", "spaces", "tabs-and-spaces"];

const whole = (value: unknown, min: number, max: number): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= min && value <= max;

/** A stored record, or undefined when it fails a test; a missing wrap flag takes `wrapDefault`. */
export function readIndentRecord(value: unknown, wrapDefault: boolean): IndentRecord | undefined {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return undefined;
  const r = value as Record<string, unknown>;
  if (!whole(r.tabWidth, 1, 16) || !whole(r.indentWidth, 1, 16)) return undefined;
  if (typeof r.autoIndent !== "boolean" || typeof r.style !== "string" || !styles.includes(r.style)) return undefined;
  if (r.wrap !== undefined && typeof r.wrap !== "boolean") return undefined;
  if (r.wrapColumn !== undefined && r.wrapColumn !== null && !whole(r.wrapColumn, 1, 20000)) return undefined;
  const record: IndentRecord = {
    tabWidth: r.tabWidth,
    indentWidth: r.indentWidth,
    autoIndent: r.autoIndent,
    style: r.style as IndentStyle,
    wrap: typeof r.wrap === "boolean" ? r.wrap : wrapDefault,
  };
  if (typeof r.wrapColumn === "number") record.wrapColumn = r.wrapColumn;
  return record;
}

export function readIndentationSettings(
  stored: Record<string, unknown> | undefined,
  legacyTabWidth: number | undefined,
  legacyWrap: boolean | undefined,
): IndentationSettings {
  const seeded: IndentRecord = {
    tabWidth: legacyTabWidth ?? 4,
    indentWidth: 2,
    autoIndent: true,
    style: "tabs-and-spaces",
    wrap: legacyWrap ?? false,
  };
  const defaults = readIndentRecord(stored?.defaults, seeded.wrap) ?? seeded;
  const extensions = new Map<string, IndentRecord>();
  const given = stored?.extensions;
  if (typeof given === "object" && given !== null && !Array.isArray(given)) {
    for (const [extension, value] of Object.entries(given as Record<string, unknown>)) {
      const record = readIndentRecord(value, defaults.wrap);
      if (record && extension === extension.toLowerCase() && extension !== "") extensions.set(extension, record);
    }
  }
  return { defaults, extensions };
}

/** The lower-case extension of a file name, or undefined ("Makefile", ".bashrc" have none). */
export function fileExtension(name: string): string | undefined {
  const dot = name.lastIndexOf(".");
  if (dot <= 0 || dot === name.length - 1) return undefined;
  return name.slice(dot + 1).toLowerCase();
}

export function recordFor(settings: IndentationSettings, name: string): IndentRecord {
  const extension = fileExtension(name);
  return (extension !== undefined ? settings.extensions.get(extension) : undefined) ?? settings.defaults;
}

/** The column wrapped lines break at: the smaller of the record's column and the global limit. */
export function wrapColumn(record: IndentRecord, limit: number): number {
  return record.wrapColumn !== undefined ? Math.min(record.wrapColumn, limit) : limit;
}

/** The stored form of a record: a wrap column of 0 stores none. */
export function storedRecord(record: IndentRecord): Record<string, unknown> {
  const out: Record<string, unknown> = {
    tabWidth: record.tabWidth,
    indentWidth: record.indentWidth,
    autoIndent: record.autoIndent,
    style: record.style,
    wrap: record.wrap,
  };
  if (record.wrapColumn !== undefined && record.wrapColumn > 0) out.wrapColumn = record.wrapColumn;
  return out;
}
