// The document command layer: one wrapper per document, file, large-text,
// hex, search and encoding command. Wrappers only name the arguments; a
// missing optional argument is left out of the call, never sent as "".

import { invoke } from "../shell/bridge";
import type { Encoding } from "./encodings";

export type FileStamp = string;
export type SaveBackup = "append" | "replace";
export type Bytes = number[];

export interface OpenedFile {
  path: string;
  size: number;
  text: string | null;
  encoding: Encoding | null;
  largeTextEncoding: Encoding | null;
  contentHash: string | null;
  stamp: FileStamp;
  readOnly: boolean;
}

export interface SaveResult {
  stamp: FileStamp;
  size: number;
  contentHash?: string;
}

export interface TabDetails {
  size: number;
  created: number | null;
  modified: number | null;
}

export interface TextPage {
  text: string;
  start: number;
  end: number;
}

export interface LinePosition {
  line: number;
  lines: number;
}

export interface ReplaceText {
  encoding: Encoding;
  acrossLines: boolean;
  query: string;
  replacement: string;
  expected: FileStamp;
  regularExpression: boolean;
  confirmedCount?: number | null;
  backup?: SaveBackup | null;
}

export interface LargeReplaceResult {
  count: number;
  saved: SaveResult | null;
}

export interface FindRegex {
  encoding: Encoding;
  acrossLines: boolean;
  query: string;
  expected: FileStamp;
  cursor: number;
  backwards: boolean;
  inclusive: boolean;
  caseSensitive: boolean;
}

export interface LargeRegexMatch {
  text: string;
  offset: number;
  wrapped: boolean;
}

export interface ByteMatch {
  offset: number;
  wrapped: boolean;
}

export interface AsciiRegexMatch {
  offset: number;
  length: number;
  bytes: Bytes | null;
  wrapped: boolean;
}

export interface BinaryComparison {
  leftSize: number;
  rightSize: number;
  difference: number | null;
  leftByte: number | null;
  rightByte: number | null;
}

export interface FolderOptions {
  recursive: boolean;
  include: string;
  exclude: string;
  excludeDirectories: string;
  method: "contents" | "metadata";
}

export interface ComparisonSide {
  path: string;
  /** Null unless the entry is a file. */
  size: number | null;
  stamp: FileStamp | null;
  kind: "file" | "directory" | "other";
}

export interface ComparisonRow {
  relative: string;
  status: "same" | "different" | "leftOnly" | "rightOnly" | "typeMismatch" | "unavailable";
  left: ComparisonSide | null;
  right: ComparisonSide | null;
  issue: string | null;
}

export interface FolderComparison {
  rows: ComparisonRow[];
  truncated: boolean;
}

export interface CopyItem {
  relative: string;
  rightward: boolean;
  sourceStamp: FileStamp;
  destinationStamp: FileStamp | null;
}

export interface CopyOutcome {
  relative: string;
  issue: string | null;
}

export type HexReplaceQuery = { kind: "asciiRegex"; query: string } | { kind: "bytes"; pattern: Bytes };

export interface HexReplaceResult {
  stamp: FileStamp;
  size: number;
  count: number;
  changed: boolean;
}

export type SearchTarget = { kind: "file" | "folder"; path: string };

export type ResultMode = "matches" | "filesWithMatch" | "filesWithoutMatch" | "linesWithoutMatch";

/** A search scope as the caller builds it; every field may be left out. */
export interface SearchScope {
  encodings?: Record<string, Encoding>;
  fallbackEncoding?: Encoding;
  include?: string;
  exclude?: string;
  excludeDirectories?: string;
  includeHidden?: boolean;
  topLevelOnly?: boolean;
  wholeWord?: boolean;
  acrossLines?: boolean;
  specialReplacement?: string[] | null;
  targets?: SearchTarget[] | null;
}

export interface SearchMatch {
  path: string;
  relative: string;
  line: number;
  column: number;
  preview: string;
  encoding: Encoding;
}

export interface SearchFile {
  path: string;
  relative: string;
  encoding?: Encoding;
}

export interface SkippedFile {
  relative: string;
  reason: string;
}

export interface WorkspaceSearchResult {
  matches?: SearchMatch[];
  files?: SearchFile[];
  skipped: number;
  skippedFiles: SkippedFile[];
  truncated: boolean;
}

/** Results of a running search, sent as they are committed, in the answer's order. */
export interface SearchResults {
  requestId: string;
  matches: SearchMatch[];
  files?: SearchFile[];
}

export const searchResultsEvent = "brightquill-search-results";

export interface ReplacementFile {
  path: string;
  stamp: FileStamp;
  relative: string;
  count: number;
  encoding: Encoding;
}

export interface ReplacementPreview {
  files: ReplacementFile[];
  skipped: number;
  truncated: boolean;
}

export interface StagedReplacement {
  text: string;
  count: number;
  sampleBefore: string;
  sampleAfter: string;
}

export interface SymbolCandidates {
  paths: string[];
  unavailable: number;
  limitReached: boolean;
}

export interface DirEntry {
  path: string;
  name: string;
  directory: boolean;
}

export type RemoteProtocol = "sftp" | "ftps";

export interface RemoteServer {
  protocol: RemoteProtocol;
  host: string;
  port: number;
  user: string;
  keyFile?: string;
}

export interface RemoteLogin {
  server: RemoteServer;
  password?: string;
  remember?: boolean;
  trustKey?: string;
}

export interface RemoteEntry {
  name: string;
  folder: boolean;
  size: number | null;
  modified: number | null;
}

export interface RemoteListing {
  path: string;
  entries: RemoteEntry[];
}

export interface RemoteFile {
  text: string;
  encoding: Encoding;
  stamp: string;
  size: number;
}

export interface EncodedCharacter {
  /** Null when the text before the character cannot be encoded. */
  offset: number | null;
  /** Null when the encoding cannot represent the character. */
  bytes: Bytes | null;
}

/** Builds the argument object in key order, leaving out absent values. */
export function commandArgs(entries: ReadonlyArray<readonly [string, unknown]>): Record<string, unknown> {
  const args: Record<string, unknown> = {};
  for (const [key, value] of entries) {
    if (value !== undefined) args[key] = value;
  }
  return args;
}

function call<T>(command: string, ...entries: Array<readonly [string, unknown]>): Promise<T> {
  return invoke<T>(command, commandArgs(entries));
}

export const previewCodePage = (bytes: Bytes, encoding: Encoding) =>
  call<string>("preview_code_page", ["bytes", bytes], ["encoding", encoding]);

export const encodeHexSearchText = (text: string, encoding: Encoding) =>
  call<Bytes>("encode_hex_search_text", ["text", text], ["encoding", encoding]);

export const encodeHexReplacementText = (text: string, encoding: Encoding) =>
  call<Bytes>("encode_hex_replacement_text", ["text", text], ["encoding", encoding]);

export const encodedCharacter = (prefix: string, character: string, encoding: Encoding) =>
  call<EncodedCharacter>("encoded_character", ["prefix", prefix], ["character", character], ["encoding", encoding]);

export const fileStamp = (path: string) => call<FileStamp>("file_stamp", ["path", path]);

/** What a file appended after `offset` bytes, the version it belongs to and its size. */
export interface AppendedText {
  stamp: FileStamp;
  size: number;
  text: string;
}

/**
 * The text after the first `offset` bytes of the file `expected` named, when
 * it still holds `known` just before them; null when it no longer continues
 * that text (replaced, shortened or changed there).
 */
export const readFileTail = (path: string, expected: FileStamp, offset: number, known: string, encoding: Encoding) =>
  call<AppendedText | null>("read_file_tail", ["path", path], ["expected", expected], ["offset", offset], ["known", known], ["encoding", encoding]);

export const fileReadOnly = (path: string) => call<boolean>("file_read_only", ["path", path]);

export const clearReadOnly = (path: string, expected: FileStamp) =>
  call<FileStamp>("clear_read_only", ["path", path], ["expected", expected]);

export const fileContentHash = (path: string, expected: FileStamp) =>
  call<string>("file_content_hash", ["path", path], ["expected", expected]);

export const fileModifiedTimes = (paths: string[]) =>
  call<Array<number | null>>("file_modified_times", ["paths", paths]);

export const fileTabDetails = (path: string) => call<TabDetails>("file_tab_details", ["path", path]);

/** Without an encoding the backend detects it. */
export const openFile = (path: string, encoding?: Encoding) =>
  call<OpenedFile>("open_file", ["path", path], ["encoding", encoding]);

export const gitHeadText = (path: string, encoding: Encoding) =>
  call<string | null>("git_head_text", ["path", path], ["encoding", encoding]);

export const readTextPage = (path: string, offset: number, expected: FileStamp, encoding: Encoding) =>
  call<TextPage>("read_text_page", ["path", path], ["offset", offset], ["expected", expected], ["encoding", encoding]);

export const largeTextLineAt = (path: string, expected: FileStamp, encoding: Encoding, offset: number) =>
  call<LinePosition>("large_text_line_at", ["path", path], ["expected", expected], ["encoding", encoding], [
    "offset",
    offset,
  ]);

export const largeTextLineStart = (path: string, expected: FileStamp, encoding: Encoding, line: number) =>
  call<number>("large_text_line_start", ["path", path], ["expected", expected], ["encoding", encoding], ["line", line]);

export const saveTextPage = (
  path: string,
  offset: number,
  expected: FileStamp,
  encoding: Encoding,
  text: string,
  backup?: SaveBackup,
  expectedHash?: string,
) =>
  call<SaveResult>(
    "save_text_page",
    ["path", path],
    ["offset", offset],
    ["expected", expected],
    ["encoding", encoding],
    ["text", text],
    ["backup", backup],
    ["expectedHash", expectedHash],
  );

export const replaceLargeText = (path: string, request: ReplaceText) =>
  call<LargeReplaceResult>("replace_large_text", ["path", path], ["request", withoutAbsent(request)]);

export const findLargeTextRegex = (path: string, query: FindRegex) =>
  call<LargeRegexMatch | null>("find_large_text_regex", ["path", path], ["query", query]);

export const discardMultilineSnapshot = (paths: string[]) =>
  call<null>("discard_multiline_snapshot", ["paths", paths]);

export const resolveSaveDestination = (path: string) => call<string>("resolve_save_destination", ["path", path]);

/**
 * `expected` null compares no stamp (a new file or a confirmed overwrite);
 * no backup makes none, no expectedHash allows no hash fallback.
 */
export const saveFile = (
  path: string,
  text: string,
  expected: FileStamp | null,
  encoding?: Encoding,
  backup?: SaveBackup,
  expectedHash?: string,
  recreate?: boolean,
) =>
  call<SaveResult>(
    "save_file",
    ["path", path],
    ["text", text],
    ["expected", expected],
    ["encoding", encoding],
    ["backup", backup],
    ["expectedHash", expectedHash],
    ["recreate", recreate],
  );

/** One file of `saveFiles`: the arguments of `saveFile` but `recreate`. */
export interface SaveFilesEntry {
  path: string;
  text: string;
  expected: FileStamp | null;
  encoding?: Encoding;
  backup?: SaveBackup;
}

/**
 * Saves many files in one call, each as `saveFile` would; the backend writes
 * them in parallel and shares their flushes. Answers each file's result or
 * its error sentence, in order.
 */
export const saveFiles = (files: readonly SaveFilesEntry[]) =>
  call<Array<SaveResult | { error: string }>>(
    "save_files",
    ["files", files.map((f) => commandArgs(Object.entries(f)))],
  );

/** The page's bytes as a byte array (the shell answers them as an ArrayBuffer). */
export async function readPage(path: string, offset: number, length: number): Promise<Uint8Array> {
  return new Uint8Array(await call<ArrayBuffer>("read_page", ["path", path], ["offset", offset], ["length", length]));
}

export const findBytes = (
  path: string,
  expected: FileStamp,
  pattern: Bytes,
  cursor: number,
  backwards: boolean,
  inclusive: boolean,
  textEncoding?: Encoding,
) =>
  call<ByteMatch | null>(
    "find_bytes",
    ["path", path],
    ["expected", expected],
    ["pattern", pattern],
    ["cursor", cursor],
    ["backwards", backwards],
    ["inclusive", inclusive],
    ["textEncoding", textEncoding],
  );

export const findAsciiRegex = (
  path: string,
  expected: FileStamp,
  query: string,
  cursor: number,
  backwards: boolean,
  inclusive: boolean,
) =>
  call<AsciiRegexMatch | null>(
    "find_ascii_regex",
    ["path", path],
    ["expected", expected],
    ["query", query],
    ["cursor", cursor],
    ["backwards", backwards],
    ["inclusive", inclusive],
  );

export const compareBinary = (left: string, right: string) =>
  call<BinaryComparison>("compare_binary", ["left", left], ["right", right]);

export const compareFolders = (left: string, right: string, options: FolderOptions, requestId: string) =>
  call<FolderComparison>("compare_folders", ["left", left], ["right", right], ["options", options], [
    "requestId",
    requestId,
  ]);

export const copyFolderFiles = (left: string, right: string, items: CopyItem[]) =>
  call<CopyOutcome[]>("copy_folder_files", ["left", left], ["right", right], ["items", items]);

export const patchBytes = (
  path: string,
  offset: number,
  bytes: Bytes,
  expected: FileStamp,
  previous: Bytes | null,
  backup?: SaveBackup,
) =>
  call<FileStamp>(
    "patch_bytes",
    ["path", path],
    ["offset", offset],
    ["bytes", bytes],
    ["expected", expected],
    ["previous", previous],
    ["backup", backup],
  );

export const spliceBytes = (
  path: string,
  offset: number,
  remove: Bytes,
  insert: Bytes,
  expected: FileStamp,
  backup?: SaveBackup,
) =>
  call<SaveResult>(
    "splice_bytes",
    ["path", path],
    ["offset", offset],
    ["remove", remove],
    ["insert", insert],
    ["expected", expected],
    ["backup", backup],
  );

/** Without a confirmed count the call only previews. */
export const replaceHexMatches = (
  path: string,
  expected: FileStamp,
  query: HexReplaceQuery,
  start: number,
  replacement: Bytes,
  confirmedCount?: number,
  backup?: SaveBackup,
) =>
  call<HexReplaceResult>(
    "replace_hex_matches",
    ["path", path],
    ["expected", expected],
    ["query", query],
    ["start", start],
    ["replacement", replacement],
    ["confirmedCount", confirmedCount],
    ["backup", backup],
  );

export const workspaceFiles = (root: string, targets?: SearchTarget[]) =>
  call<string[]>("workspace_files", ["root", root], ["targets", targets]);

export const projectSymbolCandidates = (root: string, targets?: SearchTarget[]) =>
  call<SymbolCandidates>("project_symbol_candidates", ["root", root], ["targets", targets]);

export const listDir = (path: string) => call<DirEntry[]>("list_dir", ["path", path]);

export const stageReplacement = (
  text: string,
  query: string,
  replacement: string,
  regex: boolean,
  caseSensitive: boolean,
  wholeWord: boolean,
  acrossLines: boolean,
  specialReplacement?: string[],
) =>
  call<StagedReplacement>(
    "stage_replacement",
    ["text", text],
    ["query", query],
    ["replacement", replacement],
    ["regex", regex],
    ["caseSensitive", caseSensitive],
    ["wholeWord", wholeWord],
    ["acrossLines", acrossLines],
    ["specialReplacement", specialReplacement],
  );

/** The scope goes out with the result mode and request identifier added. */
export const searchWorkspace = (
  root: string,
  query: string,
  regex: boolean,
  caseSensitive: boolean,
  scope: SearchScope,
  resultMode: ResultMode,
  requestId: string,
) =>
  call<WorkspaceSearchResult>(
    "search_workspace",
    ["root", root],
    ["query", query],
    ["regex", regex],
    ["caseSensitive", caseSensitive],
    ["scope", { ...withoutAbsent(scope), resultMode, requestId }],
  );

export const cancelWorkspaceSearch = (requestId: string) =>
  call<null>("cancel_workspace_search", ["requestId", requestId]);

export const previewWorkspaceReplacement = (
  root: string,
  query: string,
  replacement: string,
  regex: boolean,
  caseSensitive: boolean,
  scope: SearchScope,
) =>
  call<ReplacementPreview>(
    "preview_workspace_replacement",
    ["root", root],
    ["query", query],
    ["replacement", replacement],
    ["regex", regex],
    ["caseSensitive", caseSensitive],
    ["scope", withoutAbsent(scope)],
  );

function withoutAbsent<T extends object>(record: T): Partial<T> {
  return commandArgs(Object.entries(record)) as Partial<T>;
}

export interface ThemeFile {
  file: string;
  text: string;
}

export const readThemes = () => call<ThemeFile[]>("read_themes");
export const themesStamp = () => call<string>("themes_stamp");
export const saveTheme = (name: string, text: string) => call<string>("save_theme", ["name", name], ["text", text]);
export const openThemesFolder = () => call<null>("open_themes_folder");

/** A theme package's bytes (the shell answers them as an ArrayBuffer). */
export async function readThemePackage(path: string): Promise<Uint8Array> {
  return new Uint8Array(await call<ArrayBuffer>("read_theme_package", ["path", path]));
}
// Updates and the What's New window.

export interface ReleaseNote {
  version: string;
  date: string;
  items: string[];
}

export interface UpdateInfo {
  current: string;
  latest: string | null;
  notes: ReleaseNote[];
}

export interface StoredCheck {
  update: UpdateInfo;
  theme: string;
}

export type UpdateStage = "downloading" | "verifying" | "ready" | "installing" | "failed";

export interface UpdateProgress {
  stage: UpdateStage;
  version: string;
  received: number;
  total: number | null;
  error: string | null;
}

export const checkForUpdate = (theme: string) => call<UpdateInfo>("check_for_update", ["theme", theme]);

/** Downloads the newest release found; without `later` it installs as soon as it is ready. */
export const downloadUpdate = (later?: boolean) => call<string>("download_update", ["later", later]);

export const postponeUpdate = () => call<null>("postpone_update");

export const updateProgress = () => call<UpdateProgress | null>("update_progress");

/** Opens What's New: with `check` (a theme name) it checks for updates, without it shows the stored notes. */
export const openWhatsNew = (check?: string) => call<null>("open_whats_new", ["check", check]);

export const whatsNew = () => call<StoredCheck | null>("whats_new");

export const fitWhatsNew = (height: number, notes: boolean) =>
  call<null>("fit_whats_new", ["height", height], ["notes", notes]);
export const remoteList = (login: RemoteLogin, path: string) =>
  call<RemoteListing>("remote_list", ["login", login], ["path", path]);

/** Without an encoding the backend detects it. */
export const remoteOpen = (login: RemoteLogin, path: string, encoding?: Encoding) =>
  call<RemoteFile>("remote_open", ["login", login], ["path", path], ["encoding", encoding]);

/** The new remote stamp. */
export const remoteSave = (login: RemoteLogin, path: string, text: string, encoding: Encoding, expected: string | null, force: boolean) =>
  call<string>("remote_save", ["login", login], ["path", path], ["text", text], ["encoding", encoding], ["expected", expected], ["force", force]);

export const remoteHasPassword = (server: RemoteServer) => call<boolean>("remote_has_password", ["server", server]);

export const remoteForget = (server: RemoteServer) => call<null>("remote_forget", ["server", server]);
