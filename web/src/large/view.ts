// The large-text view: one page of a large file on a text surface that draws
// only the rows in sight, with line numbers (filled in when the line index
// answers), paging, Go to line and offset, page edits, Find (plain or regular
// expression, also across lines) and Replace All on disk.

import { encodeHexSearchText } from "../backend/documents";
import { findBytes, findLargeTextRegex, largeTextLineAt, largeTextLineStart, readTextPage, replaceLargeText, saveTextPage, type ReplaceText, type TextPage } from "../backend/large";
import type { Encoding } from "../documents/encodings";
import { confirmDialog, el, failureText, runCommand, showMessage } from "../frame/api";
import { contributions } from "../contributions";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { newDocument } from "../tabs/lifecycle";
import { checkpoint, type TabView, type ViewHost } from "../tabs/points";
import { focusedView, refreshStrip } from "../tabs/render";
import { capture, type StillCurrent } from "../tabs/stillCurrent";
import type { Tab } from "../tabs/tab";
import { isOpen, win } from "../tabs/window";
import { grouped } from "../text/numbers";
import { favoritesButton } from "../search/favorites";
import { regexHelpButton, showRegexHelp } from "../search/regexHelp";
import {
  lfText,
  lineBeforeEnd,
  matchSelection,
  nextPageOffset,
  offsetText,
  pageTextToSave,
  parseHexOffset,
  parseLineNumber,
  previousPageOffset,
  readDraft,
  replaceQuestion,
  replacedMessage,
  searchStart,
  statusLine,
  type LargeTextDraft,
  type LineInfo,
  type SearchMemo,
} from "./model";
import { createPageSurface, type PageSurface } from "./surface";
import { watchWrites, writeStep } from "./write";

/** What the menu commands ask of the view shown. */
export interface LargeTextControl {
  focusFind(): void;
  openReplace(): void;
  findNext(backwards: boolean): Promise<void>;
  focusLine(): void;
  selectedText(): string;
}

/** What a tab's view remembers between renders. */
interface ViewMemory {
  memo?: SearchMemo;
  lines?: LineInfo;
  /** The stamp the line info was read under. */
  linesStamp?: string;
  find?: string;
  replace?: string;
  regex?: boolean;
  across?: boolean;
}

const memos = new WeakMap<Tab, ViewMemory>();

let shown: { tab: Tab; control: LargeTextControl } | undefined;

/** The large-text view of the active tab, when one is shown. */
export function activeLargeText(): LargeTextControl | undefined {
  return shown && win.active === shown.tab && isOpen(shown.tab) ? shown.control : undefined;
}

const button = (text: string, className: string) => el("button", { className, text, attrs: { type: "button" } });

function checkbox(label: string, tooltip: string): { box: HTMLInputElement; label: HTMLLabelElement } {
  const box = el("input", { attrs: { type: "checkbox" } });
  return { box, label: el("label", { attrs: { title: tooltip } }, box, ` ${label}`) };
}

/** Writes the tab's page edit; true when it was written. */
export async function savePageEdit(tab: Tab): Promise<boolean | undefined> {
  const draft = readDraft(tab.largeTextDraft);
  if (!draft || !tab.path || !tab.stamp || !tab.largeTextEncoding) return undefined;
  const { path, stamp, largeTextEncoding: encoding, contentHash } = tab;
  const text = pageTextToSave(draft.page.text, draft.text);
  const backup = readGeneralSettings(settings()).saveBackup;
  return writeStep(
    tab,
    () => saveTextPage(path, draft.offset, stamp, encoding, text, backup, contentHash),
    draft.offset,
    `Saved page in ${tab.name}`,
  );
}

/** The view's controls, built once when the view is drawn. */
interface Controls {
  section: HTMLElement;
  previous: HTMLButtonElement;
  next: HTMLButtonElement;
  lineBox: HTMLInputElement;
  goLine: HTMLButtonElement;
  offsetBox: HTMLInputElement;
  goOffset: HTMLButtonElement;
  savePage: HTMLButtonElement;
  discard: HTMLButtonElement;
  extract: HTMLButtonElement;
  findBox: HTMLInputElement;
  regex: { box: HTMLInputElement; label: HTMLLabelElement };
  across: { box: HTMLInputElement; label: HTMLLabelElement };
  findPrevious: HTMLButtonElement;
  findNext: HTMLButtonElement;
  replaceOpen: HTMLButtonElement;
  replaceBox: HTMLTextAreaElement;
  preview: HTMLButtonElement;
  replaceClose: HTMLButtonElement;
  regexHelp: HTMLButtonElement;
  replaceRow: HTMLElement;
  status: HTMLElement;
  surface: PageSurface;
}

/** One drawn view: its tab, its controls, the page shown and the running steps. */
interface View {
  tab: Tab;
  host: ViewHost;
  path: string;
  memory: ViewMemory;
  ui: Controls;
  /** False once the view is taken down. */
  alive: boolean;
  page: TextPage | undefined;
  /** The offset the shown page was requested at. */
  position: number;
  /** Counts page loads, so only the last one shows its page. */
  requests: number;
  replacing: boolean;
  busyText: string | undefined;
  /** The shown page's text with LF line breaks, as the surface got it. */
  loadedText: string;
}

type ReplaceControls = Pick<Controls, "replaceBox" | "preview" | "replaceClose" | "replaceRow">;

/** The hidden Replace row: the replacement text, Preview Replace All and Close replace. */
function buildReplaceRow(): ReplaceControls {
  const replaceBox = el("textarea", {
    className: "large-replacement",
    attrs: { rows: "2", "aria-label": "Large file replacement text", placeholder: "Replacement text (empty deletes matches)", spellcheck: "false" },
  });
  const preview = button("Preview Replace All", "large-preview-replace");
  const replaceClose = button("Close replace", "large-replace-close");
  const replaceRow = el(
    "div",
    { className: "large-text-replace", hidden: true },
    replaceBox,
    favoritesButton("Replace", () => replaceBox),
    preview,
    replaceClose,
  );
  return { replaceBox, preview, replaceClose, replaceRow };
}

/** The header, the Replace row, the status line and the page surface; `edited` hears every edit of the page. */
function buildControls(edited: () => void): Controls {
  const previous = button("Previous page", "large-previous");
  const next = button("Next page", "large-next");
  const lineBox = el("input", {
    className: "large-line",
    attrs: { type: "text", inputmode: "numeric", placeholder: "Line", "aria-label": "Line number" },
  });
  const goLine = button("Go to line", "large-go-line");
  const offsetBox = el("input", { className: "large-offset", attrs: { type: "text", "aria-label": "Byte offset (hexadecimal)", spellcheck: "false" } });
  const goOffset = button("Go to offset", "large-go-offset");
  const savePage = button("Save page", "large-save");
  const discard = button("Discard page edits", "large-discard");
  const extract = button("Open edited page in new tab", "large-extract");
  const findBox = el("input", {
    className: "large-find",
    attrs: { type: "search", placeholder: "Find text", "aria-label": "Find text across the file", spellcheck: "false" },
  });
  const regex = checkbox("Regular expression", "Use (?i) for case-insensitive matching.");
  const across = checkbox("Match across lines", "Uses temporary disk space. Use \\r?\\n for Windows or Unix line breaks.");
  const findPrevious = button("Find previous", "large-find-previous");
  const findNext = button("Find next", "large-find-next");
  const replaceOpen = button("Replace…", "large-replace-open");
  const regexHelp = regexHelpButton("large", "large-regex-help");
  const replace = buildReplaceRow();
  const status = el("div", { className: "large-text-status", attrs: { role: "status" } });
  const header = el(
    "div",
    { className: "large-text-header" },
    previous, next, lineBox, goLine, offsetBox, goOffset, savePage, discard, extract,
    findBox, favoritesButton("Find", () => findBox), regex.label, across.label, regexHelp, findPrevious, findNext, replaceOpen,
  );
  const surface = createPageSurface(edited);
  const body = el("div", { className: "large-text-body" }, surface.dom);
  const section = el("section", { className: "large-text", attrs: { "aria-label": "Large text file" } }, header, replace.replaceRow, status, body);
  return {
    section, previous, next, lineBox, goLine, offsetBox, goOffset, savePage, discard, extract,
    findBox, regex, across, findPrevious, findNext, replaceOpen, regexHelp, ...replace, status, surface,
  };
}

// State

const encoding = ({ tab }: View): Encoding => tab.largeTextEncoding ?? tab.encoding;
const writable = ({ tab }: View) => !tab.readOnly;
const draft = ({ tab }: View): LargeTextDraft | undefined => readDraft(tab.largeTextDraft);
const current = (v: View) => v.alive && v.host.current() && isOpen(v.tab);
const inert = ({ tab }: View) => tab.saving;
const shownLines = (v: View) => v.ui.surface.lineCount();
/** The line info of this version of the file. */
const lineInfo = ({ tab, memory }: View) => (memory.linesStamp === tab.stamp ? memory.lines : undefined);

// Rendering

function refresh(v: View): void {
  const { tab, ui, page } = v;
  const edited = draft(v) !== undefined;
  const hasText = !!page && page.end > page.start && page.text.length > 0;
  ui.surface.setReadOnly(tab.readOnly || inert(v) || !hasText);
  ui.previous.disabled = inert(v) || edited || previousPageOffset(v.position) === undefined;
  ui.next.disabled = inert(v) || edited || nextPageOffset(v.position, page, tab.size) === undefined;
  for (const b of [ui.savePage, ui.discard, ui.extract]) {
    b.hidden = !edited;
    b.disabled = inert(v);
  }
  ui.across.box.disabled = !ui.regex.box.checked;
  showRegexHelp(ui.regexHelp, ui.regex.box.checked);
  ui.replaceOpen.hidden = !writable(v);
  if (!writable(v)) ui.replaceRow.hidden = true;
  ui.preview.disabled = v.replacing || inert(v);
  for (const control of [ui.goLine, ui.goOffset, ui.findPrevious, ui.findNext, ui.lineBox, ui.offsetBox, ui.findBox]) control.disabled = inert(v);
  ui.status.textContent =
    v.busyText ??
    statusLine({ page, lines: lineInfo(v), shownLines: shownLines(v), size: tab.size, edited, readOnly: tab.readOnly });
  const lines = lineInfo(v);
  ui.surface.setFirstLine(lines && page && lines.start === page.start && hasText ? lines.first : null);
}

function busy(v: View, text: string): void {
  v.busyText = text;
  refresh(v);
}

function done(v: View): void {
  v.busyText = undefined;
  refresh(v);
}

/** Shows a failed step's status and its error while the view still shows what the step began on. */
function failed(v: View, still: StillCurrent, text: string, error: unknown): void {
  if (!current(v) || !still.unchanged()) return;
  busy(v, text);
  showMessage(failureText(error));
}

/** Asks for the line info of the page at `start`; it shows when it answers for the page still shown. */
function requestLines(v: View, start: number): void {
  const { tab, memory } = v;
  const stamp = tab.stamp!;
  largeTextLineAt(v.path, stamp, encoding(v), start).then(
    (at) => {
      if (!current(v) || tab.stamp !== stamp || v.page?.start !== start) return;
      memory.lines = { first: at.line, total: at.lines, start };
      memory.linesStamp = stamp;
      refresh(v);
    },
    () => undefined,
  );
}

/** Shows a page record: the view moves to `offset`, and a match is selected when given. */
function show(v: View, next: TextPage, offset: number, text: string, match?: string): void {
  const { tab, ui } = v;
  v.page = next;
  v.position = offset;
  if (tab.hexCursor !== offset) {
    tab.hexCursor = offset;
    tab.offset = offset - (offset % 4096);
    contributions.notify(checkpoint);
  }
  ui.offsetBox.value = offsetText(offset);
  v.loadedText = lfText(next.text);
  ui.surface.show(text, match === undefined ? undefined : matchSelection(next.text, match));
  ui.surface.setBusy(false);
  v.busyText = undefined;
  if (lineInfo(v)?.start !== next.start) {
    v.memory.lines = undefined;
    requestLines(v, next.start);
  }
  refresh(v);
}

/** The surface's edit: the tab keeps it as its page edit, or drops it when the text is back as loaded. */
function edited(v: View): void {
  const { tab, page } = v;
  if (!page) return;
  const before = tab.largeTextDraft !== undefined;
  const text = v.ui.surface.text();
  tab.largeTextDraft = text === v.loadedText ? undefined : { page, text, offset: v.position };
  if (before !== (tab.largeTextDraft !== undefined)) refreshStrip();
  contributions.notify(checkpoint);
  refresh(v);
}

// Commands

/** Loads the page at an offset; true when it is shown. */
async function load(v: View, offset: number, match?: string): Promise<boolean> {
  const { tab, ui } = v;
  if (draft(v)) {
    showMessage("Save or discard the current page edits before moving.");
    return false;
  }
  const request = ++v.requests;
  const stamp = tab.stamp!;
  ui.surface.setBusy(true);
  busy(v, "Loading text page…");
  let next: TextPage;
  try {
    next = await readTextPage(v.path, offset, stamp, encoding(v));
  } catch (error) {
    if (request !== v.requests || !current(v)) return false;
    ui.surface.setBusy(false);
    busy(v, "Could not read text page.");
    showMessage(failureText(error));
    return false;
  }
  if (request !== v.requests || !current(v) || tab.stamp !== stamp || draft(v)) return false;
  show(v, next, offset, lfText(next.text), match);
  return true;
}

async function goToOffset(v: View): Promise<void> {
  const { tab } = v;
  const offset = parseHexOffset(v.ui.offsetBox.value, tab.size);
  if (offset === undefined) {
    showMessage("Enter a hexadecimal byte offset within the file.");
    return;
  }
  await load(v, offset);
}

/** The offset line `line` starts at, held to the file's last line; total is the file's line count when it was read. */
async function lineOffset(v: View, line: number, stamp: string): Promise<{ offset: number; total: number | undefined }> {
  const { tab, path } = v;
  let total = lineInfo(v)?.total;
  let offset = await largeTextLineStart(path, stamp, encoding(v), line);
  if (offset >= tab.size && tab.size > 0 && (line > 1 || (total ?? 0) > 1)) {
    if (total === undefined) total = (await largeTextLineAt(path, stamp, encoding(v), tab.size)).lines;
    offset = await largeTextLineStart(path, stamp, encoding(v), lineBeforeEnd(line, total));
  }
  return { offset, total };
}

async function goToLine(v: View): Promise<void> {
  const { tab, ui } = v;
  const line = parseLineNumber(ui.lineBox.value);
  if (line === undefined) {
    showMessage("Enter a line number.");
    ui.lineBox.focus();
    return;
  }
  if (draft(v)) {
    showMessage("Save or discard the current page edits before moving.");
    return;
  }
  const still = capture(tab);
  busy(v, `Finding line ${grouped(line)}…`);
  const stamp = tab.stamp!;
  let found: { offset: number; total: number | undefined };
  try {
    found = await lineOffset(v, line, stamp);
  } catch (error) {
    failed(v, still, "Could not find that line.", error);
    return;
  }
  const { offset, total } = found;
  if (!current(v) || !still.unchanged()) return;
  if (!(await load(v, offset))) return;
  if (total !== undefined && line > total) {
    showMessage(`Line ${grouped(line)} is past the end. The file has ${grouped(total)} lines, so this shows the last one.`);
  }
  ui.surface.focus();
}

/** The search the find and replace boxes ask for now. */
interface Search {
  query: string;
  isRegex: boolean;
  isAcross: boolean;
}

const searchAsked = ({ ui }: View): Search => {
  const isRegex = ui.regex.box.checked;
  return { query: ui.findBox.value, isRegex, isAcross: isRegex && ui.across.box.checked };
};

const sameSearch = (v: View, { query, isRegex, isAcross }: Search): boolean => {
  const now = searchAsked(v);
  return now.query === query && now.isRegex === isRegex && now.isAcross === isAcross;
};

type Match = { offset: number; text: string; wrapped: boolean } | null;

/** The next match of a search from `cursor` on the file's version `stamp`. */
async function findMatch(v: View, { query, isRegex, isAcross }: Search, stamp: string, backwards: boolean): Promise<Match> {
  const { cursor, inclusive } = searchStart(v.memory.memo, query, isRegex, isAcross, v.position);
  const enc = encoding(v);
  if (isRegex) {
    return findLargeTextRegex(v.path, {
      encoding: enc, acrossLines: isAcross, query, expected: stamp, cursor, backwards, inclusive, caseSensitive: true,
    });
  }
  const bytes = await encodeHexSearchText(query, enc);
  const found = await findBytes(v.path, stamp, bytes, cursor, backwards, inclusive, enc);
  return found && { offset: found.offset, text: query, wrapped: found.wrapped };
}

async function find(v: View, backwards: boolean): Promise<void> {
  const { tab } = v;
  if (draft(v)) {
    showMessage("Save or discard the current page edits before searching.");
    return;
  }
  const search = searchAsked(v);
  const { query, isRegex, isAcross } = search;
  if (!query) {
    v.ui.findBox.focus();
    return;
  }
  const stamp = tab.stamp!;
  const still = capture(tab);
  busy(v, "Searching the file…");
  let match: Match;
  try {
    match = await findMatch(v, search, stamp, backwards);
  } catch (error) {
    failed(v, still, "Search could not finish.", error);
    return;
  }
  if (!current(v) || !still.unchanged()) return;
  done(v);
  if (!sameSearch(v, search)) {
    showMessage("Search changed.");
    return;
  }
  if (!match) {
    showMessage("No matching text.");
    return;
  }
  if (!(await load(v, match.offset, match.text))) return;
  v.memory.memo = { query, regex: isRegex, acrossLines: isAcross, offset: match.offset };
  if (match.wrapped) showMessage("Search wrapped around the file.");
}

/** Counts the matches, asks, and writes the replacement while `unchanged` holds. */
async function countAndReplace(v: View, name: string, request: ReplaceText, unchanged: () => boolean): Promise<void> {
  const { tab, path } = v;
  const { count } = await replaceLargeText(path, request);
  done(v);
  if (!unchanged()) {
    showMessage("The document changed. Preview the replacement again.");
    return;
  }
  if (count === 0) {
    showMessage("No matching text.");
    return;
  }
  const deleting = request.replacement === "";
  if (!(await confirmDialog(replaceQuestion(count, name, deleting), "Replace all in large file"))) {
    showMessage("Replacement canceled.");
    return;
  }
  if (!unchanged()) {
    showMessage("The document changed. Preview the replacement again.");
    return;
  }
  busy(v, `Writing changes to ${name}…`);
  const backup = readGeneralSettings(settings()).saveBackup;
  await writeStep(
    tab,
    async () => (await replaceLargeText(path, { ...request, confirmedCount: count, backup })).saved,
    0,
    replacedMessage(count, name, deleting),
  );
}

async function replaceAll(v: View): Promise<void> {
  const { tab, ui } = v;
  if (!writable(v) || v.replacing) return;
  const search = searchAsked(v);
  const { query, isRegex, isAcross } = search;
  if (!query) {
    ui.findBox.focus();
    return;
  }
  if (draft(v)) {
    showMessage("Save or discard the current page edits before replacing text.");
    return;
  }
  const replacement = ui.replaceBox.value;
  if (!isRegex && query === replacement) {
    showMessage("The replacement is identical to the search text.");
    return;
  }
  const name = tab.name;
  const enc = encoding(v);
  const still = capture(tab, { notSaving: true });
  const readOnly = tab.readOnly;
  const asked = () => sameSearch(v, search) && ui.replaceBox.value === replacement;
  const unchanged = () => current(v) && still.unchanged() && tab.readOnly === readOnly && encoding(v) === enc && asked();
  const request: ReplaceText = {
    encoding: enc, acrossLines: isAcross, query, replacement, expected: tab.stamp!, regularExpression: isRegex,
  };
  v.replacing = true;
  busy(v, `Counting matches in ${name}…`);
  try {
    await countAndReplace(v, name, request, unchanged);
  } catch (error) {
    if (v.alive) done(v);
    if (asked()) showMessage(failureText(error));
  } finally {
    v.replacing = false;
    if (v.alive) refresh(v);
  }
}

async function discardEdits(v: View): Promise<void> {
  const { tab } = v;
  const before = tab.largeTextDraft;
  if (before === undefined) return;
  const yes = await confirmDialog(`Discard unsaved page edits in ${tab.name}?`);
  if (!yes || !isOpen(tab)) return;
  if (tab.largeTextDraft !== before) {
    showMessage("The page changed while confirming discard. Your edits are still open.");
    return;
  }
  tab.largeTextDraft = undefined;
  refreshStrip();
  contributions.notify(checkpoint);
  if (current(v) && v.page) show(v, v.page, v.position, lfText(v.page.text));
}

async function extractEdits(v: View): Promise<void> {
  const edit = draft(v);
  if (!edit) return;
  newDocument();
  const view = focusedView();
  view?.dispatch({ changes: { from: 0, insert: edit.text } });
}

// Event wiring

const run = (action: () => unknown) => () => void runCommand(action);

/** Enter in a box runs its command. */
function onEnter(box: HTMLElement, action: (event: KeyboardEvent) => unknown): void {
  box.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void runCommand(() => action(event));
  });
}

/** Paging, Go to line and offset, and the page edit's buttons. */
function wireMoves(v: View): void {
  const { tab, ui } = v;
  ui.previous.addEventListener("click", run(() => load(v, previousPageOffset(v.position) ?? 0)));
  ui.next.addEventListener("click", run(() => {
    const offset = nextPageOffset(v.position, v.page, tab.size);
    return offset === undefined ? undefined : load(v, offset);
  }));
  ui.goLine.addEventListener("click", run(() => goToLine(v)));
  ui.goOffset.addEventListener("click", run(() => goToOffset(v)));
  onEnter(ui.lineBox, () => goToLine(v));
  onEnter(ui.offsetBox, () => goToOffset(v));
  ui.savePage.addEventListener("click", run(() => savePageEdit(tab)));
  ui.discard.addEventListener("click", run(() => discardEdits(v)));
  ui.extract.addEventListener("click", run(() => extractEdits(v)));
}

/** Find, the Replace row, and the search boxes remembered for the tab. */
function wireSearch(v: View): void {
  const { ui, memory } = v;
  onEnter(ui.findBox, (event) => find(v, event.shiftKey));
  ui.findPrevious.addEventListener("click", run(() => find(v, true)));
  ui.findNext.addEventListener("click", run(() => find(v, false)));
  ui.replaceOpen.addEventListener("click", () => {
    ui.replaceRow.hidden = false;
    ui.replaceBox.focus();
  });
  ui.replaceClose.addEventListener("click", () => {
    ui.replaceRow.hidden = true;
  });
  ui.preview.addEventListener("click", run(() => replaceAll(v)));
  const remember = () => {
    memory.find = ui.findBox.value;
    memory.replace = ui.replaceBox.value;
    memory.regex = ui.regex.box.checked;
    memory.across = ui.across.box.checked;
    refresh(v);
  };
  for (const input of [ui.findBox, ui.replaceBox]) input.addEventListener("input", remember);
  for (const box of [ui.regex.box, ui.across.box]) box.addEventListener("change", remember);
}

/** What the menu commands reach while this view is shown. */
function controlOf(v: View): LargeTextControl {
  const { ui } = v;
  return {
    focusFind: () => {
      ui.findBox.focus();
      ui.findBox.select();
    },
    openReplace: () => {
      if (!writable(v)) {
        ui.findBox.focus();
        return;
      }
      ui.replaceRow.hidden = false;
      ui.replaceBox.focus();
    },
    findNext: (backwards) => find(v, backwards),
    focusLine: () => {
      ui.lineBox.focus();
      ui.lineBox.select();
    },
    selectedText: () => ui.surface.selectedText(),
  };
}

export const largeTextView: TabView = (tab: Tab, host: ViewHost) => {
  const path = tab.path!;
  const memory = memos.get(tab) ?? {};
  memos.set(tab, memory);
  const ui = buildControls(() => edited(v));
  host.container.append(ui.section);
  ui.findBox.value = memory.find ?? "";
  ui.replaceBox.value = memory.replace ?? "";
  ui.regex.box.checked = memory.regex ?? false;
  ui.across.box.checked = memory.across ?? false;
  const v: View = {
    tab, host, path, memory, ui, alive: true, page: undefined, position: tab.hexCursor, requests: 0, replacing: false, busyText: undefined, loadedText: "",
  };
  wireMoves(v);
  wireSearch(v);
  const control = controlOf(v);
  shown = { tab, control };
  const stopWatching = watchWrites(tab, { inert: () => current(v) && refresh(v) });

  // A restored page edit shows its own page with the edited text.
  const restored = draft(v);
  if (restored) show(v, restored.page, restored.offset, restored.text);
  else void runCommand(() => load(v, v.position));
  refresh(v);
  // The page takes the focus as a text tab's pane does, so paging keys work at once.
  ui.surface.focus({ preventScroll: true });

  return () => {
    v.alive = false;
    stopWatching();
    if (shown?.control === control) shown = undefined;
    ui.surface.destroy();
    ui.section.remove();
  };
};
