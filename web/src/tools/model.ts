// External tool records, their storage and the report of a finished run.

import type { ToolOutputEncoding, ToolRun } from "../backend/tools";
import { settings } from "../settings/store";

export type SaveFirst = "none" | "active" | "all";
export type ToolOutput = "tab" | "selection" | "panel";

export interface ExternalTool {
  id: string;
  name: string;
  executable: string;
  arguments: string[];
  directory: string;
  save: SaveFirst;
  output: ToolOutput;
  encoding: ToolOutputEncoding;
}

export const saveChoices: readonly SaveFirst[] = ["none", "active", "all"];
export const outputChoices: readonly ToolOutput[] = ["tab", "selection", "panel"];
export const encodingChoices: readonly ToolOutputEncoding[] = ["utf8", "windows1252", "utf16-le"];
export const encodingNames: Record<ToolOutputEncoding, string> = { utf8: "UTF-8", windows1252: "Windows-1252", "utf16-le": "UTF-16 LE" };

export const storageName = "external-tools-v1";
export const toolLimit = 50;
export const maxArguments = 256;

/** A full path of a program here: absolute. */
export const isProgramPath = (path: string) => path.startsWith("/");

const isText = (value: unknown): value is string => typeof value === "string";

/** The record when it keeps every rule of the table, else undefined. */
export function readTool(value: unknown): ExternalTool | undefined {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return undefined;
  const v = value as Record<string, unknown>;
  if (!isText(v.id) || v.id === "" || !isText(v.name) || !isText(v.executable) || !isText(v.directory)) return undefined;
  const name = v.name.trim();
  if (name.length < 1 || [...name].length > 64) return undefined;
  if (!isProgramPath(v.executable)) return undefined;
  if (!Array.isArray(v.arguments) || v.arguments.length > maxArguments || !v.arguments.every(isText)) return undefined;
  const save = v.save as SaveFirst;
  const output = v.output as ToolOutput;
  const encoding = v.encoding as ToolOutputEncoding;
  if (!saveChoices.includes(save) || !outputChoices.includes(output) || !encodingChoices.includes(encoding)) return undefined;
  return { id: v.id, name, executable: v.executable, arguments: [...(v.arguments as string[])], directory: v.directory, save, output, encoding };
}

/** The stored tools: broken entries dropped, names unique (the first kept), at most 50. */
export function readTools(list: unknown[]): ExternalTool[] {
  const out: ExternalTool[] = [];
  const names = new Set<string>();
  for (const item of list) {
    if (out.length >= toolLimit) break;
    const tool = readTool(item);
    if (!tool || names.has(tool.name.toLowerCase())) continue;
    names.add(tool.name.toLowerCase());
    out.push(tool);
  }
  return out;
}

export function loadTools(): ExternalTool[] {
  const value = settings().json(storageName);
  return Array.isArray(value) ? readTools(value) : [];
}

export function storeTools(tools: readonly ExternalTool[]): void {
  if (tools.length > toolLimit) throw "Brightquill can store up to 50 external tools.";
  settings().setJson(storageName, tools);
}

/** The tool list with `tool` in place of its old version, or appended; fails on a name another tool has. */
export function withTool(tools: readonly ExternalTool[], tool: ExternalTool): ExternalTool[] {
  const name = tool.name.toLowerCase();
  if (tools.some((t) => t.id !== tool.id && t.name.toLowerCase() === name)) throw "An external tool already uses that name.";
  const at = tools.findIndex((t) => t.id === tool.id);
  if (at < 0) return [...tools, tool];
  return tools.map((t, i) => (i === at ? tool : t));
}

/** The report of a run: its message, then the captured streams as paragraphs. */
export function reportText(message: string, run: ToolRun, includeStdout = true): string {
  const parts = [run.truncated ? `${message} Captured output was truncated.` : message];
  if (includeStdout && run.stdout !== "") parts.push(`Standard output\n${run.stdout}`);
  if (run.stderr !== "") parts.push(`Standard error\n${run.stderr}`);
  return parts.join("\n\n");
}

export const exitText = (code: number | null) => (code === null ? "unknown" : String(code));

/** CR LF and lone CR as line feeds. */
export const withLineFeeds = (text: string) => text.replace(/\r\n?/g, "\n");
