// The Find in Files panel ("project-panel"): the query and its options, the
// file filters and the place searched, the replacement area, the results as
// buttons, the report buttons, Open listed files, and stepping through the
// results. One search runs at a time; a newer one, a cancel or closing drops
// the older answer.

import { contributions } from "../contributions";
import { cancelWorkspaceSearch, searchResultsEvent, searchWorkspace, type ResultMode, type SearchResults } from "../backend/workspace";
import { encodingLabel, encodingMenuOrder, explicitEncodings, type Encoding } from "../documents/encodings";
import { readClipboard } from "../documents/clipboards";
import { chosenPaths, openDialog } from "../documents/services";
import { parentFolder } from "../documents/paths";
import { el, runCommand, showMessage, showMessageDialog } from "../frame/api";
import { publishOutput } from "../output/panel";
import { favoriteFiles } from "../recent/lists";
import { clipboardForMarkers, regexHelpText, regexHelpTitle, type Dialect } from "../search/dialects";
import { favoritesButton } from "../search/favorites";
import { onSearchSettings, searchSettings, setDialect } from "../search/options";
import { rememberedSelection } from "../search/query";
import { windowClosing } from "../saving/points";
import { settings } from "../settings/store";
import { listen } from "../shell/bridge";
import * as ops from "../tabs/operations";
import { focusActivePane, focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { pageBreakCharacter } from "../text/pageBreak";
import { grouped } from "../text/numbers";
import { allItems, resolvedPath } from "../workspace/project";
import { place as workspacePlace } from "../workspace/state";
import { replacementButtons, type FindInFilesHost } from "./points";
import { backendQuery, needsClipboardText, type BackendQuery, type MarkerInputs, type TypedQuery } from "./query";
import { fitToPlaceholder, showWholePlaceholder } from "./wholePlaceholder";
import { fitToContent, type FittedPanel } from "./fittedPanel";
import { reportText, resultsOf, skippedLines, skippedTitle, summaryText, type Result } from "./report";
import {
  availableTarget,
  buildRequest,
  chooseFoldersText,
  distinctFolders,
  placeLine,
  resultModeLabels,
  resultModes,
  targetLabels,
  targets,
  type FallbackChoice,
  type Filters,
  type Place,
  type Request,
  type Target,
} from "./request";
import { explicitOf, openResult } from "./results";

const foldersKey = "search-folders";
const folderKey = "search-folder";
export const noResultsText = "Run a workspace search first.";

const dialectLabels: [Dialect, string][] = [
  ["native", "RE2"],
  ["tessera", "Tessera"],
  ["unix", "Unix"],
];

/** The chosen folders as stored, with the older single-folder key as the fallback. */
export function readChosenFolders(): string[] {
  const store = settings();
  const list = store.json(foldersKey);
  if (Array.isArray(list)) return distinctFolders(list.filter((e): e is string => typeof e === "string" && e !== ""));
  const single = store.text(folderKey);
  return single ? [single] : [];
}

function storeChosenFolders(list: readonly string[]): string[] {
  const folders = distinctFolders(list);
  const store = settings();
  store.setJson(foldersKey, folders);
  if (folders.length > 0) store.setText(folderKey, folders[0]!);
  else store.remove(folderKey);
  return folders;
}

/** What the window holds for the request of each target. */
export function currentPlace(): Place {
  const project = workspacePlace.project;
  const active = win.active;
  return {
    workspace: workspacePlace.root,
    project: project && {
      path: project.path,
      items: allItems(project.data).map((item) => ({ kind: item.kind, path: resolvedPath(project.path, item.path) })),
    },
    chosen: readChosenFolders(),
    openFiles: win.tabs.filter((t) => t.path !== null && !t.remote).map((t) => ({ path: t.path!, encoding: t.cleanEncoding })),
    favorites: favoriteFiles(),
    activeEncoding: active ? (active.cleanEncoding ?? active.encoding) : undefined,
  };
}

function button(text: string, action: () => unknown, label?: string): HTMLButtonElement {
  const b = el("button", { text, attrs: { type: "button", ...(label ? { "aria-label": label } : {}) } });
  b.addEventListener("click", () => void runCommand(action));
  return b;
}

function checkbox(text: string, name: string): { label: HTMLLabelElement; box: HTMLInputElement } {
  const box = el("input", { attrs: { type: "checkbox", name } });
  return { label: el("label", {}, box, text), box };
}

function select<T extends string>(name: string, label: string, options: readonly [T, string][]): HTMLSelectElement {
  const s = el("select", { attrs: { name, "aria-label": label } });
  for (const [value, text] of options) s.append(el("option", { text, attrs: { value } }));
  return s;
}

function textInput(name: string, label: string, placeholder: string): HTMLInputElement {
  return el("input", { attrs: { type: "text", name, "aria-label": label, placeholder } });
}

interface Ui {
  section: HTMLElement;
  fitted: FittedPanel;
  query: HTMLTextAreaElement;
  replacement: HTMLTextAreaElement;
  regex: HTMLInputElement;
  dialect: HTMLSelectElement;
  help: HTMLButtonElement;
  special: HTMLInputElement;
  matchCase: HTMLInputElement;
  wholeWord: HTMLInputElement;
  cancel: HTMLButtonElement;
  placeLine: HTMLElement;
  filters: HTMLDetailsElement;
  target: HTMLSelectElement;
  choose: HTMLButtonElement;
  add: HTMLButtonElement;
  folders: HTMLElement;
  include: HTMLInputElement;
  exclude: HTMLInputElement;
  excludeDirectories: HTMLInputElement;
  topLevelOnly: HTMLInputElement;
  includeHidden: HTMLInputElement;
  acrossLines: HTMLInputElement;
  fallback: HTMLSelectElement;
  mode: HTMLSelectElement;
  replaceButtons: HTMLButtonElement[];
  results: HTMLElement;
  summary: HTMLElement;
  list: HTMLElement;
  reportButtons: HTMLElement;
  openListed: HTMLButtonElement;
}

interface Running {
  generation: number;
  requestId: string;
}

const state = {
  target: "folder" as Target,
  generation: 0,
  running: undefined as Running | undefined,
  results: [] as Result[],
  report: undefined as (() => string) | undefined,
  step: -1,
  opening: undefined as { stop: boolean } | undefined,
  dialect: undefined as Dialect | undefined,
};

let ui: Ui | undefined;

const filterControls = (u: Ui) => [u.include, u.exclude, u.excludeDirectories, u.topLevelOnly, u.includeHidden];

function typed(u: Ui): TypedQuery {
  return {
    query: u.query.value,
    replacement: u.replacement.value,
    regex: u.regex.checked,
    special: u.special.checked && !u.regex.checked,
    caseSensitive: u.matchCase.checked,
  };
}

function filters(u: Ui): Filters {
  return {
    include: u.include.value,
    exclude: u.exclude.value,
    excludeDirectories: u.excludeDirectories.value,
    includeHidden: u.includeHidden.checked,
    topLevelOnly: u.topLevelOnly.checked,
    acrossLines: u.acrossLines.checked,
    wholeWord: u.wholeWord.checked,
    fallback: u.fallback.value as FallbackChoice,
  };
}

async function markerInputs(u: Ui, target: "disk" | "editor", replacing: boolean): Promise<MarkerInputs> {
  const s = searchSettings();
  const inputs: MarkerInputs = { dialect: s.dialect, marker: s.marker, pageBreak: pageBreakCharacter() };
  const t = typed(u);
  if (!t.special) return inputs;
  const view = focusedView();
  const main = view?.state.selection.main;
  const selected = main && !main.empty ? view!.state.sliceDoc(main.from, main.to) : undefined;
  inputs.selection = target === "editor" ? (rememberedSelection() ?? selected) : selected?.replace(/\n/g, win.active?.eol ?? "\n");
  if (needsClipboardText(t, s.marker, replacing)) inputs.clipboard = clipboardForMarkers(await readClipboard().catch(() => undefined));
  return inputs;
}

function refreshControls(u: Ui): void {
  const place = currentPlace();
  state.target = availableTarget(state.target, place);
  for (const option of u.target.options) {
    const t = option.value as Target;
    option.disabled = availableTarget(t, place) !== t;
  }
  u.target.value = state.target;
  const listed = state.target === "open" || state.target === "favorites";
  for (const control of filterControls(u)) control.disabled = listed;
  u.add.hidden = state.target !== "chosen" || place.chosen.length === 0;
  // Rows and texts are made again only when they change: every search starts
  // here, and a new row lays out and paints its part of the panel again.
  const folders = JSON.stringify(place.chosen);
  if (u.folders.dataset["shown"] !== folders) {
    u.folders.dataset["shown"] = folders;
    u.folders.replaceChildren(
      ...(place.chosen.length === 0
        ? [el("p", { className: "fif-empty", text: chooseFoldersText })]
        : place.chosen.map((folder) =>
            el(
              "div",
              { className: "fif-folder" },
              el("span", { text: folder }),
              button("Remove", () => setChosenFolders(readChosenFolders().filter((f) => f !== folder)), `Remove search folder ${folder}`),
            ),
          )),
    );
  }
  const line = placeLine(state.target, place);
  if (u.placeLine.textContent !== (line ?? "")) u.placeLine.textContent = line ?? "";
  u.placeLine.hidden = line === undefined;
  u.special.disabled = u.regex.checked;
  u.dialect.disabled = !u.regex.checked;
  u.dialect.value = searchSettings().dialect;
  u.help.hidden = u.help.disabled = !u.regex.checked;
  const noMatches = u.mode.value === "filesWithoutMatch" || u.mode.value === "linesWithoutMatch";
  for (const b of u.replaceButtons) if (!b.dataset["busy"]) b.disabled = noMatches;
}

/** Stores the chosen folders, selects the chosen-folders target and clears the results. */
export function setChosenFolders(list: readonly string[]): void {
  storeChosenFolders(list);
  state.target = "chosen";
  clearResults();
  if (ui) refreshControls(ui);
}

async function pickFolders(add: boolean): Promise<void> {
  const current = readChosenFolders();
  const answer = await openDialog({
    title: "Choose folders to search",
    directory: true,
    multiple: true,
    defaultPath: current[0] ?? workspacePlace.root,
  });
  const picked = chosenPaths(answer);
  if (picked.length === 0) return;
  setChosenFolders(add ? [...current, ...picked] : picked);
}

async function useActiveFolder(): Promise<void> {
  const path = win.active?.path;
  if (!path) throw "Open a named file to use its folder.";
  setChosenFolders([parentFolder(path)]);
}

function showSummaryText(text: string): void {
  if (!ui) return;
  ui.summary.textContent = text;
  ui.summary.className = "fif-summary";
  ui.summary.removeAttribute("title");
  ui.summary.removeAttribute("tabindex");
  ui.summary.removeAttribute("role");
  ui.reportButtons.hidden = true;
}

function showResultsText(text: string): void {
  showSummaryText(text);
  ui?.list.replaceChildren();
}

/** Forgets the results (and cancels a running search). */
export function clearResults(): void {
  cancelRunning();
  state.results = [];
  state.report = undefined;
  state.step = -1;
  showResultsText("");
}

// "Cancel search" keeps its place while hidden: showing it moves nothing else.
function showCancel(cancel: HTMLButtonElement, shown: boolean): void {
  cancel.style.visibility = shown ? "" : "hidden";
}

/** Drops the running search: its answer will be ignored and the backend is told. */
function cancelRunning(): Running | undefined {
  const running = state.running;
  state.running = undefined;
  state.generation++;
  if (ui) {
    showCancel(ui.cancel, false);
    ui.fitted.release();
  }
  if (running) {
    cancelWorkspaceSearch(running.requestId).catch((error) => showMessage(String(error)));
  }
  return running;
}

export async function cancelSearch(): Promise<void> {
  cancelRunning();
  showResultsText("Search canceled.");
}

function resultLabel(result: Result): string {
  return result.kind === "file" ? result.relative : `${result.relative}:${result.line}  ${result.preview}`;
}

const sameResult = (a: Result, b: Result) =>
  a.kind === b.kind && a.path === b.path && (a.kind === "file" || (b.kind === "match" && a.line === b.line && a.column === b.column));

function resultButtons(results: readonly Result[], first: number): DocumentFragment {
  const buttons = document.createDocumentFragment();
  results.forEach((result, index) => {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "fif-result";
    b.title = result.path;
    b.dataset["index"] = String(first + index);
    b.textContent = resultLabel(result);
    buttons.append(b);
  });
  return buttons;
}

/** Results of the running search, shown as they arrive; the answer replaces them. */
function showArriving(batch: SearchResults): void {
  const u = ui;
  if (!u || !state.running || batch.requestId !== state.running.requestId) return;
  const results = resultsOf(batch);
  if (results.length === 0) return;
  const first = state.results.length;
  state.results.push(...results);
  u.list.append(resultButtons(results, first));
}

function renderAnswer(u: Ui, answer: Awaited<ReturnType<typeof searchWorkspace>>, mode: ResultMode, request: Request, query: string): void {
  const results = resultsOf(answer);
  const summary = summaryText(answer, mode);
  const skipped = skippedLines(answer.skipped, answer.skippedFiles);
  // The results shown while the search ran stay when the answer begins with them.
  const shown = state.results;
  const kept = shown.length <= results.length && shown.every((r, i) => sameResult(r, results[i]!)) ? shown.length : 0;
  state.results = results;
  state.step = -1;
  // The report text is made when it is asked for.
  state.report = () => reportText({ summary, description: request.description, query, truncated: answer.truncated, skipped, results });
  showSummaryText(summary);
  if (answer.skipped > 0) {
    u.summary.classList.add("search-skipped");
    u.summary.title = `Skipped (click for the list):\n${skipped.join("\n")}`;
    u.summary.tabIndex = 0;
    u.summary.setAttribute("role", "button");
    u.summary.dataset["skipped"] = String(answer.skipped);
  }
  if (kept === 0) u.list.replaceChildren(resultButtons(results, 0));
  else u.list.append(resultButtons(results.slice(kept), kept));
  u.reportButtons.hidden = false;
  u.openListed.hidden = results.length === 0;
}

function showSkipped(u: Ui): void {
  const count = Number(u.summary.dataset["skipped"] ?? "0");
  if (!u.summary.classList.contains("search-skipped") || count === 0) return;
  const list = u.summary.title.split("\n").slice(1).join("\n");
  void showMessageDialog(list, skippedTitle(count));
}

/** Runs the search of the panel. */
export async function runSearch(): Promise<void> {
  const u = ui;
  if (!u) return;
  const t = typed(u);
  const mode = u.mode.value as ResultMode;
  refreshControls(u);
  let request: Request;
  try {
    request = buildRequest(state.target, currentPlace(), filters(u), t.query !== "");
  } catch (error) {
    cancelRunning();
    if (error === chooseFoldersText) {
      u.filters.open = true;
      u.choose.focus();
    }
    showResultsText(String(error));
    return;
  }
  cancelRunning();
  const generation = state.generation;
  const requestId = crypto.randomUUID();
  state.running = { generation, requestId };
  showCancel(u.cancel, true);
  u.fitted.hold();
  state.results = [];
  showSummaryText("Searching…");
  const current = () => state.generation === generation;
  // Reading the clipboard may take a while: the older rows go at once then.
  if (t.special) u.list.replaceChildren();
  try {
    const inputs = await markerInputs(u, "disk", false);
    if (!current()) return;
    const q = backendQuery(t, inputs, "disk", false);
    const scope = { ...request.scope, ...(q.specialReplacement ? { specialReplacement: q.specialReplacement } : {}) };
    const asked = searchWorkspace(request.root, q.query, q.regex, q.caseSensitive, { ...scope, resultMode: mode, requestId });
    // The older rows go while the backend starts: nothing arrives before this returns.
    u.list.replaceChildren();
    const answer = await asked;
    if (!current()) return;
    renderAnswer(u, answer, mode, request, t.query);
  } catch (error) {
    if (current()) showResultsText(String(error));
  } finally {
    if (current()) {
      state.running = undefined;
      showCancel(u.cancel, false);
      u.fitted.release();
    }
  }
}

/** Next (1) or previous (-1) search result, cycling. */
export async function stepResult(direction: 1 | -1): Promise<void> {
  const count = state.results.length;
  if (count === 0) throw noResultsText;
  state.step = state.step < 0 ? (direction > 0 ? 0 : count - 1) : (state.step + direction + count) % count;
  ui?.list.querySelectorAll<HTMLButtonElement>(".fif-result")[state.step]?.scrollIntoView({ block: "nearest" });
  await openResult(state.results[state.step]!);
}

/** The report of the last search in a new untitled tab, the caret at its start. */
export async function reportToNewTab(): Promise<void> {
  if (!state.report) throw noResultsText;
  const text = state.report();
  await ops.newDocument();
  focusedView()?.dispatch({ changes: { from: 0, insert: text }, selection: { anchor: 0 } });
}

/** Publishes the report in the Output panel, whose message lines open the results. */
export function reportToOutput(): void {
  if (!state.report) throw noResultsText;
  publishOutput(state.report(), undefined);
}

/** Opens every listed file once, without switching tabs; a second click stops after the current file. */
export async function openListedFiles(): Promise<void> {
  const u = ui;
  if (!u) return;
  if (state.opening) {
    state.opening.stop = true;
    return;
  }
  const seen = new Map<string, string | undefined>();
  for (const r of state.results) if (!seen.has(r.path)) seen.set(r.path, r.encoding);
  const entries = [...seen];
  const run = { stop: false };
  state.opening = run;
  u.openListed.textContent = "Stop opening files";
  const startActive = win.active;
  let opened = 0;
  let failed = 0;
  let first: (typeof win.tabs)[number] | undefined;
  try {
    for (const [i, [path, encoding]] of entries.entries()) {
      // Closing the window stops the opening too.
      if (contributions.any(windowClosing)) run.stop = true;
      if (run.stop) break;
      showMessage(`Opening file ${grouped(i + 1)} of ${grouped(entries.length)}…`);
      try {
        const tab = await ops.openPath(path, { activate: false, encoding: explicitOf(encoding), openMacro: true });
        first ??= tab;
        opened++;
      } catch {
        failed++;
      }
    }
  } finally {
    state.opening = undefined;
    u.openListed.textContent = "Open listed files";
  }
  if (!run.stop && first && win.active === startActive) await ops.activate(first);
  showMessage(`${run.stop ? "Stopped opening files. " : ""}${grouped(opened)} available in tabs · ${grouped(failed)} could not be opened`);
}

export function closePanel(): void {
  if (!ui) return;
  if (state.running) {
    cancelRunning();
    showResultsText("Search canceled.");
  }
  if (state.opening) state.opening.stop = true;
  ui.section.hidden = true;
  focusActivePane();
}

const host: FindInFilesHost = {
  typed: () => typed(ui!),
  backendQuery: async (target, replacing): Promise<BackendQuery> => backendQuery(typed(ui!), await markerInputs(ui!, target, replacing), target, replacing),
  request: (hasQuery) => buildRequest(state.target, currentPlace(), filters(ui!), hasQuery),
  target: () => state.target,
  options: () => ({ wholeWord: ui!.wholeWord.checked, acrossLines: ui!.acrossLines.checked }),
  mode: () => ui!.mode.value as ResultMode,
  clearResults,
};

function fallbackOptions(): [FallbackChoice, string][] {
  const explicit = encodingMenuOrder().filter((e): e is Encoding => explicitEncodings.includes(e));
  return [["auto", "Automatic"], ["active", "Use active tab’s encoding"], ...explicit.map((e): [Encoding, string] => [e, encodingLabel(e)])];
}

type QueryControls = Pick<Ui, "query" | "regex" | "dialect" | "help" | "special" | "matchCase" | "wholeWord" | "cancel">;

/** The query row: the query, its options, Search, Cancel search and the close button. */
function buildQueryRow(): { controls: QueryControls; row: HTMLElement } {
  const query = el("textarea", {
    className: "fif-query",
    attrs: { name: "find-in-files", rows: "1", "aria-label": "Find in Files", placeholder: "Find text or leave blank to list files (Shift+Enter for a new line)" },
  });
  showWholePlaceholder(query);
  const regex = checkbox("Regex", "fif-regex");
  const special = checkbox("Special characters", "fif-special");
  const matchCase = checkbox("Match case", "fif-case");
  const wholeWord = checkbox("Whole word", "fif-word");
  const dialect = select("regex-dialect", "Regular expression dialect", dialectLabels);
  const help = button("Regex help", () => showMessageDialog(regexHelpText(searchSettings().dialect, "files"), regexHelpTitle));
  help.name = "regex-help";
  const searchButton = button("Search", runSearch);
  const cancel = button("Cancel search", cancelSearch);
  showCancel(cancel, false);
  const close = button("×", closePanel, "Close Find in Files");
  const row = el(
    "div",
    { className: "fif-row" },
    query,
    favoritesButton("Find", () => query),
    regex.label,
    dialect,
    help,
    special.label,
    matchCase.label,
    wholeWord.label,
    searchButton,
    cancel,
    close,
  );
  const controls = { query, regex: regex.box, dialect, help, special: special.box, matchCase: matchCase.box, wholeWord: wholeWord.box, cancel };
  return { controls, row };
}

type FilterControls = Pick<
  Ui,
  "filters" | "target" | "choose" | "add" | "folders" | "include" | "exclude" | "excludeDirectories" | "topLevelOnly" | "includeHidden" | "acrossLines" | "fallback" | "mode"
>;

/** The "File filters" box: the place searched, the chosen folders, the filename filters, the encoding and the result mode. */
function buildFilters(): FilterControls {
  const target = select<Target>("fif-target", "Search in", targets.map((t) => [t, targetLabels[t]]));
  const choose = button("Choose folders…", () => pickFolders(false));
  const add = button("Add folders…", () => pickFolders(true));
  const useActive = button("Use active file’s folder", useActiveFolder);
  const folders = el("div", { className: "fif-folders" });
  const include = textInput("fif-include", "Include filenames", "*.txt;*.md");
  const exclude = textInput("fif-exclude", "Exclude filenames", "*.bak;*.tmp");
  const excludeDirectories = textInput("fif-exclude-folders", "Exclude subfolders", "build;cache-*");
  const topLevel = checkbox("Current folder only", "fif-top-level");
  const hidden = checkbox("Include hidden files and folders", "fif-hidden");
  const across = checkbox("Match across lines", "fif-across");
  const fallback = select("fif-fallback", "Encoding for unmarked files", fallbackOptions());
  const mode = select<ResultMode>("fif-mode", "Show", resultModes.map((m) => [m, resultModeLabels[m]]));
  const labelled = (text: string, control: HTMLElement) => el("label", { className: "fif-field" }, text, " ", control);
  const filtersBox = el(
    "details",
    { className: "fif-filters" },
    el("summary", { text: "File filters" }),
    labelled("Search in", target),
    el("div", { className: "fif-folder-buttons" }, choose, add, useActive),
    folders,
    labelled("Include filenames", include),
    labelled("Exclude filenames", exclude),
    labelled("Exclude subfolders", excludeDirectories),
    topLevel.label,
    hidden.label,
    across.label,
    labelled("Encoding for unmarked files", fallback),
    labelled("Show", mode),
  );
  return {
    filters: filtersBox,
    target,
    choose,
    add,
    folders,
    include,
    exclude,
    excludeDirectories,
    topLevelOnly: topLevel.box,
    includeHidden: hidden.box,
    acrossLines: across.box,
    fallback,
    mode,
  };
}

type ResultControls = Pick<Ui, "results" | "summary" | "list" | "reportButtons" | "openListed">;

/** The summary, the result list and the report buttons. */
function buildResults(): ResultControls {
  const summary = el("div", { className: "fif-summary" });
  const list = el("div", { className: "fif-list" });
  const results = el("div", { className: "fif-results", attrs: { "aria-live": "polite" } }, summary, list);
  const openListed = button("Open listed files", openListedFiles);
  const reportButtons = el("div", { className: "fif-report-buttons", hidden: true }, button("Open results in new tab", reportToNewTab), button("Show results in Output", reportToOutput), openListed);
  return { results, summary, list, reportButtons, openListed };
}

/** The panel's keys, option changes, result clicks, arriving results and dialect changes. */
function wire(made: Ui): void {
  const { query, regex, special, fallback, mode, target, dialect, list, summary } = made;
  query.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || event.shiftKey || event.isComposing) return;
    event.preventDefault();
    void runCommand(runSearch);
  });
  const clearing = () => {
    clearResults();
    refreshControls(made);
  };
  for (const control of [regex, special, fallback, mode]) control.addEventListener("change", clearing);
  target.addEventListener("change", () => {
    state.target = target.value as Target;
    clearing();
  });
  dialect.addEventListener("change", () => setDialect(dialect.value as Dialect));
  // One listener opens the result of whichever button was clicked.
  list.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target.closest<HTMLElement>(".fif-result") : null;
    const result = target ? state.results[Number(target.dataset["index"])] : undefined;
    if (result) void runCommand(() => openResult(result));
  });
  summary.addEventListener("click", () => showSkipped(made));
  summary.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    showSkipped(made);
  });
  listen<SearchResults>(searchResultsEvent, showArriving);
  state.dialect = searchSettings().dialect;
  onSearchSettings(() => {
    const now = searchSettings().dialect;
    if (now === state.dialect) return;
    state.dialect = now;
    clearResults();
    refreshControls(made);
  });
}

function build(): Ui | undefined {
  if (ui) return ui;
  const section = document.getElementById("project-panel");
  if (!section) return undefined;
  const queryRow = buildQueryRow();
  const replacement = el("textarea", {
    className: "fif-replacement",
    attrs: { name: "replacement", rows: "1", "aria-label": "Replacement text", placeholder: "Replacement text" },
  });
  const line = el("p", { className: "fif-place" });
  const body = el("div", { className: "fif-body" });
  const fitted = fitToContent(section, body, "45vh");
  const made: Ui = { section, fitted, ...queryRow.controls, replacement, placeLine: line, ...buildFilters(), replaceButtons: [], ...buildResults() };
  ui = made;
  made.replaceButtons = contributions.all(replacementButtons).flatMap((provide) => provide(host));
  const replaceArea = el("div", { className: "fif-replace" }, replacement, favoritesButton("Replace", () => replacement), ...made.replaceButtons);

  section.classList.add("find-in-files");
  body.append(queryRow.row, line, made.filters, replaceArea, made.results, made.reportButtons);
  section.replaceChildren(body);
  wire(made);
  return made;
}

/** Shows the panel; `replace` focuses the replacement box. */
export async function openFindInFiles(replace = false): Promise<void> {
  const u = build();
  if (!u) return;
  refreshControls(u);
  u.section.hidden = false;
  fitToPlaceholder(u.query);
  if (state.target === "chosen") u.filters.open = true;
  if (replace) u.replacement.focus();
  else if (state.target === "chosen" && readChosenFolders().length === 0) u.choose.focus();
  else u.query.focus();
}
