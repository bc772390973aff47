// The hex view: its control bar (View, Bytes, Find, Replace), one page of
// 4,096 bytes as rows, the byte cursor with keys and clicks, and the text
// preview. The view holds one page at a time; late pages are dropped. Only
// the rows in sight (and a few beyond) are in the document, drawn into row
// elements that are reused as the page scrolls or turns, and the pages
// beside the one shown are read ahead.

import { writeClipboard } from "../documents/clipboards";
import { previewCodePage } from "../backend/documents";
import { encodingLabels, type Encoding } from "../documents/encodings";
import { el, runCommand, showMessage } from "../frame/api";
import { contributions } from "../contributions";
import { settings } from "../settings/store";
import { reloadTab } from "../tabs/lifecycle";
import { checkpoint, type TabView, type ViewHost } from "../tabs/points";
import { refreshActiveState, renderActive } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { hexOffset } from "../text/numbers";
import { favoritesButton } from "../search/favorites";
import { regexHelpButton, showRegexHelp } from "../search/regexHelp";
import { byteEdit, hasTextEdits } from "./edits";
import { canReplaceAll, findEncoding, findMode, findNext, matchAtCursor, replaceAll, replaceMatch, searchText, setSearchText, shownMatch } from "./find";
import {
  byteAtColumn,
  clampOffset,
  hexPairs,
  isFindEncoding,
  maxSizeChanging,
  movedCursor,
  offsetDigits,
  pageSize,
  pageStart,
  parseHexOffset,
  overscanRows,
  revealScroll,
  rowSegments,
  rowText,
  rowWidths,
  rowWindow,
} from "./rows";
import { forgetReadAhead, pageBytes, readAhead } from "./readAhead";
import { session, type Focus, type ViewDrawer } from "./session";
import "./hex.css";
import { hexState, type HexFindMode } from "./state";

export const previewEncodings: ReadonlyArray<readonly [string, string]> = [
  ["utf-8", "UTF-8"],
  ["utf-16le", "UTF-16 LE"],
  ["utf-16be", "UTF-16 BE"],
  ["windows-1252", "Windows-1252"],
  ["latin1", "ISO-8859-1"],
  ["ibm037", "EBCDIC (IBM 037)"],
  ["ibm437", "DOS (IBM 437)"],
];
const codePages = new Set(["latin1", "ibm037", "ibm437"]);
/** The tab's preview encoding; an unknown one (a stored record, say) reads as UTF-8. */
function previewEncodingOf(tab: Tab): string {
  const chosen = hexState(tab).previewEncoding;
  return previewEncodings.some(([name]) => name === chosen) ? chosen! : "utf-8";
}

/** Bytes per row: "brightquill-hex-width", 16 unless 8 or 32. */
export function rowWidth(): number {
  const text = settings().text("hex-width");
  return rowWidths.find((w) => String(w) === text) ?? 16;
}

function group(name: string, ...children: Node[]): HTMLElement {
  return el("div", { className: "hex-group", attrs: { role: "group", "aria-label": name } }, el("span", { className: "hex-group-name", text: name }), ...children);
}

function button(text: string, action: () => unknown, options: { id?: string; title?: string; disabled?: boolean; hidden?: boolean; submit?: boolean } = {}): HTMLButtonElement {
  const b = el("button", { text, id: options.id, hidden: options.hidden, attrs: { type: options.submit ? "submit" : "button" } });
  if (options.title) b.title = options.title;
  b.disabled = options.disabled === true;
  if (!options.submit) b.addEventListener("click", () => void runCommand(action));
  return b;
}

function select(label: string, options: ReadonlyArray<readonly [string, string]>, value: string, change: (value: string) => void): HTMLSelectElement {
  const s = el("select", { attrs: { "aria-label": label } });
  for (const [v, text] of options) s.append(el("option", { text, attrs: { value: v } }));
  s.value = value;
  s.addEventListener("change", () => change(s.value));
  return s;
}

function input(options: { id?: string; label: string; placeholder?: string; value: string; disabled?: boolean; hidden?: boolean }): HTMLInputElement {
  const box = el("input", { id: options.id, hidden: options.hidden, attrs: { type: "text", "aria-label": options.label, spellcheck: "false", autocomplete: "off" } });
  if (options.placeholder) box.placeholder = options.placeholder;
  box.value = options.value;
  box.disabled = options.disabled === true;
  return box;
}

const plainEnter = (event: KeyboardEvent) => event.key === "Enter" && !event.ctrlKey && !event.altKey && !event.metaKey;

interface Drawn {
  tab: Tab;
  host: ViewHost;
  root: HTMLElement;
  page?: HTMLPreElement;
  offsetBox?: HTMLInputElement;
  boxes: Partial<Record<"offset" | "bytes" | "search" | "replacement", HTMLInputElement>>;
  /** The page's bytes as shown and its start. */
  bytes?: Uint8Array;
  start: number;
  /** The row elements in the page, for the rows first, first + 1, …; spare ones are reused. */
  rows: HTMLElement[];
  first: number;
  spare: HTMLElement[];
  /** Space for the rows above and below the ones in the page. */
  above: HTMLElement;
  below: HTMLElement;
  /** A row's height and the page's top padding, measured when a page is shown. */
  rowHeight: number;
  padTop: number;
  /** Rows beyond the visible ones are to be drawn after the next frame. */
  ahead: boolean;
}

let drawn: Drawn | undefined;

const busy = () => session.finding || session.replacingMatch || session.replacingAll;

/** What the control bar is drawn for. */
interface Bar {
  width: number;
  writable: boolean;
  empty: boolean;
  /** Too large for changes of length. */
  big: boolean;
  preview: boolean;
  mode: HexFindMode;
}

function controls(d: Drawn): HTMLFormElement {
  const { tab } = d;
  const form = el("form", { className: "hex-controls" });
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    void runCommand(() => goToBoxOffset(tab));
  });
  const width = rowWidth();
  const writable = !tab.readOnly && !tab.saving;
  const empty = tab.size === 0;
  const big = tab.size > maxSizeChanging;
  const preview = hexState(tab).preview === true;

  const bar: Bar = { width, writable, empty, big, preview, mode: findMode(tab) };
  form.append(viewGroup(d, bar), bytesGroup(d, bar), findGroup(d, bar), replaceGroup(d, bar));
  return form;
}

/** The View group: paging, the offset box, the text preview and its encoding, and the bytes per line. */
function viewGroup(d: Drawn, { width, preview }: Bar): HTMLElement {
  const { tab } = d;
  const offsetBox = input({ label: "Hex offset", value: hexOffset(tab.hexCursor), disabled: false });
  d.boxes.offset = offsetBox;
  const view = group(
    "View",
    button("Previous", () => moveCursor(tab, tab.offset - pageSize)),
    button("Next", () => moveCursor(tab, tab.offset + pageSize)),
    offsetBox,
    button("Go to offset", () => undefined, { submit: true }),
    button(preview ? "Show hex" : "Text preview", () => {
      hexState(tab).preview = !preview;
      rebuild("page");
    }),
  );
  const [previous, next] = view.querySelectorAll("button");
  previous!.disabled = tab.offset === 0;
  next!.disabled = tab.offset + pageSize >= tab.size;
  if (preview) {
    view.append(
      select("Hex preview text encoding", previewEncodings, previewEncodingOf(tab), (value) => {
        hexState(tab).previewEncoding = value;
        rebuild("page");
      }),
    );
  }
  const widthSelect = select(
    "Hex bytes per line",
    rowWidths.map((w) => [String(w), `${w} bytes per line`] as const),
    String(width),
    (value) => {
      settings().setText("hex-width", value);
      rebuild("page");
    },
  );
  widthSelect.disabled = preview;
  view.append(widthSelect);
  return view;
}

/** The Bytes group: the hex bytes box and the overwrite, insert and delete buttons. */
function bytesGroup(d: Drawn, { writable, empty, big }: Bar): HTMLElement {
  const { tab } = d;

  const bytesBox = input({ id: "hex-replacement-input", label: "Replacement hex bytes", placeholder: "e.g. 4D 5A", value: hexState(tab).hexBytesText ?? "" });
  d.boxes.bytes = bytesBox;
  bytesBox.addEventListener("input", () => {
    const hex = hexState(tab);
    hex.hexBytesText = bytesBox.value;
    hex.pendingHexBytes = bytesBox.value.trim() !== "" && bytesBox.value !== (hex.hexBytesApplied ?? "");
    refreshControls(d);
  });
  bytesBox.addEventListener("keydown", (event) => {
    if (!plainEnter(event) || event.shiftKey) return;
    event.preventDefault();
    void runCommand(() => byteEdit(tab, "overwrite"));
  });
  const bytes = group(
    "Bytes",
    bytesBox,
    button("Overwrite bytes", () => byteEdit(tab, "overwrite"), { disabled: empty || !writable }),
    button("Insert bytes", () => byteEdit(tab, "insert"), { disabled: big || !writable }),
    button("Delete bytes", () => byteEdit(tab, "delete"), { disabled: big || empty || !writable, title: "Delete the entered bytes if they match at this offset" }),
  );
  return bytes;
}

/** The Find group: the search mode, its text encoding, the search box and the find buttons. */
function findGroup(d: Drawn, { mode }: Bar): HTMLElement {
  const { tab } = d;
  const modeSelect = select(
    "Hex search mode",
    [
      ["bytes", "Find bytes"],
      ["text", "Find text"],
      ["regex", "Find ASCII regex"],
    ],
    mode,
    (value) => {
      hexState(tab).hexFindMode = value as HexFindMode;
      rebuild("search");
    },
  );
  const searchBox = input({
    id: "hex-search-input",
    label: mode === "bytes" ? "Hex bytes to find" : mode === "text" ? "Text to find in hex view" : "ASCII regular expression",
    placeholder: mode === "bytes" ? "e.g. 4D 5A" : mode === "text" ? "Text to find" : "ASCII regular expression",
    value: searchText(tab),
  });
  d.boxes.search = searchBox;
  searchBox.addEventListener("input", () => {
    setSearchText(tab, searchBox.value);
    refreshControls(d);
  });
  searchBox.addEventListener("keydown", (event) => {
    if (!plainEnter(event)) return;
    event.preventDefault();
    void runCommand(() => findNext(tab, event.shiftKey));
  });
  const noun = mode === "bytes" ? "bytes" : "text";
  const find = group("Find", modeSelect);
  if (mode === "text") {
    const offered = encodingLabels.filter(([e]) => isFindEncoding(e));
    find.append(
      select("Hex search text encoding", offered, findEncoding(tab), (value) => {
        hexState(tab).hexFindEncoding = value as Encoding;
        rebuild("search");
      }),
    );
  }
  const regexHelp = regexHelpButton("hex");
  showRegexHelp(regexHelp, mode === "regex");
  find.append(
    searchBox,
    favoritesButton("Find", () => searchBox),
    regexHelp,
    button(`Find previous ${noun}`, () => findNext(tab, true), { id: "hex-find-previous", disabled: session.finding }),
    button(`Find next ${noun}`, () => findNext(tab, false), { id: "hex-find-next", disabled: session.finding }),
    button("Copy match", () => copyMatch(tab), { disabled: !shownMatch(tab)?.bytes }),
  );
  return find;
}

/** The Replace group: the match and text replacements and Replace all. */
function replaceGroup(d: Drawn, { writable, mode }: Bar): HTMLElement {
  const { tab } = d;

  const replacementBox = input({
    id: "hex-text-replacement-input",
    label: "Replacement text in hex view",
    placeholder: "Replacement text",
    value: hexState(tab).hexReplacementText ?? "",
    disabled: !writable,
    hidden: mode === "bytes",
  });
  d.boxes.replacement = replacementBox;
  replacementBox.addEventListener("input", () => {
    hexState(tab).hexReplacementText = replacementBox.value;
    refreshControls(d);
  });
  replacementBox.addEventListener("keydown", (event) => {
    if (!plainEnter(event) || event.shiftKey) return;
    event.preventDefault();
    void runCommand(() => replaceMatch(tab, true));
  });
  const replacementFavorites = favoritesButton("Replace", () => replacementBox);
  replacementFavorites.hidden = mode === "bytes";
  replacementFavorites.disabled = !writable;
  const replace = group(
    "Replace",
    button("Replace match", () => replaceMatch(tab, false), { id: "hex-replace-match" }),
    replacementBox,
    replacementFavorites,
    button("Replace text match", () => replaceMatch(tab, true), { id: "hex-replace-text-match", hidden: mode === "bytes" }),
    button("Replace all matches", () => replaceAll(tab), { id: "hex-replace-all", title: "Replace from the current offset through the end of the file" }),
  );
  return replace;
}

/** The Replace group's enabled states and tooltips follow the boxes and the match at the cursor. */
function refreshControls(d: Drawn): void {
  const { tab, root } = d;
  const mode = findMode(tab);
  const at = matchAtCursor(tab);
  const possible = !tab.readOnly && !tab.saving && !busy() && tab.size > 0;
  const hasSearch = searchText(tab) !== "";
  const matchButton = root.querySelector<HTMLButtonElement>("#hex-replace-match");
  const textButton = root.querySelector<HTMLButtonElement>("#hex-replace-text-match");
  const allButton = root.querySelector<HTMLButtonElement>("#hex-replace-all");
  const tip = at ? "Replace the match at the cursor" : "Find the next match from here; click again to replace it";
  if (matchButton) {
    matchButton.disabled = !(possible && (mode === "bytes" ? hasSearch : !!at?.bytes));
    matchButton.title = tip;
  }
  if (textButton) {
    textButton.disabled = !(possible && hasSearch && !(at && at.bytes === null));
    textButton.title = at && at.bytes === null ? "Replace matches of up to 256 bytes" : tip;
  }
  if (allButton) allButton.disabled = !canReplaceAll(tab) || busy();
  for (const id of ["hex-find-previous", "hex-find-next"]) {
    const find = root.querySelector<HTMLButtonElement>(`#${id}`);
    if (find) find.disabled = session.finding;
  }
}

function decodePreview(bytes: Uint8Array, encoding: string): Promise<string> | string {
  if (codePages.has(encoding)) return previewCodePage(Array.from(bytes), encoding as Encoding);
  return new TextDecoder(encoding).decode(bytes);
}

function drawRow(d: Drawn, index: number): void {
  const { tab, bytes } = d;
  const row = d.rows[index - d.first];
  if (!bytes || !row) return;
  const width = rowWidth();
  const digits = offsetDigits(tab.size);
  const rowStart = d.start + index * width;
  const slice = bytes.subarray(index * width, index * width + width);
  const text = rowText(slice, rowStart, width, digits);
  const cursor = tab.hexCursor >= rowStart && tab.hexCursor < rowStart + slice.length ? tab.hexCursor - rowStart : undefined;
  const match = shownMatch(tab);
  const range = match ? { from: match.offset - rowStart, to: match.offset + match.length - rowStart } : undefined;
  const marked = cursor !== undefined || (range !== undefined && range.to > 0 && range.from < slice.length);
  row.classList.toggle("hex-current", cursor !== undefined);
  if (!marked) {
    row.textContent = text;
    return;
  }
  row.replaceChildren(
    ...rowSegments(text, width, digits, slice.length, cursor, range).map((s) =>
      s.marks.length === 0 ? document.createTextNode(s.text) : el("span", { className: s.marks.join(" "), text: s.text }),
    ),
  );
}

function showPage(d: Drawn, bytes: Uint8Array, focus: Focus): void {
  const { tab, page } = d;
  if (!page) return;
  d.bytes = bytes;
  if (hexState(tab).preview) {
    void Promise.resolve(decodePreview(bytes, previewEncodingOf(tab))).then((text) => {
      if (drawn !== d) return;
      page.textContent = text === "" ? "No text at this offset." : text;
    });
  } else if (bytes.length === 0) {
    page.textContent = "No bytes at this offset.";
  } else {
    if (d.rowHeight <= 0) measureRows(d);
    revealCurrentRow(d, true);
    // A changed font (zoom, say) changes the rows' height: the page is placed again.
    const height = d.rows[0]?.getBoundingClientRect().height ?? 0;
    if (height > 0 && Math.abs(height - d.rowHeight) > 0.01) {
      d.rowHeight = height;
      revealCurrentRow(d, true);
    }
  }
  applyFocus(d, focus);
  const { path, stamp, size } = tab;
  if (path) {
    readAhead(path, stamp, size, d.start + pageSize);
    readAhead(path, stamp, size, d.start - pageSize);
  }
}

const rowCount = (d: Drawn) => (d.bytes ? Math.ceil(d.bytes.length / rowWidth()) : 0);

/** A row's height and the page's top padding, from one row drawn alone. */
function measureRows(d: Drawn): void {
  const page = d.page;
  if (!page) return;
  placeRows(d, 0, Math.min(1, rowCount(d)), true);
  d.rowHeight = d.rows[0]?.getBoundingClientRect().height ?? 0;
  d.padTop = parseFloat(getComputedStyle(page).paddingTop) || 0;
}

/**
 * Puts the rows [from, to) in the page, with space for the others. Rows that
 * stay in the page are left as they are, unless `redraw` (new bytes); rows
 * that leave are kept as spare elements for the rows that come.
 */
function placeRows(d: Drawn, from: number, to: number, redraw = false): void {
  const page = d.page;
  if (!page) return;
  const drawnTo = d.first + d.rows.length;
  if (!redraw && from === d.first && to === drawnTo) return;
  const spaces = () => {
    d.above.style.height = `${from * d.rowHeight}px`;
    d.below.style.height = `${Math.max(0, rowCount(d) - to) * d.rowHeight}px`;
  };
  if (redraw || to <= d.first || from >= drawnTo || page.firstChild !== d.above) {
    d.spare.push(...d.rows);
    d.rows = [];
    for (let i = from; i < to; i++) d.rows.push(d.spare.pop() ?? el("div", { className: "hex-row" }));
    d.first = from;
    for (let i = from; i < to; i++) drawRow(d, i);
    spaces();
    page.replaceChildren(d.above, ...d.rows, d.below);
    return;
  }
  const leave = (row: HTMLElement) => {
    row.remove();
    d.spare.push(row);
  };
  while (d.first < from) {
    leave(d.rows.shift()!);
    d.first++;
  }
  while (d.first + d.rows.length > to) leave(d.rows.pop()!);
  const take = (count: number) => Array.from({ length: Math.max(0, count) }, () => d.spare.pop() ?? el("div", { className: "hex-row" }));
  const above = take(d.first - from);
  const below = take(to - (d.first + d.rows.length));
  const firstBelow = d.first + d.rows.length;
  d.rows.unshift(...above);
  d.rows.push(...below);
  d.first = from;
  for (let i = 0; i < above.length; i++) drawRow(d, from + i);
  for (let i = 0; i < below.length; i++) drawRow(d, firstBelow + i);
  spaces();
  d.above.after(...above);
  d.below.before(...below);
}

/** Rows drawn at once beyond the visible ones; a screenful more follows after the frame. */
const nearRows = 2;

/** The rows [from, to) to draw around the page's scroll position `scrollTop`, `extra` rows beyond the visible ones. */
function windowAt(d: Drawn, scrollTop: number, height: number, extra: number) {
  return rowWindow(scrollTop, height, d.padTop, d.rowHeight, rowCount(d), extra);
}

const covers = (d: Drawn, w: { from: number; to: number }) => d.rows.length > 0 && w.from >= d.first && w.to <= d.first + d.rows.length;

/**
 * After the next frame, the rows drawn reach a screenful beyond the visible
 * ones on each side, so the next steps mostly scroll to rows already laid out.
 */
function drawAheadLater(d: Drawn): void {
  if (d.ahead) return;
  d.ahead = true;
  requestAnimationFrame(() =>
    setTimeout(() => {
      d.ahead = false;
      const page = d.page;
      if (drawn !== d || !page || !page.isConnected || !d.bytes || hexState(d.tab).preview || d.bytes.length === 0) return;
      const { scrollTop, clientHeight } = page;
      const screenful = d.rowHeight > 0 ? Math.ceil(clientHeight / d.rowHeight) : 0;
      placeRows(d, ...fromTo(windowAt(d, scrollTop, clientHeight, Math.max(overscanRows, screenful))));
    }, 0),
  );
}

const fromTo = (w: { from: number; to: number }): [number, number] => [w.from, w.to];

/** Draws the rows that the page's scroll position shows. */
function placeVisibleRows(d: Drawn): void {
  const page = d.page;
  if (!page || !d.bytes || hexState(d.tab).preview || d.bytes.length === 0) return;
  const { scrollTop, clientHeight } = page;
  if (!covers(d, windowAt(d, scrollTop, clientHeight, 0))) placeRows(d, ...fromTo(windowAt(d, scrollTop, clientHeight, nearRows)));
  drawAheadLater(d);
}

/**
 * Scrolls the current row into view when it is outside the visible part of
 * the page, and draws the rows in sight there (all of them again with
 * `redraw`). The page's size and scroll position are read before anything
 * changes, so the step lays out no more than the rows it adds.
 */
function revealCurrentRow(d: Drawn, redraw = false): void {
  const page = d.page;
  if (!page || !d.bytes) return;
  const index = Math.floor((d.tab.hexCursor - d.start) / rowWidth());
  const height = page.clientHeight;
  const now = page.scrollTop;
  const scroll = revealScroll(now, height, d.padTop, d.rowHeight, Math.max(0, Math.min(rowCount(d) - 1, index)));
  if (redraw) {
    placeRows(d, ...fromTo(windowAt(d, scroll, height, nearRows)), true);
    if (now !== scroll) page.scrollTop = scroll;
  } else {
    // The page is as high as before, so it scrolls first and then draws what came into sight.
    if (now !== scroll) page.scrollTop = scroll;
    if (!covers(d, windowAt(d, scroll, height, 0))) placeRows(d, ...fromTo(windowAt(d, scroll, height, nearRows)));
  }
  drawAheadLater(d);
}

function applyFocus(d: Drawn, focus: Focus): void {
  if (focus === "page") d.page?.focus({ preventScroll: true });
  else if (focus === "search") d.boxes.search?.focus();
  else if (focus === "bytes") d.boxes.bytes?.focus();
}

function rebuild(focus: Focus = "page"): void {
  const d = drawn;
  if (!d || !d.host.current()) return;
  const { tab } = d;
  const generation = ++session.generation;
  tab.hexCursor = clampOffset(tab.hexCursor, tab.size);
  tab.offset = pageStart(tab.hexCursor);
  d.boxes = {};
  d.bytes = undefined;
  d.spare.push(...d.rows);
  d.rows = [];
  d.first = 0;
  d.start = tab.offset;
  const parts: Node[] = [controls(d)];
  if (!tab.state && !tab.largeTextEncoding) {
    const note = el("div", { className: "hex-note", attrs: { role: "status" } }, "This file opened in hex because it has bytes that aren’t text, such as NUL. ");
    const open = button("Open as text", () => openAsText(tab), { title: "Open the file as UTF-8 text. NUL characters stay in the text." });
    note.append(open);
    parts.push(note);
  }
  const page = el("pre", { className: "hex-data", text: "Reading…", attrs: { tabindex: "0", "aria-label": "Hexadecimal file contents" } });
  d.page = page;
  page.addEventListener("keydown", (event) => pageKey(d, event));
  page.addEventListener("click", (event) => pageClick(d, event));
  page.addEventListener("scroll", () => placeVisibleRows(d));
  parts.push(page);
  d.root.replaceChildren(...parts);
  refreshControls(d);
  if (focus !== "page") applyFocus(d, focus);
  if (!tab.path) {
    showPage(d, new Uint8Array(0), focus);
    return;
  }
  const start = tab.offset;
  pageBytes(tab.path, tab.stamp, tab.size, start).then(
    (bytes) => {
      if (generation !== session.generation || drawn !== d || !d.host.current()) return;
      showPage(d, bytes, focus);
    },
    (error) => {
      if (generation !== session.generation || drawn !== d) return;
      page.textContent = "";
      showMessage(String(error));
    },
  );
}

/**
 * Another page in the same view: a new generation, the View group's buttons
 * and offset box follow, and the rows stay until the new page's bytes arrive.
 */
function turnPage(d: Drawn, focus: Focus): void {
  const { tab } = d;
  const generation = ++session.generation;
  tab.offset = pageStart(tab.hexCursor);
  const start = tab.offset;
  const [previous, next] = d.root.querySelectorAll<HTMLButtonElement>(".hex-controls button");
  if (previous) previous.disabled = start === 0;
  if (next) next.disabled = start + pageSize >= tab.size;
  if (d.boxes.offset) d.boxes.offset.value = hexOffset(tab.hexCursor);
  refreshControls(d);
  pageBytes(tab.path!, tab.stamp, tab.size, start).then(
    (bytes) => {
      if (generation !== session.generation || drawn !== d || !d.host.current()) return;
      d.start = start;
      showPage(d, bytes, focus);
    },
    (error) => {
      if (generation !== session.generation || drawn !== d) return;
      showMessage(String(error));
    },
  );
}

/** Moves the byte cursor: another page rebuilds the view, else only the two rows change. */
export function moveCursor(tab: Tab, position: number, focus: Focus = "page"): void {
  const next = clampOffset(position, tab.size);
  const d = drawn;
  const before = tab.hexCursor;
  tab.hexCursor = next;
  if (!d || d.tab !== tab) return;
  if (hexState(tab).preview || !d.bytes || !d.page) {
    rebuild(focus);
  } else if (pageStart(next) !== d.start || tab.offset !== d.start) {
    turnPage(d, focus);
  } else {
    const width = rowWidth();
    revealCurrentRow(d);
    drawRow(d, Math.floor((before - d.start) / width));
    drawRow(d, Math.floor((next - d.start) / width));
    if (d.boxes.offset) d.boxes.offset.value = hexOffset(next);
    refreshControls(d);
  }
  refreshActiveState(false);
  contributions.notify(checkpoint);
}

function visibleRows(d: Drawn): number {
  const page = d.page;
  if (!page || d.rows.length === 0) return 1;
  return d.rowHeight > 0 ? Math.max(1, Math.floor(page.clientHeight / d.rowHeight)) : 1;
}

function pageKey(d: Drawn, event: KeyboardEvent): void {
  const { tab } = d;
  if (event.altKey || event.shiftKey || event.metaKey) return;
  const paging = event.key === "PageUp" || event.key === "PageDown";
  const moved = movedCursor(event.key, event.ctrlKey, tab.hexCursor, rowWidth(), tab.size, paging ? visibleRows(d) : 1);
  if (moved !== undefined) {
    event.preventDefault();
    moveCursor(tab, moved);
    return;
  }
  if (event.ctrlKey || [...event.key].length !== 1) return;
  event.preventDefault();
  const at = hexOffset(tab.hexCursor);
  if (tab.readOnly) {
    showMessage("This file is read-only. To change it, use Edit › Make document editable.");
    return;
  }
  if (!/^[0-9a-fA-F]$/.test(event.key)) {
    showMessage(`Type bytes as hex digits, such as 4D 5A, to change them at ${at}.`);
    return;
  }
  const { offset, bytes } = d.boxes;
  if (!offset || !bytes) return;
  offset.value = at;
  bytes.value = event.key.toUpperCase();
  const hex = hexState(tab);
  hex.hexBytesText = bytes.value;
  hex.pendingHexBytes = bytes.value !== (hex.hexBytesApplied ?? "");
  bytes.focus();
  bytes.setSelectionRange(bytes.value.length, bytes.value.length);
  refreshControls(d);
  showMessage(`Type the new bytes, then press Enter to overwrite them at ${at}.`, bytes);
}

function pageClick(d: Drawn, event: MouseEvent): void {
  const selection = window.getSelection();
  if (selection && !selection.isCollapsed) return;
  const row = event.target instanceof Element ? event.target.closest<HTMLElement>(".hex-row") : null;
  const drawnAt = row ? d.rows.indexOf(row) : -1;
  if (!row || drawnAt < 0 || !d.bytes) return;
  const index = d.first + drawnAt;
  const width = rowWidth();
  const text = row.textContent ?? "";
  const rect = row.getBoundingClientRect();
  const charWidth = rect.width / Math.max(1, text.length);
  const x = event.clientX - rect.left;
  const column = Math.max(0, Math.ceil(x / charWidth) - 1);
  const count = Math.min(width, d.bytes.length - index * width);
  const byte = byteAtColumn(column, width, offsetDigits(d.tab.size), count);
  if (byte === undefined) return;
  moveCursor(d.tab, d.start + index * width + byte);
}

function goToBoxOffset(tab: Tab): void {
  const text = drawn?.boxes.offset?.value ?? "";
  const offset = parseHexOffset(text);
  if (offset === undefined) {
    drawn?.boxes.offset?.focus();
    throw "Enter a hexadecimal offset.";
  }
  moveCursor(tab, offset);
}

async function openAsText(tab: Tab): Promise<void> {
  if (hasTextEdits(tab)) return;
  const result = await reloadTab(tab, "utf8", undefined, true);
  if (result === "reloaded" && tab.state) {
    tab.hex = false;
    renderActive();
  }
}

/** The copy of the hex view: the page's selected text, else the marked match's bytes. */
export function copyText(tab: Tab): string | undefined {
  const selection = window.getSelection();
  const page = drawn?.tab === tab ? drawn.page : undefined;
  if (selection && !selection.isCollapsed && page && page.contains(selection.anchorNode)) return selection.toString();
  const match = shownMatch(tab);
  return match?.bytes ? hexPairs(match.bytes) : undefined;
}

async function copyMatch(tab: Tab): Promise<void> {
  const match = shownMatch(tab);
  if (!match?.bytes) return;
  await writeClipboard(hexPairs(match.bytes));
}

const drawer: ViewDrawer = {
  rebuild,
  refreshControls: () => {
    if (drawn) refreshControls(drawn);
  },
  box: (id) => drawn?.boxes[id] ?? null,
};

/** The view of a tab shown as bytes. */
export const hexTabView: TabView = (tab, host) => {
  const root = el("section", { className: "hex-view", attrs: { "aria-label": "Hex view" } });
  host.container.append(root);
  const space = () => el("div", { className: "hex-space", attrs: { "aria-hidden": "true" } });
  const d: Drawn = { tab, host, root, boxes: {}, start: 0, rows: [], first: 0, spare: [], above: space(), below: space(), rowHeight: 0, padTop: 0, ahead: false };
  drawn = d;
  session.tab = tab;
  session.drawer = drawer;
  rebuild("page");
  return () => {
    root.remove();
    if (drawn === d) {
      drawn = undefined;
      session.tab = null;
      session.drawer = null;
      session.generation++;
      forgetReadAhead();
    }
  };
};
