// Macros join the page: the recorder on every editor view, the answers of
// the shared dialogs, the recording mark, the command wrapper and the
// Macro menu rows for recording and playing.

import { EditorView } from "@codemirror/view";
import { pageCommands } from "../commands/pageCommands";
import { keyOrigin, keyStepsUnhandled } from "../commands/routing";
import { itemEnabled } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { editorExtensions } from "../editor/setup";
import { dialogMacros, el, frameBuilt, promptDialog, showMessage, statusBarItems } from "../frame/api";
import { menuRows, type RowProvider } from "../menus/model";
import { settings } from "../settings/store";
import { editorActive, editorEditable } from "../tabs/enabling";
import { macroRecordingStop } from "../tabs/points";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { MacroRecorder, type MacroBridge, type RepeatCount } from "./recorder";
import type { SearchRecord } from "./steps";

let mark: HTMLElement | undefined;

function refreshMark(): void {
  if (mark) mark.hidden = !recorder().recording;
}

let instance: MacroRecorder | undefined;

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
    if (search && !focusedView()) throw new Error(`The macro stopped because “${command.label}” needs a text document.`);
    await command.action();
  },
  finish() {},
  isCurrent,
  stateReplaced(view) {
    if (win.active && win.panes.includes(view)) win.active.state = view.state;
  },
};

/** Plays the last recording in the active editor and focuses it again. */
async function playLast(count: RepeatCount): Promise<void> {
  const view = focusedView();
  if (!view) return;
  try {
    await recorder().play(view, count, bridge);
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

const canPlay = () => editorEditable() && recorder().available && !recorder().recording;

export function install(c: Contributions): void {
  c.add(editorExtensions, [
    EditorView.updateListener.of((update) => recorder().capture(update.view, update.transactions)),
    EditorView.domEventHandlers({
      beforeinput: (_event, view) => void (view === recorder().recordedView && recorder().noteUserInput()),
      paste: (_event, view) => void (view === recorder().recordedView && recorder().noteUserInput()),
      drop: (_event, view) => void (view === recorder().recordedView && recorder().noteUserInput()),
      compositionend: (_event, view) => void (view === recorder().recordedView && recorder().noteUserInput()),
    }),
  ]);
  c.add(dialogMacros, {
    nextAnswer: (question) => recorder().nextAnswer(question),
    keepAnswer: (question, answer) => recorder().keepAnswer(question, answer),
  });
  c.add(keyStepsUnhandled, (event, text) => {
    const view = recorder().recordedView;
    if (text !== undefined && view && keyOrigin(event.target).origin === "editor" && view.contentDOM.contains(event.target as Node)) {
      recorder().recordKey(view, text);
    }
    return false;
  });
  c.add(macroRecordingStop, () => recorder().stop());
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
    },
  });
}
