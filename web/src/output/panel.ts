// The Output panel under the editor: two channels of captured output, the
// messages found in them, stepping through those and opening the file and
// line each one names. The panel is built once, soon after the page starts,
// and kept. A long output goes into the text area in batches, one a frame,
// and its messages are found a slice of lines a frame; whatever needs the
// whole text or every message (copying, stepping, switching) takes the rest
// at once, so publishing never holds the page.

import { EditorSelection, EditorState } from "@codemirror/state";
import { drawSelection, EditorView, highlightActiveLine, keymap } from "@codemirror/view";
import { chosenPaths, openDialog } from "../documents/services";
import { writeClipboard } from "../documents/clipboards";
import { parentFolder } from "../documents/paths";
import { el, runCommand, showMessage, showPopupMenu, topDialog } from "../frame/api";
import { quickFindShown } from "../quickFind/bar";
import { settings } from "../settings/store";
import { openPath } from "../tabs/operations";
import { focusActivePane, focusedView, renderActive } from "../tabs/render";
import { goToPosition } from "../tabs/lifecycle";
import { win } from "../tabs/window";
import { place } from "../workspace/state";
import { batches, candidatePaths, cleanOutput, lineAround, MessageScan, nextMessage, previousMessage, type OutputMessage } from "./messages";

interface Channel {
  state: EditorState;
  messages: MessageScan;
  scroll: number;
  folder?: string;
  /** The length of the channel's whole text. */
  length: number;
  /** The rest of the text, in batches, while the shown channel's text area still takes it a batch a frame. */
  pending?: string[];
}

/** Lines of output read for messages at once, and again and again within a frame's budget. */
const linesPerSlice = 250;

const followKey = "output-follow";
const sourceFolderKey = "output-source-folder";

// The text is a read-only CodeMirror view: only its visible lines are laid
// out, so a report of a mebibyte lands without holding the page.
const outputExtensions = () => [
  EditorState.readOnly.of(true),
  drawSelection(),
  highlightActiveLine(),
  EditorView.contentAttributes.of({ "aria-label": "Command output", "aria-readonly": "true", spellcheck: "false" }),
  keymap.of([
    { key: "Enter", run: () => (void runCommand(() => openAtCaret(true)), true) },
    { key: "Mod-Enter", run: () => (void runCommand(() => openAtCaret(false)), true) },
  ]),
  EditorView.domEventHandlers({
    dblclick: () => {
      void runCommand(() => openAtCaret(false));
      return false;
    },
  }),
];

const channelState = (text: string) => EditorState.create({ doc: text, extensions: outputExtensions() });
const emptyChannel = (): Channel => ({ state: channelState(""), messages: new MessageScan(""), scroll: 0, length: 0 });
const channels: Channel[] = [emptyChannel(), emptyChannel()];
let shown = 0;
/** The channel whose text the view holds; its own state is older while batches land in the view. */
let inView: Channel | undefined;

let ui:
  | {
      host: HTMLElement;
      channel: HTMLSelectElement;
      previous: HTMLButtonElement;
      next: HTMLButtonElement;
      copy: HTMLButtonElement;
      clear: HTMLButtonElement;
      follow: HTMLInputElement;
      options: HTMLButtonElement;
      area: EditorView;
    }
  | undefined;

const current = () => channels[shown]!;

/** The rest of the shown channel's text into the text area at once. */
function settleShown(): void {
  const c = current();
  if (!c.pending || !ui) return;
  const insert = c.pending.join("");
  c.pending = undefined;
  ui.area.dispatch({ changes: { from: ui.area.state.doc.length, insert } });
}

/** Work a frame spends appending output, in ms: with the view's own measuring and drawing on top, the frame stays in time. */
const frameBudget = 4;

/** The channel whose batches are landing in the text area: reading messages waits meanwhile, so a frame does one or the other. */
let appendingTo: Channel | undefined;

/** The shown channel's text area takes the rest of its text over the next frames, as many batches a frame as the budget holds. */
function appendInBatches(channel: Channel): void {
  let perFrame = 2;
  appendingTo = channel;
  const stop = () => {
    if (appendingTo === channel) appendingTo = undefined;
  };
  requestAnimationFrame(function next() {
    if (!ui || channel !== current() || !channel.pending) return stop();
    const started = performance.now();
    const insert = channel.pending.splice(0, perFrame).join("");
    if (channel.pending.length === 0) channel.pending = undefined;
    const area = ui.area;
    const end = area.state.doc.length + insert.length;
    // Scrolled by the view's own measuring, so the append forces no layout of its own.
    area.dispatch({ changes: { from: area.state.doc.length, insert }, ...(following() ? { effects: EditorView.scrollIntoView(end, { y: "end" }) } : {}) });
    const took = performance.now() - started;
    if (took > frameBudget && perFrame > 1) perFrame >>= 1;
    else if (took < frameBudget / 2) perFrame *= 2;
    if (channel.pending) requestAnimationFrame(next);
    else stop();
  });
}
/** Every message of a channel, the rest of its lines read now if they are not yet. */
const messagesOf = (channel: Channel) => channel.messages.all();

let scanning = false;

/** Reads the channels' messages a slice per frame; the buttons follow once the shown one is known. */
function scanLater(): void {
  if (scanning) return;
  scanning = true;
  requestAnimationFrame(function slice() {
    const pending = channels.find((c) => !c.messages.done);
    if (!pending) {
      scanning = false;
      return;
    }
    if (appendingTo) {
      requestAnimationFrame(slice);
      return;
    }
    const started = performance.now();
    do pending.messages.advance(linesPerSlice);
    while (!pending.messages.done && performance.now() - started < frameBudget);
    if (pending === current()) refresh();
    requestAnimationFrame(slice);
  });
}
const textOf = (channel: Channel) => {
  if (channel === current() && ui) {
    settleShown();
    return ui.area.state.doc.toString();
  }
  return channel.state.doc.toString();
};
const caretOf = (channel: Channel) => channel.state.selection.main.head;
const following = () => settings().text(followKey) !== "false";

function button(text: string, action: () => unknown, label?: string): HTMLButtonElement {
  const b = el("button", { text, attrs: { type: "button", ...(label ? { "aria-label": label, title: label } : {}) } });
  b.addEventListener("click", () => void runCommand(action));
  return b;
}

function build() {
  if (ui) return ui;
  const host = document.getElementById("command-output");
  if (!host) return undefined;
  host.setAttribute("aria-label", "Output");
  const channel = el("select", { attrs: { "aria-label": "Channel", title: "Channel" } });
  for (const [value, label] of [["0", "Output 1"], ["1", "Output 2"]] as const) channel.append(el("option", { text: label, attrs: { value } }));
  const follow = el("input", { attrs: { type: "checkbox" } });
  const holder = el("div", { className: "command-output-text", attrs: { "data-key-origin": "field" } });
  const area = new EditorView({ state: current().state, parent: holder });
  inView = current();
  const made = {
    host,
    channel,
    previous: button("Previous message", () => moveAndOpen(-1, true)),
    next: button("Next message", () => moveAndOpen(1, true)),
    copy: button("Copy output", () => writeClipboard(textOf(current()))),
    clear: button("Clear", clearChannel),
    follow,
    options: el("button", { text: "Options", attrs: { type: "button", "aria-haspopup": "menu" } }),
    area,
  };
  host.replaceChildren(
    el(
      "header",
      { className: "command-output-header" },
      el("h2", { text: "Output" }),
      channel,
      made.previous,
      made.next,
      made.copy,
      made.clear,
      el("label", {}, follow, " Follow output"),
      made.options,
      button("×", hideOutput, "Hide output"),
    ),
    holder,
  );
  made.options.addEventListener("click", (event) => optionsMenu(event));
  channel.addEventListener("change", () => switchChannel(Number(channel.value)));
  follow.addEventListener("change", () => settings().setFlag(followKey, follow.checked));
  ui = made;
  return made;
}

function saveSelection(): void {
  if (!ui) return;
  settleShown();
  const c = current();
  c.state = ui.area.state;
  c.scroll = ui.area.scrollDOM.scrollTop;
}

function refresh(): void {
  if (!ui) return;
  const c = current();
  ui.channel.value = String(shown);
  ui.follow.checked = following();
  // While messages are still being read, the buttons wait for the first one.
  ui.previous.disabled = ui.next.disabled = c.messages.found.length === 0;
  ui.copy.disabled = ui.clear.disabled = c.length === 0;
}

function showChannel(): void {
  if (!ui) return;
  const c = current();
  // Batches may have landed in the view since the channel's state was taken: the view's state is the newer one.
  if (inView === c) c.state = ui.area.state;
  ui.area.setState(c.state);
  inView = c;
  const area = ui.area;
  requestAnimationFrame(() => (area.scrollDOM.scrollTop = c.scroll));
  refresh();
}

function switchChannel(to: number): void {
  saveSelection();
  shown = to === 1 ? 1 : 0;
  showChannel();
}

function clearChannel(): void {
  channels[shown] = { ...emptyChannel(), ...(current().folder === undefined ? {} : { folder: current().folder }) };
  showChannel();
}

/**
 * Builds the panel ahead of its first use and has it laid out and drawn once,
 * unseen and still hidden, so that its first show costs what any later one does.
 */
export function buildOutputPanel(): void {
  setTimeout(() => {
    const parts = build();
    if (!parts) return;
    parts.host.classList.add("command-output-warming");
    requestAnimationFrame(() => requestAnimationFrame(() => parts.host.classList.remove("command-output-warming")));
  }, 0);
}

export function outputShown(): boolean {
  return !!ui && !ui.host.hidden;
}

function showPanel(): void {
  const parts = build();
  if (!parts) return;
  parts.host.hidden = false;
  refresh();
}

/** Replaces the shown channel's content; `folder` is where relative paths in it are looked for first. */
export function publishOutput(text: string, folder: string | undefined, show = true): void {
  const parts = build();
  const cleaned = cleanOutput(text);
  // Shown in the panel, the text comes in batches; the first one at once.
  const pieces = parts ? batches(cleaned) : [cleaned];
  const first = pieces[0] ?? "";
  // The channel replaced: the one shown before needs none of its text any more.
  current().pending = undefined;
  let state: EditorState;
  if (parts) {
    // The shown text area takes the new text in place; its view is kept. Selection and scroll start at 0,
    // or with Follow output at the end of what is there.
    const area = parts.area;
    const scroll = following() ? EditorView.scrollIntoView(first.length, { y: "end" }) : EditorView.scrollIntoView(0, { y: "start" });
    area.dispatch({ changes: { from: 0, to: area.state.doc.length, insert: first }, selection: { anchor: 0 }, effects: scroll });
    state = area.state;
  } else {
    state = channelState(first);
  }
  const channel: Channel = { state, messages: new MessageScan(cleaned), scroll: 0, length: cleaned.length };
  if (pieces.length > 1) channel.pending = pieces.slice(1);
  if (folder) channel.folder = folder;
  channels[shown] = channel;
  if (parts) inView = channel;
  // A short output's messages at once, a long one's over the next frames.
  channel.messages.advance(linesPerSlice);
  scanLater();
  if (!parts) return;
  refresh();
  if (channel.pending) appendInBatches(channel);
  if (show) showPanel();
}

/** The panel is shown and its channel has messages. */
export function outputHasMessages(): boolean {
  return outputShown() && messagesOf(current()).length > 0;
}

export function hideOutput(): void {
  if (!ui) return;
  saveSelection();
  ui.host.hidden = true;
  focusActivePane();
}

export function toggleOutput(): void {
  if (outputShown()) hideOutput();
  else {
    showPanel();
    showChannel();
  }
}

/** Escape hides the panel when no dialog is open and Quick Find, which goes first, is not shown. */
export function outputEscape(event: KeyboardEvent): boolean {
  if (event.key !== "Escape" || !outputShown() || topDialog() || event.defaultPrevented || quickFindShown()) return false;
  event.preventDefault();
  hideOutput();
  return true;
}

/** Advanced › Next / Previous output message. */
export async function stepOutput(direction: 1 | -1): Promise<void> {
  await moveAndOpen(direction, true);
}

async function moveAndOpen(direction: 1 | -1, focusPanel: boolean): Promise<void> {
  const parts = build();
  if (!parts) return;
  saveSelection();
  const c = current();
  const caret = caretOf(c);
  const messages = messagesOf(c);
  const message = direction === 1 ? nextMessage(messages, caret) : previousMessage(messages, caret);
  if (!message) return;
  await openMessage(message, focusPanel);
}

function messageAt(offset: number): OutputMessage | undefined {
  return messagesOf(current()).find((m) => m.from <= offset && offset <= m.to);
}

async function openAtCaret(focusPanel: boolean): Promise<void> {
  if (!ui) return;
  saveSelection();
  const message = messageAt(caretOf(current()));
  if (message) await openMessage(message, focusPanel);
}

function selectLine(message: OutputMessage): void {
  if (!ui) return;
  ui.area.dispatch({ selection: EditorSelection.single(message.from, message.to), effects: EditorView.scrollIntoView(message.from, { y: "nearest" }) });
  saveSelection();
}

function activeFolder(): string | undefined {
  const path = win.active?.path;
  return path ? parentFolder(path) : undefined;
}

async function openMessage(message: OutputMessage, focusPanel: boolean): Promise<void> {
  selectLine(message);
  const project = place.project?.path;
  const folders = [current().folder, activeFolder(), place.root, project ? parentFolder(project) : undefined, settings().text(sourceFolderKey)];
  for (const candidate of candidatePaths(message.path, folders)) {
    let tab;
    try {
      tab = await openPath(candidate, { openMacro: false, ...(message.encoding ? { encoding: message.encoding } : {}) });
    } catch {
      continue;
    }
    if (tab.hex && tab.state) {
      tab.hex = false;
      renderActive();
    }
    const view = focusedView();
    if (view) {
      const doc = view.state.doc;
      const line = doc.line(Math.min(message.line, doc.lines));
      const offset = Math.min(line.to, line.from + (message.column ?? 1) - 1);
      goToPosition(offset);
    }
    if (focusPanel) ui?.area.focus();
    return;
  }
  showMessage(`Could not find ${message.path}.`);
  ui?.area.focus();
}

function optionsMenu(event: Event | null): void {
  if (!ui) return;
  saveSelection();
  const copyLine = () => {
    const text = textOf(current());
    const line = lineAround(text, caretOf(current()));
    return writeClipboard(text.slice(line.from, line.to));
  };
  showPopupMenu(
    event,
    ui.options,
    [
      { label: "Go to message", enabled: () => messageAt(caretOf(current())) !== undefined, action: () => openAtCaret(false) },
      { label: "Copy selected line", enabled: () => current().state.doc.length > 0, action: copyLine },
      { label: "Set default source folder…", action: chooseSourceFolder },
    ],
    { runner: runCommand, label: "Output options", placement: "below" },
  );
}

async function chooseSourceFolder(): Promise<void> {
  const start = settings().text(sourceFolderKey) ?? place.root;
  const chosen = chosenPaths(await openDialog({ title: "Set default source folder", directory: true, ...(start ? { defaultPath: start } : {}) }));
  if (chosen[0]) settings().setText(sourceFolderKey, chosen[0]);
}
