// Running external tools, command lines and programs: the one running slot
// of the window, saving first, expanding arguments, the backend run and
// where its report goes.

import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { cancelWorkspaceSearch } from "../backend/workspace";
import { resolveSaveDestination } from "../backend/documents";
import { launchWindowsProgram, runDosCommand, runExternalTool, type ToolRun } from "../backend/tools";
import { baseName, parentFolder } from "../documents/paths";
import { showMessage } from "../frame/api";
import { publishOutput } from "../output/panel";
import { windowClosing } from "../saving/points";
import { saveTab } from "../saving/save";
import { newDocument } from "../tabs/lifecycle";
import { focusedView } from "../tabs/render";
import { capture } from "../tabs/stillCurrent";
import { isModified, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { place } from "../workspace/state";
import { runCommandDialog, toolDialog, type CommandEntry } from "./dialogs";
import { exitText, reportText, withLineFeeds, type ExternalTool } from "./model";
import { expandPlaceholders, shellGuardOf, type PlaceholderSource } from "./placeholders";

interface RunningTool {
  id: string;
  name: string;
  started: boolean;
  canceled: boolean;
}

let running: RunningTool | undefined;
let lastCommand: CommandEntry | undefined;

export const toolRunning = () => running !== undefined;
export const hasLastCommand = () => lastCommand !== undefined;

const closing = () => contributions.any(windowClosing);

function editableView(): EditorView | null {
  const view = focusedView();
  return view && !view.state.readOnly && win.active && !win.active.readOnly ? view : null;
}

/** What the placeholders stand for now. */
function placeholderSource(): PlaceholderSource {
  const source: PlaceholderSource = {};
  const tab = win.active;
  if (tab?.path) source.file = tab.path;
  if (place.project?.path) source.project = place.project.path;
  if (place.root) source.workspace = place.root;
  const view = focusedView();
  if (view && tab && !tab.hex) {
    const main = view.state.selection.main;
    source.selection = view.state.sliceDoc(main.from, main.to);
    const line = view.state.doc.lineAt(main.head);
    source.line = line.number;
    source.column = main.head - line.from + 1;
  }
  return source;
}

/** The expanded folder when given, else the active file's folder, else the workspace folder, else none. */
function workingFolder(directory: string, source: PlaceholderSource): string | undefined {
  if (directory !== "") return expandPlaceholders(directory, source);
  if (source.file) return parentFolder(source.file);
  return source.workspace;
}

/** Takes the running slot; undefined while another run holds it. */
function claim(name: string): RunningTool | undefined {
  if (running) return undefined;
  running = { id: `tool-${crypto.randomUUID()}`, name, started: false, canceled: false };
  return running;
}

function release(run: RunningTool): void {
  if (running === run) running = undefined;
}

/** Runs the backend call; a failure after a cancel reads "<name> canceled." instead. */
async function backendRun(run: RunningTool, call: () => Promise<ToolRun>): Promise<ToolRun | undefined> {
  run.started = true;
  try {
    return await call();
  } catch (error) {
    if (run.canceled) {
      showMessage(`${run.name} canceled.`);
      return undefined;
    }
    throw error;
  }
}

/** Saves what the tool asks for; false when the run should stop quietly. */
async function saveFirst(tool: ExternalTool, tab: Tab | null, run: RunningTool): Promise<boolean> {
  if (tool.save === "active") {
    if (!tab) throw "Open an active file before running this tool.";
    if (!tab.path || isModified(tab)) await saveTab(tab);
    return !!tab.path && !isModified(tab);
  }
  if (tool.save === "all") {
    for (const modified of win.tabs.filter(isModified)) {
      if (run.canceled) return false;
      await saveTab(modified);
      if (isModified(modified)) return false;
    }
  }
  return true;
}

function openReportTab(text: string): void {
  newDocument();
  const view = focusedView();
  view?.dispatch({ changes: { from: 0, insert: text }, selection: EditorSelection.cursor(0), scrollIntoView: true });
}

/** The shell guard of a program and its arguments, the program's links resolved by the backend. */
const guardOf = (executable: string, args: readonly string[]) =>
  shellGuardOf(executable, args, (path) => resolveSaveDestination(path));

export async function runTool(tool: ExternalTool): Promise<void> {
  const run = claim(tool.name);
  if (!run) return;
  try {
    const guard = await guardOf(tool.executable, tool.arguments);
    if (run.canceled || closing()) return;
    const tab = win.active;
    if (!(await saveFirst(tool, tab, run))) return;
    if (run.canceled || closing()) return;
    if (win.active !== tab) throw "The active file changed while preparing the tool. Run it again.";
    const view = focusedView();
    if (tool.output === "selection" && (!editableView() || !view || view.state.selection.main.empty)) {
      throw "Select text in an editable document before running this tool.";
    }
    const source = placeholderSource();
    const args = tool.arguments.map((argument) => expandPlaceholders(argument, source, guard));
    const folder = workingFolder(tool.directory, source);
    const selectionKept = tab && view ? capture(tab, { selection: true, active: true }) : undefined;
    showMessage(`Running ${tool.name}…`);
    const result = await backendRun(run, () =>
      runExternalTool(run.id, { executable: tool.executable, arguments: args, ...(folder ? { directory: folder } : {}), encoding: tool.encoding }),
    );
    if (!result || closing()) return;
    const canceled = run.canceled || result.canceled;
    const message = canceled ? `${tool.name} canceled.` : `${tool.name} exited with code ${exitText(result.exitCode)}.`;

    let replaced = false;
    if (tool.output === "selection" && result.exitCode === 0 && !canceled && !result.truncated && view && selectionKept?.unchanged() && focusedView() === view && editableView() === view) {
      const main = view.state.selection.main;
      const text = withLineFeeds(result.stdout);
      view.dispatch({ changes: { from: main.from, to: main.to, insert: text }, selection: EditorSelection.cursor(main.from + text.length), userEvent: "input", scrollIntoView: true });
      replaced = true;
    }
    if (tool.output === "panel") {
      publishOutput(reportText(message, result), folder);
    } else if (tool.output === "tab" || !replaced || result.stderr !== "") {
      openReportTab(reportText(message, result, !replaced));
    }
    showMessage(replaced ? `${message} Updated the selection.` : message);
  } finally {
    release(run);
  }
}

/** "Run command…" and "Run last command": the dialog, then the line through the command interpreter. */
export async function runCommandLine(useLast: boolean): Promise<void> {
  if (running) return;
  const entry = await runCommandDialog(useLast ? lastCommand : lastCommand && { ...lastCommand, command: "" });
  if (!entry || entry.command.trim() === "") return;
  const run = claim("Command");
  if (!run) return;
  try {
    const folder = workingFolder(entry.directory, placeholderSource());
    lastCommand = entry;
    showMessage("Running the command…");
    const result = await backendRun(run, () => runDosCommand(run.id, { ...(folder ? { directory: folder } : {}), encoding: entry.encoding, command: entry.command }));
    if (!result || closing()) return;
    const message = run.canceled || result.canceled ? "Command canceled." : `The command exited with code ${exitText(result.exitCode)}.`;
    publishOutput(reportText(message, result), folder, true);
    showMessage(message);
  } finally {
    release(run);
  }
}

/** "Run program…": starts a program without waiting for it. */
export async function runProgram(): Promise<void> {
  const fields = await toolDialog({ program: true });
  if (!fields) return;
  const guard = await guardOf(fields.executable, fields.arguments);
  const source = placeholderSource();
  const args = fields.arguments.map((argument) => expandPlaceholders(argument, source, guard));
  const folder = workingFolder(fields.directory, source);
  await launchWindowsProgram({ executable: fields.executable, arguments: args, ...(folder ? { directory: folder } : {}) });
  showMessage(`Started ${baseName(fields.executable)}.`);
}

/** "Stop running tool". */
export async function stopRunningTool(): Promise<void> {
  const run = running;
  if (!run || run.canceled) return;
  run.canceled = true;
  if (run.started) await cancelWorkspaceSearch(run.id);
  else showMessage(`${run.name} canceled.`);
}
