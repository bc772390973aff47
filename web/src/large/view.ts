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
import { createPageSurface } from "./surface";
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

export const largeTextView: TabView = (tab: Tab, host: ViewHost) => {
  const path = tab.path!;
  const memory = memos.get(tab) ?? {};
  memos.set(tab, memory);
  const encoding = (): Encoding => tab.largeTextEncoding ?? tab.encoding;
  const writable = () => !tab.readOnly;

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
  const replaceBox = el("textarea", {
    className: "large-replacement",
    attrs: { rows: "2", "aria-label": "Large file replacement text", placeholder: "Replacement text (empty deletes matches)", spellcheck: "false" },
  });
  const preview = button("Preview Replace All", "large-preview-replace");
  const replaceClose = button("Close replace", "large-replace-close");
  const regexHelp = regexHelpButton("large", "large-regex-help");
  const replaceRow = el(
    "div",
    { className: "large-text-replace", hidden: true },
    replaceBox,
    favoritesButton("Replace", () => replaceBox),
    preview,
    replaceClose,
  );
  const status = el("div", { className: "large-text-status", attrs: { role: "status" } });
  const header = el(
    "div",
    { className: "large-text-header" },
    previous, next, lineBox, goLine, offsetBox, goOffset, savePage, discard, extract,
    findBox, favoritesButton("Find", () => findBox), regex.label, across.label, regexHelp, findPrevious, findNext, replaceOpen,
  );
  const surface = createPageSurface(() => edited());
  const body = el("div", { className: "large-text-body" }, surface.dom);
  const section = el("section", { className: "large-text", attrs: { "aria-label": "Large text file" } }, header, replaceRow, status, body);
  host.container.append(section);

  findBox.value = memory.find ?? "";
  replaceBox.value = memory.replace ?? "";
  regex.box.checked = memory.regex ?? false;
  across.box.checked = memory.across ?? false;

  let alive = true;
  let page: TextPage | undefined;
  let position = tab.hexCursor;
  let requests = 0;
  let replacing = false;
  let busyText: string | undefined;
  /** The shown page's text with LF line breaks, as the surface got it. */
  let loadedText = "";

  const draft = (): LargeTextDraft | undefined => readDraft(tab.largeTextDraft);
  const current = () => alive && host.current() && isOpen(tab);
  const inert = () => tab.saving;
  const shownLines = () => surface.lineCount();
  /** The line info of this version of the file. */
  const lineInfo = () => (memory.linesStamp === tab.stamp ? memory.lines : undefined);

  function refresh(): void {
    const edited = draft() !== undefined;
    const hasText = !!page && page.end > page.start && page.text.length > 0;
    surface.setReadOnly(tab.readOnly || inert() || !hasText);
    previous.disabled = inert() || edited || previousPageOffset(position) === undefined;
    next.disabled = inert() || edited || nextPageOffset(position, page, tab.size) === undefined;
    for (const b of [savePage, discard, extract]) {
      b.hidden = !edited;
      b.disabled = inert();
    }
    across.box.disabled = !regex.box.checked;
    showRegexHelp(regexHelp, regex.box.checked);
    replaceOpen.hidden = !writable();
    if (!writable()) replaceRow.hidden = true;
    preview.disabled = replacing || inert();
    for (const control of [goLine, goOffset, findPrevious, findNext, lineBox, offsetBox, findBox]) control.disabled = inert();
    status.textContent =
      busyText ??
      statusLine({ page, lines: lineInfo(), shownLines: shownLines(), size: tab.size, edited, readOnly: tab.readOnly });
    const lines = lineInfo();
    surface.setFirstLine(lines && page && lines.start === page.start && hasText ? lines.first : null);
  }

  const busy = (text: string) => {
    busyText = text;
    refresh();
  };
  const done = () => {
    busyText = undefined;
    refresh();
  };
  /** Shows a failed step's status and its error while the view still shows what the step began on. */
  const failed = (still: StillCurrent, text: string, error: unknown) => {
    if (!current() || !still.unchanged()) return;
    busy(text);
    showMessage(failureText(error));
  };

  function requestLines(start: number): void {
    const stamp = tab.stamp!;
    largeTextLineAt(path, stamp, encoding(), start).then(
      (at) => {
        if (!current() || tab.stamp !== stamp || page?.start !== start) return;
        memory.lines = { first: at.line, total: at.lines, start };
        memory.linesStamp = stamp;
        refresh();
      },
      () => undefined,
    );
  }

  /** Shows a page record: the view moves to `offset`, and a match is selected when given. */
  function show(next: TextPage, offset: number, text: string, match?: string): void {
    page = next;
    position = offset;
    if (tab.hexCursor !== offset) {
      tab.hexCursor = offset;
      tab.offset = offset - (offset % 4096);
      contributions.notify(checkpoint);
    }
    offsetBox.value = offsetText(offset);
    loadedText = lfText(next.text);
    surface.show(text, match === undefined ? undefined : matchSelection(next.text, match));
    surface.setBusy(false);
    busyText = undefined;
    if (lineInfo()?.start !== next.start) {
      memory.lines = undefined;
      requestLines(next.start);
    }
    refresh();
  }

  /** Loads the page at an offset; true when it is shown. */
  async function load(offset: number, match?: string): Promise<boolean> {
    if (draft()) {
      showMessage("Save or discard the current page edits before moving.");
      return false;
    }
    const request = ++requests;
    const stamp = tab.stamp!;
    surface.setBusy(true);
    busy("Loading text page…");
    let next: TextPage;
    try {
      next = await readTextPage(path, offset, stamp, encoding());
    } catch (error) {
      if (request !== requests || !current()) return false;
      surface.setBusy(false);
      busy("Could not read text page.");
      showMessage(failureText(error));
      return false;
    }
    if (request !== requests || !current() || tab.stamp !== stamp || draft()) return false;
    show(next, offset, lfText(next.text), match);
    return true;
  }

  function edited(): void {
    if (!page) return;
    const before = tab.largeTextDraft !== undefined;
    const text = surface.text();
    tab.largeTextDraft = text === loadedText ? undefined : { page, text, offset: position };
    if (before !== (tab.largeTextDraft !== undefined)) refreshStrip();
    contributions.notify(checkpoint);
    refresh();
  }

  async function goToOffset(): Promise<void> {
    const offset = parseHexOffset(offsetBox.value, tab.size);
    if (offset === undefined) {
      showMessage("Enter a hexadecimal byte offset within the file.");
      return;
    }
    await load(offset);
  }

  async function goToLine(): Promise<void> {
    const line = parseLineNumber(lineBox.value);
    if (line === undefined) {
      showMessage("Enter a line number.");
      lineBox.focus();
      return;
    }
    if (draft()) {
      showMessage("Save or discard the current page edits before moving.");
      return;
    }
    const still = capture(tab);
    busy(`Finding line ${grouped(line)}…`);
    const stamp = tab.stamp!;
    let total = lineInfo()?.total;
    let offset: number;
    try {
      offset = await largeTextLineStart(path, stamp, encoding(), line);
      if (offset >= tab.size && tab.size > 0 && (line > 1 || (total ?? 0) > 1)) {
        if (total === undefined) total = (await largeTextLineAt(path, stamp, encoding(), tab.size)).lines;
        offset = await largeTextLineStart(path, stamp, encoding(), lineBeforeEnd(line, total));
      }
    } catch (error) {
      failed(still, "Could not find that line.", error);
      return;
    }
    if (!current() || !still.unchanged()) return;
    if (!(await load(offset))) return;
    if (total !== undefined && line > total) {
      showMessage(`Line ${grouped(line)} is past the end. The file has ${grouped(total)} lines, so this shows the last one.`);
    }
    surface.focus();
  }

  async function find(backwards: boolean): Promise<void> {
    if (draft()) {
      showMessage("Save or discard the current page edits before searching.");
      return;
    }
    const query = findBox.value;
    if (!query) {
      findBox.focus();
      return;
    }
    const isRegex = regex.box.checked;
    const isAcross = isRegex && across.box.checked;
    const { cursor, inclusive } = searchStart(memory.memo, query, isRegex, isAcross, position);
    const stamp = tab.stamp!;
    const enc = encoding();
    const still = capture(tab);
    busy("Searching the file…");
    let match: { offset: number; text: string; wrapped: boolean } | null;
    try {
      if (isRegex) {
        match = await findLargeTextRegex(path, {
          encoding: enc, acrossLines: isAcross, query, expected: stamp, cursor, backwards, inclusive, caseSensitive: true,
        });
      } else {
        const bytes = await encodeHexSearchText(query, enc);
        const found = await findBytes(path, stamp, bytes, cursor, backwards, inclusive, enc);
        match = found && { offset: found.offset, text: query, wrapped: found.wrapped };
      }
    } catch (error) {
      failed(still, "Search could not finish.", error);
      return;
    }
    if (!current() || !still.unchanged()) return;
    done();
    if (findBox.value !== query || regex.box.checked !== isRegex || (isRegex && across.box.checked) !== isAcross) {
      showMessage("Search changed.");
      return;
    }
    if (!match) {
      showMessage("No matching text.");
      return;
    }
    if (!(await load(match.offset, match.text))) return;
    memory.memo = { query, regex: isRegex, acrossLines: isAcross, offset: match.offset };
    if (match.wrapped) showMessage("Search wrapped around the file.");
  }

  async function replaceAll(): Promise<void> {
    if (!writable() || replacing) return;
    const query = findBox.value;
    if (!query) {
      findBox.focus();
      return;
    }
    if (draft()) {
      showMessage("Save or discard the current page edits before replacing text.");
      return;
    }
    const replacement = replaceBox.value;
    const isRegex = regex.box.checked;
    const isAcross = isRegex && across.box.checked;
    if (!isRegex && query === replacement) {
      showMessage("The replacement is identical to the search text.");
      return;
    }
    const name = tab.name;
    const enc = encoding();
    const still = capture(tab, { notSaving: true });
    const readOnly = tab.readOnly;
    const sameSearch = () =>
      findBox.value === query && replaceBox.value === replacement && regex.box.checked === isRegex && (isRegex && across.box.checked) === isAcross;
    const unchanged = () => current() && still.unchanged() && tab.readOnly === readOnly && encoding() === enc && sameSearch();
    const request: ReplaceText = {
      encoding: enc, acrossLines: isAcross, query, replacement, expected: tab.stamp!, regularExpression: isRegex,
    };
    replacing = true;
    busy(`Counting matches in ${name}…`);
    try {
      const { count } = await replaceLargeText(path, request);
      done();
      if (!unchanged()) {
        showMessage("The document changed. Preview the replacement again.");
        return;
      }
      if (count === 0) {
        showMessage("No matching text.");
        return;
      }
      const deleting = replacement === "";
      if (!(await confirmDialog(replaceQuestion(count, name, deleting), "Replace all in large file"))) {
        showMessage("Replacement canceled.");
        return;
      }
      if (!unchanged()) {
        showMessage("The document changed. Preview the replacement again.");
        return;
      }
      busy(`Writing changes to ${name}…`);
      const backup = readGeneralSettings(settings()).saveBackup;
      await writeStep(
        tab,
        async () => (await replaceLargeText(path, { ...request, confirmedCount: count, backup })).saved,
        0,
        replacedMessage(count, name, deleting),
      );
    } catch (error) {
      if (alive) done();
      if (sameSearch()) showMessage(failureText(error));
    } finally {
      replacing = false;
      if (alive) refresh();
    }
  }

  async function discardEdits(): Promise<void> {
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
    if (current() && page) show(page, position, lfText(page.text));
  }

  async function extractEdits(): Promise<void> {
    const edit = draft();
    if (!edit) return;
    newDocument();
    const view = focusedView();
    view?.dispatch({ changes: { from: 0, insert: edit.text } });
  }

  const run = (action: () => unknown) => () => void runCommand(action);
  previous.addEventListener("click", run(() => load(previousPageOffset(position) ?? 0)));
  next.addEventListener("click", run(() => {
    const offset = nextPageOffset(position, page, tab.size);
    return offset === undefined ? undefined : load(offset);
  }));
  goLine.addEventListener("click", run(goToLine));
  goOffset.addEventListener("click", run(goToOffset));
  lineBox.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void runCommand(goToLine);
  });
  offsetBox.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void runCommand(goToOffset);
  });
  findBox.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void runCommand(() => find(event.shiftKey));
  });
  findPrevious.addEventListener("click", run(() => find(true)));
  findNext.addEventListener("click", run(() => find(false)));
  savePage.addEventListener("click", run(() => savePageEdit(tab)));
  discard.addEventListener("click", run(discardEdits));
  extract.addEventListener("click", run(extractEdits));
  replaceOpen.addEventListener("click", () => {
    replaceRow.hidden = false;
    replaceBox.focus();
  });
  replaceClose.addEventListener("click", () => {
    replaceRow.hidden = true;
  });
  preview.addEventListener("click", run(replaceAll));
  const remember = () => {
    memory.find = findBox.value;
    memory.replace = replaceBox.value;
    memory.regex = regex.box.checked;
    memory.across = across.box.checked;
    refresh();
  };
  for (const input of [findBox, replaceBox]) input.addEventListener("input", remember);
  for (const box of [regex.box, across.box]) box.addEventListener("change", remember);

  const control: LargeTextControl = {
    focusFind: () => {
      findBox.focus();
      findBox.select();
    },
    openReplace: () => {
      if (!writable()) {
        findBox.focus();
        return;
      }
      replaceRow.hidden = false;
      replaceBox.focus();
    },
    findNext: (backwards) => find(backwards),
    focusLine: () => {
      lineBox.focus();
      lineBox.select();
    },
    selectedText: () => surface.selectedText(),
  };
  shown = { tab, control };
  const stopWatching = watchWrites(tab, { inert: () => current() && refresh() });

  // A restored page edit shows its own page with the edited text.
  const restored = draft();
  if (restored) show(restored.page, restored.offset, restored.text);
  else void runCommand(() => load(position));
  refresh();
  // The page takes the focus as a text tab's pane does, so paging keys work at once.
  surface.focus({ preventScroll: true });

  return () => {
    alive = false;
    stopWatching();
    if (shown?.control === control) shown = undefined;
    surface.destroy();
    section.remove();
  };
};

