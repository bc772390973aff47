// Macros join the page: the recorder on every editor view, the answers of
// the shared dialogs, the recording mark, the command wrapper and the
// Macro menu rows for recording and playing.

import type { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { pageCommands } from "../commands/pageCommands";
import { keyOrigin, keyStepsBefore, keyStepsUnhandled } from "../commands/routing";
import { itemEnabled } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { editorExtensions } from "../editor/setup";
import { confirmDialog, dialogMacros, failureText, showMessageDialog, el, frameBuilt, promptDialog, showMessage, statusBarItems } from "../frame/api";
import { menuRows, type RowProvider } from "../menus/model";
import { settings } from "../settings/store";
import { grouped } from "../text/numbers";
import { editorActive, editorEditable } from "../tabs/enabling";
import { macroRecordingStop } from "../tabs/points";
import { focusedView } from "../tabs/render";
import { isOpen, win } from "../tabs/window";
import { activateTab } from "../tabs/lifecycle";
import { hasEditableText } from "../tabs/tab";
import { contributions } from "../contributions";
import { openFile, resolveSaveDestination, saveFile } from "../backend/documents";
import { baseName, samePath } from "../documents/paths";
import { chosenPaths, openDialog, saveDialog } from "../documents/services";
import { pickerMacros } from "../pickers/points";
import { listPicker, openMacro, projectPath } from "../tabs/points";
import { openEditMacro } from "./editDialog";
import { applySearchRecord, restorePanelSearch, searchRecordOf } from "./searchPlayback";
import { macroPlaying, searchKinds, searchStepRecorded } from "../search/points";
import { openFileMacroDialog, runFileMacro } from "./fileMacros";
import { exportMacro, fileMacroFor, fileMacrosKey, importMacro, MacroLibrary, readFileMacroSettings, type FileEvent, type FileMacroSettings } from "./library";
import { saveMacro } from "../saving/points";
import { MacroRecorder, type MacroBridge, type RepeatCount } from "./recorder";
import type { MacroStep, SearchRecord } from "./steps";

let mark: HTMLElement | undefined;

function refreshMark(): void {
  if (mark && mark.hidden === recorder().recording) mark.hidden = !recorder().recording;
}

let instance: MacroRecorder | undefined;
let libraryInstance: MacroLibrary | undefined;

/** The window's named macros. */
export function library(): MacroLibrary {
  libraryInstance ??= new MacroLibrary({
    status: (text) => showMessage(text),
    read: (name) => settings().text(name),
    write: (name, text) => settings().setText(name, text),
    newId: () => crypto.randomUUID(),
  });
  return libraryInstance;
}

/** The window's macro recorder. */
export function recorder(): MacroRecorder {
  instance ??= new MacroRecorder({
    status: (text) => showMessage(text),
    changed: refreshMark,
    read: (name) => settings().text(name),
    write: (name, text) => settings().setText(name, text),
  });
  return instance;
}

const isCurrent = (view: EditorView) => focusedView() === view && view.dom.isConnected;

const bridge: MacroBridge = {
  async runCommand(id: string, search?: SearchRecord): Promise<void> {
    const command = pageCommands().find(id);
    if (!command) throw new Error(`The macro runs “${id}”, which isn’t a Brightquill command.`);
    if (command.group === "Macro") throw new Error(`The macro runs “${command.label}”, which a macro can’t run.`);
    if (!itemEnabled(command) || !command.action) throw new Error(`The macro stopped because “${command.label}” isn’t available here.`);
    if (search) {
      const view = focusedView();
      if (!view) throw new Error(`The macro stopped because “${command.label}” needs a text document.`);
      applySearchRecord(view, search);
    }
    await command.action();
  },
  finish: restorePanelSearch,
  isCurrent,
  stateReplaced(view) {
    if (win.active && win.panes.includes(view)) win.active.state = view.state;
  },
};

/** Plays the last recording (or a named macro) in the active editor and focuses it again. */
async function playLast(count: RepeatCount, steps: readonly MacroStep[] = recorder().last): Promise<void> {
  const view = focusedView();
  if (!view) return;
  try {
    await recorder().play(view, count, bridge, steps);
  } finally {
    if (isCurrent(view)) view.focus();
  }
}

/** The repeat count typed into Repeat macro…: "end", a whole number, or undefined. */
export function readRepeatCount(text: string): RepeatCount | undefined {
  const answer = text.trim().toLowerCase();
  if (["e", "end", "eof", "end of file"].includes(answer)) return "end";
  if (!/^\d+$/.test(answer)) return undefined;
  const n = Number(answer);
  return n >= 1 && n <= 100_000 ? n : undefined;
}

async function repeatMacro(): Promise<void> {
  const view = focusedView();
  if (!view) return;
  const answer = await promptDialog({
    title: "Repeat macro", label: "Number of times, or end", initial: "2", accept: "Play",
    hint: "Enter end to play until the end of the file or until a search finds nothing more.",
  });
  if (answer === undefined) return;
  const count = readRepeatCount(answer);
  if (count === undefined) throw new Error("Enter a number from 1 to 100,000, or end to play to the end of the file.");
  if (focusedView() !== view) return;
  await playLast(count);
}

function toggleRecording(): void {
  const r = recorder();
  if (r.recording) {
    r.stop();
    return;
  }
  const view = focusedView();
  if (!view) return;
  r.start(view);
  view.focus();
}

const macroFilter = [{ name: "Brightquill macro", extensions: ["bqmacro"] }];
const notRecording = () => !recorder().recording;
const anyMacro = () => recorder().available || library().names().length > 0;

/** "Last recording" (when there is one) and the named macros; undefined: the last recording. */
async function pickMacro(title: string): Promise<{ name: string | undefined } | undefined> {
  const names = library().names();
  const items: { label: string; detail?: string; name: string | undefined }[] = [
    ...(recorder().available ? [{ label: "Last recording", name: undefined }] : []),
    ...names.map((name) => ({ label: name, detail: "Named macro", name })),
  ];
  if (items.length === 0) throw new Error("Record or save a macro first.");
  const pick = contributions.last(listPicker);
  if (!pick) return undefined;
  const at = await pick(title, items.map(({ label, detail }) => (detail ? { label, detail } : { label })));
  return at === undefined ? undefined : { name: items[at]!.name };
}

function saveEdited(previous: string | undefined) {
  return (name: string, steps: MacroStep[]) => {
    if (name !== "") {
      library().saveNamed(name, steps, previous);
    } else if (previous !== undefined) {
      throw new Error("Enter a macro name.");
    } else {
      recorder().setLast(steps);
      showMessage("Saved as the last recording. Play it with Play last macro.");
    }
    refreshMark();
  };
}

async function editMacro(): Promise<void> {
  const chosen = await pickMacro("Edit macro");
  if (!chosen) return;
  const steps = chosen.name === undefined ? recorder().last : library().read(chosen.name);
  if (!steps) throw new Error("The original macro is unavailable.");
  await openEditMacro({ name: chosen.name, steps, save: saveEdited(chosen.name) });
}

async function saveLastWithName(): Promise<void> {
  const name = await promptDialog({ title: "Save named macro", label: "Macro name", accept: "Save" });
  if (name === undefined) return;
  const trimmed = name.trim();
  if (library().names().includes(trimmed) && !(await confirmDialog(`Replace macro ${trimmed}?`, "Save named macro"))) return;
  library().store(trimmed, recorder().last);
}

async function removeNamed(): Promise<void> {
  const name = await promptDialog({ title: "Remove named macro", label: "Macro name", accept: "Remove", hint: library().names().join(", ") });
  if (name === undefined) return;
  library().remove(name.trim());
}

async function importMacroFile(): Promise<void> {
  const path = chosenPaths(await openDialog({ title: "Import macro", filters: macroFilter }))[0];
  if (!path) return;
  const opened = await openFile(path);
  if (opened.text === null) throw new Error("Select a Brightquill macro file.");
  const file = importMacro(opened.text);
  const name = await promptDialog({ title: "Import macro", label: "Save in the macro library as", initial: file.name, accept: "Import" });
  if (name === undefined) return;
  const trimmed = name.trim();
  if (library().names().includes(trimmed) && !(await confirmDialog(`Replace the macro named ${trimmed}?`, "Import macro"))) return;
  library().store(trimmed, file.steps);
}

async function exportMacroFile(): Promise<void> {
  const chosen = await pickMacro("Export macro");
  if (!chosen) return;
  const steps = chosen.name === undefined ? recorder().last : (library().read(chosen.name) ?? []);
  const text = exportMacro(chosen.name, steps);
  const picked = await saveDialog({ title: "Export macro", defaultPath: "Brightquill.bqmacro", filters: macroFilter });
  if (picked === null) return;
  const path = await resolveSaveDestination(picked);
  if (win.tabs.some((tab) => tab.path !== null && samePath(tab.path, path))) {
    throw new Error("Choose a path outside the open documents.");
  }
  const project = contributions.last(projectPath)?.();
  if (project && samePath(project, path)) throw new Error("Choose a destination other than the open project file.");
  await saveFile(path, text, null);
  showMessage(`Exported macro to ${baseName(path)}`);
}

let fileSettings: FileMacroSettings | undefined;
const fileMacroSettings = () => (fileSettings ??= readFileMacroSettings(settings().text(fileMacrosKey)));

function fileMacro(event: FileEvent) {
  return (state: EditorState) => {
    const macro = fileMacroFor(library(), fileMacroSettings(), event, recorder().recording);
    return Promise.resolve(macro ? runFileMacro(state, macro, event) : undefined);
  };
}

function chooseFileMacros(): Promise<void> {
  return openFileMacroDialog({
    library: library(),
    settings: fileMacroSettings(),
    apply(next) {
      settings().setText(fileMacrosKey, JSON.stringify(next));
      fileSettings = next;
      showMessage("File macro settings saved.");
    },
  });
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const files = (n: number) => `${grouped(n)} ${n === 1 ? "file" : "files"}`;

async function playOnAllFiles(): Promise<void> {
  const names = library().names();
  let steps: readonly MacroStep[];
  if (names.length === 0 && !recorder().available) throw new Error("Record or save a macro first.");
  if (names.length + (recorder().available ? 1 : 0) === 1) {
    steps = recorder().available ? recorder().last : (library().read(names[0]!) ?? []);
  } else {
    const chosen = await pickMacro("Play macro on all open files");
    if (!chosen) return;
    steps = chosen.name === undefined ? recorder().last : (library().read(chosen.name) ?? []);
  }
  const answer = await promptDialog({
    title: "Play macro on all open files", label: "Number of times in each file, or end", initial: "end", accept: "Play",
    hint: "Each file plays from the top. The changes stay unsaved so you can review them.",
  });
  if (answer === undefined) return;
  const count = readRepeatCount(answer);
  if (count === undefined) throw new Error("Enter a number from 1 to 100,000, or end to play to the end of the file.");
  const targets = win.tabs.filter((tab) => hasEditableText(tab) && !tab.readOnly && !tab.largeTextEncoding);
  let played = 0;
  const failures: string[] = [];
  for (const tab of targets) {
    if (!isOpen(tab)) continue;
    activateTab(tab);
    await nextFrame();
    const view = focusedView();
    if (win.active !== tab || !view) continue;
    view.dispatch({ selection: { anchor: 0 }, scrollIntoView: true });
    try {
      await recorder().play(view, count, bridge, steps);
      played++;
    } catch (error) {
      failures.push(`${tab.name}: ${failureText(error)}`);
    }
  }
  showMessage(`Played the macro in ${files(played)}.${failures.length > 0 ? ` It failed in ${files(failures.length)}.` : ""}`);
  if (failures.length > 0) {
    const shown = failures.slice(0, 20);
    if (failures.length > 20) shown.push(`…and ${grouped(failures.length - 20)} more`);
    await showMessageDialog(shown.join("\n"), "The macro failed in some files");
  }
}

function namedMacroRows() {
  const names = library().names();
  if (names.length === 0) return [];
  return [
    null,
    ...library().entries.map((entry) => ({
      label: `Play · ${entry.name}`,
      id: entry.id,
      enabled: () => editorEditable() && !recorder().recording,
      action: () => playLast(1, library().read(entry.name) ?? []),
    })),
  ];
}

const canPlay = () => editorEditable() && recorder().available && !recorder().recording;

export function install(c: Contributions): void {
  c.add(editorExtensions, [
    EditorView.updateListener.of((update) => recorder().capture(update.view, update.transactions)),
    EditorView.domEventHandlers({
      beforeinput: (_event, view) => void (view === recorder().recordedView && recorder().noteUserInput()),
      paste: (_event, view) => void (view === recorder().recordedView && recorder().noteUserInput()),
      drop: (_event, view) => void (view === recorder().recordedView && recorder().noteUserInput()),
      // The other pane of a split view taking the focus ends the recording, as another tab does.
      focus: (_event, view) => void (recorder().recording && view !== recorder().recordedView && win.panes.includes(view) && recorder().stop()),
      compositionend: (_event, view) => void (view === recorder().recordedView && recorder().noteUserInput()),
    }),
  ]);
  c.add(dialogMacros, {
    nextAnswer: (question) => recorder().nextAnswer(question),
    keepAnswer: (question, answer) => recorder().keepAnswer(question, answer),
  });
  c.add(pickerMacros, {
    nextPick: () => recorder().nextPick(),
    followUp: (action) => recorder().followUp(action),
    pickerOwner: () => recorder().pickerOwner(),
    picked: (owner, label, action) => recorder().picked(owner as MacroStep, label, action),
    pickCanceled: (owner) => recorder().pickCanceled(owner as MacroStep),
  });
  c.add(keyStepsBefore, (event, text) => {
    const view = recorder().recordedView;
    if (text !== undefined && view?.contentDOM.contains(event.target as Node)) recorder().notePasteKey(view, text);
    return false;
  });
  c.add(keyStepsUnhandled, (event, text) => {
    const view = recorder().recordedView;
    if (text !== undefined && view && keyOrigin(event.target).origin === "editor" && view.contentDOM.contains(event.target as Node)) {
      recorder().recordKey(view, text);
    }
    return false;
  });
  c.add(macroRecordingStop, () => recorder().stop());
  c.add(searchStepRecorded, (_step, query) => recorder().noteSearch(searchRecordOf(query)));
  c.add(searchKinds, (kind, run) => recorder().searching(kind, run));
  c.add(macroPlaying, () => recorder().playing);
  c.add(openMacro, fileMacro("open"));
  c.add(saveMacro, fileMacro("save"));
  c.add(frameBuilt, () => pageCommands().setRecorder((command, action) => recorder().recordCommand(command.id, action)));
  c.add(statusBarItems, {
    element: () => {
      mark = el("span", { id: "macro-recording", className: "status-macro", text: "● Recording", hidden: true });
      return mark;
    },
    refresh: refreshMark,
  });
  const row = (label: string, action: () => unknown, enabled: () => boolean): RowProvider => () => ({ label, enabled, action });
  c.add(menuRows, {
    menu: "Macro",
    rows: {
      "Record macro": () => ({
        id: "Record macro",
        label: recorder().recording ? "Stop and save recording" : "Start recording",
        enabled: () => recorder().recording || editorActive(),
        action: toggleRecording,
      }),
      "Cancel recording": row("Cancel recording", () => recorder().cancel(), () => recorder().recording),
      "Play last macro": row("Play last macro", () => playLast(1), canPlay),
      "Repeat macro…": row("Repeat macro…", repeatMacro, canPlay),
      "Play macro to end of file": row("Play macro to end of file", () => playLast("end"), canPlay),
      "Play macro on all open files…": row("Play macro on all open files…", playOnAllFiles, () => notRecording() && anyMacro()),
      "Save last macro with a name…": row("Save last macro with a name…", saveLastWithName, () => recorder().available && notRecording()),
      "New macro…": row("New macro…", () => openEditMacro({ save: saveEdited(undefined) }), notRecording),
      "Edit macro…": row("Edit macro…", editMacro, () => notRecording() && anyMacro()),
      "Macros on open and save…": row("Macros on open and save…", chooseFileMacros, notRecording),
      "Remove named macro…": row("Remove named macro…", removeNamed, () => notRecording() && library().names().length > 0),
      "Import macro…": row("Import macro…", importMacroFile, notRecording),
      "Export macro…": row("Export macro…", exportMacroFile, () => notRecording() && anyMacro()),
      "*named macros": namedMacroRows,
    },
  });
}
