// Text toolbox, group "JSON and data".

import { readJson, JsonReadError, type JsonValue } from "../../json/reader";
import { englishNaturalCollator } from "../../text/collation";
import { readSimpleCsv, writeCsv } from "../../text/csv";
import { sqlIdentifier, sqlLiteral } from "../../text/sql";
import { fail, type Entry } from "./entry";

/** Significant digits and decimal exponent of a number text, normalised; zero as "0". */
function significant(text: string): string {
  const m = /^-?(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(text);
  if (!m) return text;
  let digits = (m[1] ?? "") + (m[2] ?? "");
  let exponent = Number(m[3] ?? 0) - (m[2] ?? "").length;
  digits = digits.replace(/^0+/, "");
  if (digits === "") return "0";
  const trailing = /0*$/.exec(digits)![0].length;
  digits = digits.slice(0, digits.length - trailing);
  exponent += trailing;
  return `${text.startsWith("-") ? "-" : ""}${digits}e${exponent}`;
}

/** Whether a number text survives a round trip through a double. */
export function keepsExactly(text: string): boolean {
  const value = Number(text);
  if (String(value) === text) return true;
  return Number.isFinite(value) && significant(text) === significant(String(value));
}

const numbersOutsideStrings = /"[^"\\]*(?:\\.[^"\\]*)*"?|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/g;

/** Exact JSON reading: every number must keep its value, then the text must be valid JSON. */
export function readExactJson(text: string): JsonValue {
  for (const m of text.matchAll(numbersOutsideStrings)) {
    if (m[0].startsWith('"')) continue;
    if (!keepsExactly(m[0])) fail("This JSON has numbers too long or too precise to keep exactly. Use Format JSON or XML instead.");
  }
  try {
    return readJson(text);
  } catch (error) {
    if (error instanceof JsonReadError) fail(`Select valid JSON. ${error.message}`);
    throw error;
  }
}

/** Compact JSON: no whitespace, scalars as written. */
export function compact(value: JsonValue): string {
  switch (value.kind) {
    case "object":
      return `{${value.members.map((m) => `${m.keyText}:${compact(m.value)}`).join(",")}}`;
    case "array":
      return `[${value.items.map(compact).join(",")}]`;
    default:
      return value.text;
  }
}

export function printJson(value: JsonValue, indent: string, depth = 0): string {
  const inner = indent.repeat(depth + 1);
  const outer = indent.repeat(depth);
  if (value.kind === "object") {
    if (value.members.length === 0) return "{}";
    return `{\n${value.members.map((m) => `${inner}${m.keyText}: ${printJson(m.value, indent, depth + 1)}`).join(",\n")}\n${outer}}`;
  }
  if (value.kind === "array") {
    if (value.items.length === 0) return "[]";
    return `[\n${value.items.map((v) => inner + printJson(v, indent, depth + 1)).join(",\n")}\n${outer}]`;
  }
  return value.text;
}

function sortKeys(value: JsonValue): JsonValue {
  if (value.kind === "array") return { kind: "array", items: value.items.map(sortKeys) };
  if (value.kind !== "object") return value;
  const order = englishNaturalCollator();
  const members = value.members.map((m) => ({ ...m, value: sortKeys(m.value) }));
  members.sort((a, b) => order.compare(a.key, b.key));
  return { kind: "object", members };
}

export function sortJsonKeys(text: string): string {
  const value = readExactJson(text);
  const indent = /\n([ \t]+)"/.exec(text)?.[1] ?? "  ";
  return printJson(sortKeys(value), indent) + (/\n\s*$/.test(text) ? "\n" : "");
}

// YAML

const riskyStart = /^[\s\-?:,[\]{}#&*!|>'%@"`+.\d]/u;
const riskyWords = new Set(["true", "false", "null", "yes", "no", "on", "off", "~", "<<"]);

export function riskyYaml(text: string): boolean {
  return (
    riskyStart.test(text) ||
    text.includes(": ") ||
    text.endsWith(":") ||
    text.includes(" #") ||
    riskyWords.has(text.toLowerCase()) ||
    // eslint-disable-next-line no-control-regex
    /[\u0000-\u001f\u007f\u0085\u2028\u2029\ufeff]/u.test(text) ||
    /\s$/u.test(text)
  );
}

function yamlScalar(value: JsonValue): string {
  switch (value.kind) {
    case "string":
      return value.value === "" || riskyYaml(value.value) ? JSON.stringify(value.value) : value.value;
    case "array":
      return "[]";
    case "object":
      return "{}";
    default:
      return value.text;
  }
}

const isContainer = (v: JsonValue) => (v.kind === "array" && v.items.length > 0) || (v.kind === "object" && v.members.length > 0);

function yamlLines(value: JsonValue, level: number): string[] {
  const indent = "  ".repeat(level);
  if (value.kind === "array" && value.items.length > 0) {
    return value.items.flatMap((item) => {
      if (!isContainer(item)) return [`${indent}- ${yamlScalar(item)}`];
      const lines = yamlLines(item, level + 1);
      lines[0] = `${indent}- ${lines[0]!.trimStart()}`;
      return lines;
    });
  }
  if (value.kind === "object" && value.members.length > 0) {
    return value.members.flatMap((m) => {
      const key = yamlScalar({ kind: "string", value: m.key, text: m.keyText });
      return isContainer(m.value) ? [`${indent}${key}:`, ...yamlLines(m.value, level + 1)] : [`${indent}${key}: ${yamlScalar(m.value)}`];
    });
  }
  return [indent + yamlScalar(value)];
}

export const jsonToYaml = (text: string) => `${yamlLines(readExactJson(text), 0).join("\n")}\n`;

// Paths

const identifierKey = /^[\p{L}_$][\p{L}\p{Nd}_$]*$/u;

export function jsonLeaves(value: JsonValue, path = ""): Array<{ path: string; value: JsonValue }> {
  if (value.kind === "array" && value.items.length > 0) return value.items.flatMap((v, i) => jsonLeaves(v, `${path}[${i}]`));
  if (value.kind === "object" && value.members.length > 0) {
    return value.members.flatMap((m) =>
      jsonLeaves(m.value, identifierKey.test(m.key) ? (path === "" ? m.key : `${path}.${m.key}`) : `${path}[${JSON.stringify(m.key)}]`),
    );
  }
  return [{ path: path === "" ? "(root)" : path, value }];
}

// CSV

const tsvField = (field: string) => field.replace(/[\t\r\n]+/g, " ");

function csvRecords(text: string, separator = ","): string[][] {
  try {
    return readSimpleCsv(text, separator);
  } catch (error) {
    return fail(error instanceof Error ? error.message : String(error));
  }
}

export function tsvToCsv(text: string): string {
  const records = text
    .split("\n")
    .map((l) => l.replace(/\r$/, ""))
    .filter((l) => l !== "")
    .map((l) => l.split("\t"));
  return writeCsv(records);
}

function markdownCells(line: string): string[] {
  let row = line.trim();
  if (row.startsWith("|")) row = row.slice(1);
  if (row.endsWith("|") && !row.endsWith("\\|")) row = row.slice(0, -1);
  return row.split(/(?<!\\)\|/).map((c) => c.trim().replaceAll("\\|", "|"));
}

export function markdownTableToCsv(text: string): string {
  const rows = text
    .split("\n")
    .filter((l) => l.trim() !== "")
    .map(markdownCells);
  if (rows.length < 2 || !rows[1]!.every((c) => /^:?-+:?$/.test(c))) fail("Select a Markdown table.");
  return writeCsv([rows[0]!, ...rows.slice(2)]);
}

export function extractCsvColumn(text: string, answer: string): string {
  const firstLine = text.split(/\r?\n|\r/, 1)[0] ?? "";
  const separator = firstLine.includes("\t") && !firstLine.includes(",") ? "\t" : ",";
  const records = csvRecords(text, separator);
  if (records.length === 0) fail("Select CSV.");
  const widest = Math.max(...records.map((r) => r.length));
  const wanted = answer.trim();
  let column: number;
  if (/^\d+$/.test(answer)) column = Number(answer);
  else column = records[0]!.findIndex((h) => h.trim().toLowerCase() === wanted.toLowerCase()) + 1;
  if (column < 1 || column > widest) fail("There’s no such column.");
  return records.map((r) => r[column - 1] ?? "").join("\n");
}

export function csvToSqlInsert(text: string, answer: string): string {
  const records = csvRecords(text);
  if (records.length < 2) fail("Select CSV with a header row and data rows.");
  const table = answer.trim();
  if (table === "") fail("Enter a table name.");
  const header = records[0]!.map((h) => h.trim());
  const columns = header.map(sqlIdentifier).join(", ");
  return records
    .slice(1)
    .map((r) => `INSERT INTO ${sqlIdentifier(table)} (${columns}) VALUES (${header.map((_, i) => sqlLiteral(r[i] ?? "")).join(", ")});`)
    .join("\n");
}

const G = "JSON and data";

export const dataEntries: Entry[] = [
  { group: G, label: "Sort JSON keys", kind: "text", run: sortJsonKeys },
  { group: G, label: "JSON to YAML", kind: "text", run: jsonToYaml },
  {
    group: G, label: "Flatten JSON to paths", kind: "text",
    run: (t) => jsonLeaves(readExactJson(t)).map((l) => `${l.path} = ${compact(l.value)}`).join("\n"),
  },
  {
    group: G, label: "JSON array to JSON Lines", kind: "text",
    run: (t) => {
      const value = readExactJson(t);
      if (value.kind !== "array") fail("Select a JSON array.");
      return value.items.map(compact).join("\n");
    },
  },
  {
    group: G, label: "JSON Lines to JSON array", kind: "text",
    run: (t) => {
      const items = t
        .split("\n")
        .filter((l) => l.trim() !== "")
        .map((line, i) => {
          try {
            return readExactJson(line);
          } catch {
            return fail(`Line ${i + 1} isn’t valid JSON.`);
          }
        });
      return printJson({ kind: "array", items }, "  ");
    },
  },
  { group: G, label: "CSV to TSV", kind: "text", run: (t) => csvRecords(t).map((r) => r.map(tsvField).join("\t")).join("\n") },
  { group: G, label: "TSV to CSV", kind: "text", run: tsvToCsv },
  { group: G, label: "Markdown table to CSV", kind: "text", run: markdownTableToCsv },
  {
    group: G, label: "Extract CSV column…", kind: "report", ask: { label: "Column number or header name", initial: "1" },
    run: extractCsvColumn,
  },
  { group: G, label: "CSV to SQL INSERT…", kind: "text", ask: { label: "Table name", initial: "my_table" }, run: csvToSqlInsert },
  { group: G, label: "JSON paths list", kind: "report", run: (t) => jsonLeaves(readExactJson(t)).map((l) => l.path).join("\n") },
];
