// The shell command layer: tools, links, start-up files, checksums and
// file management, plus the window commands other features call directly.

import { invoke } from "../shell/bridge";
import { commandArgs, type FileStamp, type OpenedFile } from "./commands";
import type { Encoding } from "./encodings";

export type ToolOutputEncoding = "utf8" | "windows1252" | "utf16-le";

export interface ToolCommand {
  executable: string;
  arguments: string[];
  directory?: string;
  encoding: ToolOutputEncoding;
}

export interface DosCommand {
  command: string;
  directory?: string;
  encoding: ToolOutputEncoding;
}

export interface ProgramCommand {
  executable: string;
  arguments: string[];
  directory?: string;
}

export interface ToolRun {
  stdout: string;
  stderr: string;
  exitCode: number | null;
  canceled: boolean;
  truncated: boolean;
}

export type Algorithm = "md5" | "crc32" | "sha1" | "sha256";

export type HashSource =
  | { kind: "file"; path: string }
  | { kind: "text"; text: string; encoding: Encoding; includeBom: boolean };

export interface HashValue {
  algorithm: Algorithm;
  value: string;
}

export interface StartupFile {
  path: string;
  line: number | null;
  column: number | null;
  readOnly: boolean;
  find: string | null;
  hash: Algorithm | null;
  missing: boolean;
}

function call<T>(command: string, ...entries: Array<readonly [string, unknown]>): Promise<T> {
  return invoke<T>(command, commandArgs(entries));
}

function withoutAbsent<T extends object>(record: T): Partial<T> {
  return commandArgs(Object.entries(record)) as Partial<T>;
}

export const runExternalTool = (requestId: string, command: ToolCommand) =>
  call<ToolRun>("run_external_tool", ["requestId", requestId], ["command", withoutAbsent(command)]);

export const runDosCommand = (requestId: string, command: DosCommand) =>
  call<ToolRun>("run_dos_command", ["requestId", requestId], ["command", withoutAbsent(command)]);

export const launchWindowsProgram = (command: ProgramCommand) =>
  call<null>("launch_windows_program", ["command", withoutAbsent(command)]);

export const buildTarget = () => call<string>("build_target");

export const openAboutLink = (site: "tavrin" | "brightquill") => call<null>("open_about_link", ["site", site]);

export const openUrl = (url: string) => call<null>("open_url", ["url", url]);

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
  const entries = await call<unknown>("startup_files");
  if (!Array.isArray(entries)) return [];
  return entries.map(startupRecord).filter((record): record is StartupFile => record !== undefined);
}

/** Without an algorithm all four are computed. */
export const computeHashes = (source: HashSource, algorithm?: Algorithm) =>
  call<HashValue[]>("compute_hashes", ["source", source], ["algorithm", algorithm]);

export const takeTaskbarCopyRequest = () => call<boolean>("take_taskbar_copy_request");

export const showInFolder = (path: string) => call<null>("show_in_folder", ["path", path]);

export const renameFile = (path: string, name: string, expected: FileStamp) =>
  call<OpenedFile>("rename_file", ["path", path], ["name", name], ["expected", expected]);

export const recycleFile = (path: string, expected: FileStamp) =>
  call<null>("recycle_file", ["path", path], ["expected", expected]);

export const associationExtensions = () => call<string[] | null>("association_extensions");

export const registerAssociations = (extensions: string[]) =>
  call<null>("register_associations", ["extensions", extensions]);

export const defaultApps = () => call<null>("default_apps");

export const pathIsFolder = (path: string) => call<boolean>("path_is_folder", ["path", path]);

/** `tabs` is one hand-over payload text. */
export const openEditorWindow = (tabs: string, x?: number, y?: number) =>
  call<string>("open_editor_window", ["tabs", tabs], ["x", x], ["y", y]);

export const takeWindowTabs = () => call<string[]>("take_window_tabs");

export const sendTabsToWindow = (target: string, tabs: string) =>
  call<boolean>("send_tabs_to_window", ["target", target], ["tabs", tabs]);

export const editorWindowAt = (x: number, y: number) => call<string | null>("editor_window_at", ["x", x], ["y", y]);
