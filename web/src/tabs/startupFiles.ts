// Files from outside: the start-up file list of the first launch and of every
// forwarded launch (open at a line and column, search a text, read-only,
// checksum, project, folder), one report of every failure, the taskbar copy
// and files dropped on the window.

import type { Text } from "@codemirror/state";
import { SearchQuery, setSearchQuery } from "@codemirror/search";
import { systemClipboard, writeClipboard } from "../documents/clipboards";
import { contributions } from "../contributions";
import { pathIsFolder } from "../backend/documents";
import { startupFiles, type StartupFile } from "../shell/startupFiles";
import { takeTaskbarCopyRequest } from "../backend/shell";
import { failureText, showMessage, showMessageDialog, workspaceOpeners } from "../frame/api";
import { listen } from "../shell/bridge";
import { selectionCopiedText } from "../shell/platformWords";
import { goToPosition, openDocument } from "./lifecycle";
import { fileChecksumDialog, literalSearchText, projectOpener } from "./points";
import { focusedView } from "./render";
import { win } from "./window";

export const openFilesEvent = "brightquill-open-files";
export const taskbarCopyEvent = "brightquill-copy-taskbar-selection";
export const filesDraggingEvent = "brightquill://files-dragging";
export const filesDroppedEvent = "brightquill://files-dropped";

export interface Failure {
  path: string;
  reason: string;
}

/** A short reason from an error text: the Linux error numbers by name, else the text without its frame. */
export function cleanReason(error: string): string {
  const code = /\(os error (\d+)\)/.exec(error);
  if (code) {
    const n = Number(code[1]);
    if (n === 2) return "can't find it";
    if (n === 13 || n === 1) return "access denied";
    if (n === 16 || n === 26) return "another program is using it";
  }
  let text = error;
  if (text.startsWith("Couldn't open ")) {
    const colon = text.indexOf(": ");
    if (colon >= 0) text = text.slice(colon + 2);
  }
  text = text.replace(/\s*\(os error \d+\)$/, "");
  return text.replace(/\.$/, "");
}

/** The report dialog's title and text, or undefined without failures. */
export function failureReport(failures: readonly Failure[]): { title: string; text: string } | undefined {
  if (failures.length === 0) return undefined;
  const one = failures.length === 1;
  const head = one ? "Brightquill couldn't open this file:" : `Brightquill couldn't open these ${failures.length} files:`;
  const entries = failures.map((f) => `\n\n${f.path}\n${f.reason.charAt(0).toUpperCase()}${f.reason.slice(1)}.`);
  return { title: one ? "Couldn't open the file" : "Couldn't open the files", text: head + entries.join("") };
}

/**
 * Where the caret goes for a start-up line and column: the given line (else
 * the caret's), column 1 by default; past the end the document's end, past a
 * line's end that line's end, never inside a surrogate pair.
 */
export function startupPosition(doc: Text, caretLine: number, line: number | null, column: number | null): number {
  const wanted = line ?? caretLine;
  if (wanted > doc.lines) return doc.length;
  const at = doc.line(Math.max(1, wanted));
  let position = Math.min(at.from + Math.max(0, (column ?? 1) - 1), at.to);
  if (position > at.from && position < at.to) {
    const before = doc.sliceString(position - 1, position).charCodeAt(0);
    if (before >= 0xd800 && before <= 0xdbff) position--;
  }
  return position;
}

const isProject = (path: string) => path.toLowerCase().endsWith(".brightquill-project");

async function openProjectFile(path: string): Promise<void> {
  const open = contributions.last(projectOpener);
  if (!open) throw "Projects are not available in this build.";
  await open(path);
}

async function openFolder(path: string): Promise<void> {
  await contributions.notifyInTurn(workspaceOpeners, path);
}

function findOnStart(text: string, name: string): void {
  const view = focusedView();
  if (!view) return;
  const search = contributions.all(literalSearchText).reduce((t, given) => given(t), text);
  const query = new SearchQuery({ search, literal: true });
  view.dispatch({ effects: setSearchQuery.of(query) });
  const match = new SearchQuery({ search: text, literal: true }).getCursor(view.state).next();
  if (match.done) {
    showMessage(`No match for the command-line search in ${name}.`);
    return;
  }
  goToPosition(match.value.from, undefined, match.value.to, match.value.from);
}

async function openRecord(record: StartupFile): Promise<void> {
  if (record.hash) {
    const open = contributions.last(fileChecksumDialog);
    if (!open) throw "Checksums are not available in this build.";
    open(record.path, record.hash);
    return;
  }
  if (isProject(record.path)) return openProjectFile(record.path);
  if (await pathIsFolder(record.path)) return openFolder(record.path);
  const tab = await openDocument(record.path, record.readOnly ? { readOnly: true } : {});
  const view = focusedView();
  if (tab !== win.active || !tab.state || !view) return;
  if (record.line !== null || record.column !== null) {
    const doc = view.state.doc;
    const caretLine = doc.lineAt(view.state.selection.main.head).number;
    goToPosition(startupPosition(doc, caretLine, record.line, record.column));
  }
  if (record.find !== null && record.find !== "") findOnStart(record.find, tab.name);
}

function missingReason(path: string): string {
  const last = path.split("/").pop() ?? "";
  return /[*?]/.test(last) ? "no file matches it" : "can't find it";
}

let queue: Promise<void> = Promise.resolve();

/** Takes the start-up file list and acts on each record; runs are queued one after the other. */
export function handleStartupFiles(): Promise<void> {
  queue = queue.then(async () => {
    const failures: Failure[] = [];
    let records: StartupFile[];
    try {
      records = await startupFiles();
    } catch (error) {
      showMessage(failureText(error));
      return;
    }
    for (const record of records) {
      if (record.missing) {
        failures.push({ path: record.path, reason: missingReason(record.path) });
        continue;
      }
      try {
        await openRecord(record);
      } catch (error) {
        failures.push({ path: record.path, reason: cleanReason(failureText(error)) });
      }
    }
    const report = failureReport(failures);
    // Not awaited: the page is ready while the report is read.
    if (report) void showMessageDialog(report.text, report.title);
  });
  return queue;
}

/** The taskbar's request to copy the selection. */
export async function handleTaskbarCopy(): Promise<void> {
  if (!(await takeTaskbarCopyRequest())) return;
  const view = focusedView();
  if (!view) return;
  const ranges = view.state.selection.ranges.filter((r) => !r.empty);
  if (ranges.length === 0) return;
  await writeClipboard(ranges.map((r) => view.state.sliceDoc(r.from, r.to)).join("\n"), { to: systemClipboard });
  showMessage(selectionCopiedText);
}

/** Opens dropped paths in order: folders as the workspace, projects, files; each failure is a status message. */
export async function openDroppedPaths(paths: readonly string[]): Promise<void> {
  for (const path of paths) {
    try {
      if (await pathIsFolder(path)) await openFolder(path);
      else if (isProject(path)) await openProjectFile(path);
      else await openDocument(path);
    } catch (error) {
      showMessage(failureText(error));
    }
  }
}

/** The main window's start: the files of the first launch, then every forwarded launch. */
export async function startOutsideFiles(): Promise<void> {
  listen(openFilesEvent, () => void handleStartupFiles());
  listen(taskbarCopyEvent, () => void handleTaskbarCopy().catch((error: unknown) => showMessage(failureText(error))));
  await handleStartupFiles();
  await handleTaskbarCopy().catch((error: unknown) => showMessage(failureText(error)));
}

/** Every window: files dragged over it mark the page, and dropped paths open. */
export function listenToDrops(): void {
  const mark = (on: boolean) => document.documentElement.classList.toggle("dropping-files", on);
  listen<{ inside?: unknown }>(filesDraggingEvent, (payload) => mark(payload?.inside === true));
  listen<{ paths?: unknown }>(filesDroppedEvent, (payload) => {
    mark(false);
    const paths = Array.isArray(payload?.paths) ? payload.paths.filter((p): p is string => typeof p === "string") : [];
    if (paths.length > 0) void openDroppedPaths(paths);
  });
}
