// CSV to a Markdown table or JSON, and a JSON array of objects to CSV with
// every number kept as written.

import { readJson, type JsonValue } from "../json/reader";
import { readSimpleCsv, csvField } from "../text/csv";
import { fail } from "../textTools/catalogue/entry";
import { compact } from "../textTools/catalogue/dataGroup";

const headerMessage = "Select CSV with a header row.";

/** Records with a tab separator when the first line has a tab and no comma, else a comma. */
function csvRecords(text: string): string[][] {
  const firstLine = text.split(/\r?\n|\r/, 1)[0] ?? "";
  const separator = firstLine.includes("\t") && !firstLine.includes(",") ? "\t" : ",";
  let records: string[][];
  try {
    records = readSimpleCsv(text, separator);
  } catch (error) {
    return fail(error instanceof Error ? error.message : String(error));
  }
  if (records.length === 0) fail(headerMessage);
  return records;
}

export function csvToMarkdown(text: string): string {
  const records = csvRecords(text);
  const width = Math.max(...records.map((r) => r.length));
  const row = (cells: string[]) => `| ${cells.join(" | ")} |`;
  const cell = (value: string | undefined) => (value ?? "").replaceAll("|", "\\|").replace(/\r\n|\r|\n/g, " ");
  const lines = records.map((r) => row(Array.from({ length: width }, (_, i) => cell(r[i]))));
  lines.splice(1, 0, row(new Array<string>(width).fill("---")));
  return lines.join("\n");
}

/** Trimmed header cells, "column<n>" when blank, and "_2", "_3" … for repeats. */
function uniqueKeys(header: string[]): string[] {
  const used = new Set<string>();
  return header.map((cell, i) => {
    const base = cell.trim() === "" ? `column${i + 1}` : cell.trim();
    let key = base;
    for (let n = 2; used.has(key); n++) key = `${base}_${n}`;
    used.add(key);
    return key;
  });
}

export function csvToJson(text: string): string {
  const [header, ...rows] = csvRecords(text);
  const keys = uniqueKeys(header!);
  const objects = rows.map((r) => {
    const object: Record<string, string> = {};
    keys.forEach((key, i) => {
      Object.defineProperty(object, key, { value: r[i] ?? "", enumerable: true, writable: true, configurable: true });
    });
    return object;
  });
  return JSON.stringify(objects, null, 2);
}

const arrayMessage = "Select a JSON array of objects.";

function cellOf(value: JsonValue | undefined): string {
  if (value === undefined) return "";
  switch (value.kind) {
    case "literal":
      return value.text === "null" ? "" : value.text;
    case "string":
      return value.value;
    case "number":
      return value.text;
    default:
      return compact(value);
  }
}

export function jsonToCsv(text: string): string {
  let value: JsonValue;
  try {
    value = readJson(text);
  } catch {
    return fail(arrayMessage);
  }
  if (value.kind !== "array" || !value.items.every((item) => item.kind === "object")) fail(arrayMessage);
  const objects = value.items as Array<Extract<JsonValue, { kind: "object" }>>;
  const columns: string[] = [];
  const seen = new Set<string>();
  for (const object of objects) {
    for (const member of object.members) {
      if (!seen.has(member.key)) {
        seen.add(member.key);
        columns.push(member.key);
      }
    }
  }
  const rows = objects.map((object) => {
    const byKey = new Map<string, JsonValue>();
    for (const member of object.members) byKey.set(member.key, member.value);
    return columns.map((key) => cellOf(byKey.get(key)));
  });
  return [columns, ...rows].map((cells) => cells.map((c) => csvField(c)).join(",")).join("\n");
}
