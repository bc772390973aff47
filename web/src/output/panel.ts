// The Output panel under the editor: two channels of captured output, the
// messages found in them, stepping through those and opening the file and
// line each one names.

import { chosenPaths, openDialog, writeClipboard } from "../documents/services";
import { parentFolder } from "../documents/paths";
import { el, runCommand, showMessage, showPopupMenu, topDialog } from "../frame/api";
import { settings } from "../settings/store";
import { openPath } from "../tabs/operations";
import { focusActivePane, focusedView, renderActive } from "../tabs/render";
import { goToPosition } from "../tabs/lifecycle";
import { win } from "../tabs/window";
import { place } from "../workspace/state";
import { candidatePaths, cleanOutput, findMessages, lineAround, nextMessage, previousMessage, type OutputMessage } from "./messages";

interface Channel {
  text: string;
  messages: OutputMessage[];
  selectionStart: number;
  selectionEnd: number;
  scroll: number;
  folder?: string;
}

const followKey = "output-follow";
const sourceFolderKey = "output-source-folder";

const emptyChannel = (): Channel => ({ text: "", messages: [], selectionStart: 0, selectionEnd: 0, scroll: 0 });
const channels: Channel[] = [emptyChannel(), emptyChannel()];
let shown = 0;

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
      area: HTMLTextAreaElement;
    }
  | undefined;

const current = () => channels[shown]!;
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
  const area = el("textarea", {
    className: "command-output-text",
    attrs: { "aria-label": "Command output", rows: "6", wrap: "off", spellcheck: "false", readonly: "" },
  });
  const made = {
    host,
    channel,
    previous: button("Previous message", () => moveAndOpen(-1, true)),
    next: button("Next message", () => moveAndOpen(1, true)),
    copy: button("Copy output", () => writeClipboard(current().text)),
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
    area,
  );
  made.options.addEventListener("click", (event) => optionsMenu(event));
  channel.addEventListener("change", () => switchChannel(Number(channel.value)));
  follow.addEventListener("change", () => settings().setFlag(followKey, follow.checked));
  area.addEventListener("dblclick", () => void runCommand(() => openAtCaret(false)));
  area.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || event.altKey || event.shiftKey) return;
    event.preventDefault();
    void runCommand(() => openAtCaret(!event.ctrlKey));
  });
  area.addEventListener("select", saveSelection);
  area.addEventListener("click", saveSelection);
  ui = made;
  return made;
}

function saveSelection(): void {
  if (!ui) return;
  const c = current();
  c.selectionStart = ui.area.selectionStart;
  c.selectionEnd = ui.area.selectionEnd;
  c.scroll = ui.area.scrollTop;
}

function refresh(): void {
  if (!ui) return;
  const c = current();
  ui.channel.value = String(shown);
  ui.follow.checked = following();
  ui.previous.disabled = ui.next.disabled = c.messages.length === 0;
  ui.copy.disabled = ui.clear.disabled = c.text === "";
}

function showChannel(): void {
  if (!ui) return;
  const c = current();
  ui.area.value = c.text;
  ui.area.setSelectionRange(c.selectionStart, c.selectionEnd);
  ui.area.scrollTop = c.scroll;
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
  const channel: Channel = { ...emptyChannel(), text: cleaned, messages: findMessages(cleaned) };
  if (folder) channel.folder = folder;
  channels[shown] = channel;
  if (!parts) return;
  showChannel();
  if (show) showPanel();
  if (following()) parts.area.scrollTop = parts.area.scrollHeight;
}

/** The panel is shown and its channel has messages. */
export function outputHasMessages(): boolean {
  return outputShown() && current().messages.length > 0;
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

/** Escape hides the panel when no dialog is open and the focus is in it. */
export function outputEscape(event: KeyboardEvent): boolean {
  if (event.key !== "Escape" || !outputShown() || topDialog() || event.defaultPrevented) return false;
  if (!(event.target instanceof Node) || !ui?.host.contains(event.target)) return false;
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
  const c = current();
  const caret = parts.area.selectionStart;
  const message = direction === 1 ? nextMessage(c.messages, caret) : previousMessage(c.messages, caret);
  if (!message) return;
  await openMessage(message, focusPanel);
}

function messageAt(offset: number): OutputMessage | undefined {
  return current().messages.find((m) => m.from <= offset && offset <= m.to);
}

async function openAtCaret(focusPanel: boolean): Promise<void> {
  if (!ui) return;
  const message = messageAt(ui.area.selectionStart);
  if (message) await openMessage(message, focusPanel);
}

function selectLine(message: OutputMessage): void {
  if (!ui) return;
  ui.area.focus();
  ui.area.setSelectionRange(message.from, message.to);
  const lineHeight = ui.area.scrollHeight / Math.max(1, ui.area.value.split("\n").length);
  const top = message.row * lineHeight;
  if (top < ui.area.scrollTop || top > ui.area.scrollTop + ui.area.clientHeight - lineHeight) {
    ui.area.scrollTop = Math.max(0, top - ui.area.clientHeight / 2);
  }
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
  const area = ui.area;
  const copyLine = () => {
    const line = lineAround(current().text, area.selectionStart);
    return writeClipboard(current().text.slice(line.from, line.to));
  };
  showPopupMenu(
    event,
    ui.options,
    [
      { label: "Go to message", enabled: () => messageAt(area.selectionStart) !== undefined, action: () => openAtCaret(false) },
      { label: "Copy selected line", enabled: () => current().text !== "", action: copyLine },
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
