// The Find panel: the stock panel's form ("cm-search", fields "search" and
// "replace", boxes "case", "re" and "word") with the program's scopes,
// columns, dialects, options and replace tools; every button runs the
// program's own commands.

import { closeSearchPanel, getSearchQuery, SearchQuery, setSearchQuery } from "@codemirror/search";
import type { EditorState } from "@codemirror/state";
import type { EditorView, Panel, ViewUpdate } from "@codemirror/view";
import { contributions } from "../contributions";
import { el, runCommand, showMessageDialog, showPopupMenu } from "../frame/api";
import { isReadOnlyState } from "../editor/setup";
import { markerTooltip, regexHelpText, regexHelpTitle, type Dialect } from "./dialects";
import { clearCountLabels, countAll, findStep, forgetEmptyMatch, selectAllInScope } from "./find";
import { favoritesButton } from "./favorites";
import { refreshSearchViews, editorViews } from "./highlight";
import { addToHistory, HistoryWalk, readHistory, type HistoryKind } from "./history";
import { searchFlag, searchSettings, setDialect, setSearchFlag, type Scope, type SearchFlag } from "./options";
import { panelLineTools } from "./points";
import { columnText } from "./query";
import { chooseScope, searchColumnsPrompt } from "./scope";
import { replaceAllCommand, replaceNext, swapFindReplace } from "./replaceCommands";
import { pickHistory } from "./historyPicker";

const scopeOptions: [Scope, string][] = [
  ["document", "Current document"],
  ["selected", "Selected text"],
  ["tabs", "All open text tabs"],
];

const dialectLabels: [Dialect, string][] = [
  ["native", "ECMAScript"],
  ["tessera", "Tessera"],
  ["unix", "Unix"],
];

function button(name: string, text: string, title?: string): HTMLButtonElement {
  const b = el("button", { text, className: "cm-button", attrs: { type: "button", name } });
  if (title) b.title = title;
  return b;
}

function checkbox(name: string, text: string): { label: HTMLLabelElement; box: HTMLInputElement } {
  const box = el("input", { attrs: { type: "checkbox", name } });
  return { label: el("label", {}, box, text), box };
}

/** Copies a query into every other view (the other pane of a split view). */
function shareQuery(from: EditorView, query: SearchQuery): void {
  for (const view of editorViews()) {
    if (view !== from && !getSearchQuery(view.state).eq(query)) view.dispatch({ effects: setSearchQuery.of(query) });
  }
}

const flagBoxes: [SearchFlag, string, string][] = [
  ["highlightMatches", "highlight-matches", "Highlight matches"],
  ["special", "special-characters", "Special characters"],
  ["bookmarkMatches", "bookmark-matches", "Bookmark matches"],
];

const replaceFlagBoxes: [SearchFlag, string, string][] = [
  ["preserveCase", "preserve-replace-case", "Preserve case"],
  ["replaceFromCaret", "replace-from-caret", "Replace all from caret in current document"],
  ["closeAfterReplaceAll", "close-after-replace-all", "Close after replacing all"],
];

class FindPanel implements Panel {
  readonly dom: HTMLElement;
  private readonly search: HTMLInputElement;
  private readonly replace: HTMLInputElement;
  private readonly caseBox: HTMLInputElement;
  private readonly reBox: HTMLInputElement;
  private readonly wordBox: HTMLInputElement;
  private readonly scope: HTMLSelectElement;
  private readonly dialect: HTMLSelectElement;
  private readonly help: HTMLButtonElement;
  private readonly columns: HTMLButtonElement;
  private readonly flags = new Map<SearchFlag, HTMLInputElement>();
  private readonly needsPattern: HTMLButtonElement[] = [];
  private readonly replaceSide: HTMLElement;
  private readonly count: HTMLElement;
  private readonly walks: Record<HistoryKind, HistoryWalk> = { find: new HistoryWalk("find"), replace: new HistoryWalk("replace") };
  private query: SearchQuery;

  constructor(private readonly view: EditorView) {
    this.query = getSearchQuery(view.state);
    const run = (action: () => unknown) => () => void runCommand(action);

    this.search = el("input", {
      className: "cm-textfield",
      attrs: { name: "search", placeholder: "Find", "aria-label": "Find", "main-field": "true", form: "" },
    });
    this.replace = el("input", { className: "cm-textfield", attrs: { name: "replace", placeholder: "Replace", "aria-label": "Replace", form: "" } });
    const matchCase = checkbox("case", "Match case");
    const regex = checkbox("re", "Regex");
    const word = checkbox("word", "Whole word");
    this.caseBox = matchCase.box;
    this.reBox = regex.box;
    this.wordBox = word.box;

    const findHistory = button("find-history", "History");
    findHistory.setAttribute("aria-label", "Find history");
    findHistory.addEventListener("click", run(() => pickHistory("find", this.search)));

    this.scope = el("select", { attrs: { name: "find-scope", "aria-label": "Find scope" } });
    for (const [value, label] of scopeOptions) this.scope.append(el("option", { text: label, attrs: { value } }));
    this.scope.addEventListener("change", () => {
      const wanted = this.scope.value as Scope;
      this.scope.value = searchSettings().scope;
      void runCommand(() => chooseScope(wanted, view));
    });
    this.columns = button("find-columns", "Columns…");
    this.columns.addEventListener("click", run(() => searchColumnsPrompt()));

    this.dialect = el("select", { attrs: { name: "regex-dialect", "aria-label": "Regular expression dialect" } });
    for (const [value, label] of dialectLabels) this.dialect.append(el("option", { text: label, attrs: { value } }));
    this.dialect.addEventListener("change", () => chooseDialect(this.dialect.value as Dialect));
    this.help = button("regex-help", "Regex help");
    this.help.addEventListener("click", run(() => showMessageDialog(regexHelpText(searchSettings().dialect, "editor"), regexHelpTitle)));

    const optionLabels = this.optionBoxes(flagBoxes);

    const next = button("next", "Next", "Find next. Shift-click to select through the next match.");
    const prev = button("prev", "Previous", "Find previous. Shift-click to select through the previous match.");
    next.addEventListener("click", (e) => this.find(1, e.shiftKey));
    prev.addEventListener("click", (e) => this.find(-1, e.shiftKey));
    const selectAll = button("select", "Select all");
    selectAll.addEventListener("click", run(() => this.withHistory(() => selectAllInScope(view))));
    const countButton = button("count", "Count all");
    countButton.addEventListener("click", run(() => this.withHistory(() => countAll(view))));
    const tools = contributions.last(panelLineTools);
    const listLines = button("list-lines", "List lines");
    listLines.addEventListener("click", run(() => this.withHistory(() => contributions.last(panelLineTools)?.listLines(view))));
    const filterLines = button("filter-lines", "Filter lines");
    filterLines.setAttribute("aria-haspopup", "menu");
    filterLines.addEventListener("click", () => {
      const provider = contributions.last(panelLineTools);
      if (provider) showPopupMenu(null, filterLines, provider.filterMenu(view), { label: "Filter lines", placement: "below" });
    });
    listLines.hidden = filterLines.hidden = !tools;
    this.count = el("span", { className: "find-count", attrs: { role: "status" } });
    this.needsPattern.push(next, prev, selectAll, countButton, listLines, filterLines);

    const replaceOne = button("replace", "Replace");
    replaceOne.addEventListener("click", run(() => this.withHistory(() => replaceNext(), true)));
    const replaceAll = button("replaceAll", "Replace all");
    replaceAll.addEventListener("click", run(() => this.withHistory(() => replaceAllCommand(), true)));
    this.needsPattern.push(replaceOne, replaceAll);
    const swap = button("swap-find-replace", "Swap Find and Replace");
    swap.addEventListener("click", run(() => swapFindReplace(view)));
    const replaceHistory = button("replace-history", "History");
    replaceHistory.setAttribute("aria-label", "Replace history");
    replaceHistory.addEventListener("click", run(() => pickHistory("replace", this.replace)));
    const replaceOptions = this.optionBoxes(replaceFlagBoxes);
    this.replaceSide = el(
      "div",
      { className: "find-replace-side" },
      this.replace,
      replaceHistory,
      favoritesButton("Replace", () => this.replace),
      replaceOne,
      replaceAll,
      swap,
      ...replaceOptions,
    );

    const close = button("close", "×");
    close.setAttribute("aria-label", "Close");
    close.addEventListener("click", () => {
      closeSearchPanel(view);
      view.focus();
    });

    this.dom = el(
      "div",
      { className: "cm-search" },
      el(
        "div",
        { className: "find-side" },
        this.search,
        findHistory,
        favoritesButton("Find", () => this.search),
        this.scope,
        this.columns,
        matchCase.label,
        regex.label,
        this.dialect,
        this.help,
        word.label,
        ...optionLabels,
        el("span", { className: "find-nav" }, next, prev),
        selectAll,
        countButton,
        listLines,
        filterLines,
        this.count,
      ),
      this.replaceSide,
      close,
    );

    for (const field of [this.search, this.replace]) field.addEventListener("input", () => this.commit(field));
    for (const box of [this.caseBox, this.reBox, this.wordBox]) box.addEventListener("change", () => this.commit());
    this.dom.addEventListener("keydown", (e) => this.keydown(e));
    // Every button but Close and Swap puts the find text into its history first.
    this.dom.addEventListener(
      "click",
      (e) => {
        const pressed = e.target instanceof Element ? e.target.closest("button") : null;
        if (pressed && pressed.name !== "close" && pressed.name !== "swap-find-replace") addToHistory("find", this.search.value);
      },
      { capture: true },
    );
    this.fill();
    this.refreshControls(view.state);
  }

  /** The boxes of on/off options, each following and setting its option. */
  private optionBoxes(list: readonly [SearchFlag, string, string][]): HTMLElement[] {
    return list.map(([flag, name, text]) => {
      const { label, box } = checkbox(name, text);
      this.flags.set(flag, box);
      box.addEventListener("change", () => setSearchFlag(flag, box.checked));
      return label;
    });
  }

  private find(direction: 1 | -1, extend: boolean): void {
    void runCommand(() => this.withHistory(() => findStep(direction, { extend })));
  }

  /** Runs a panel action after the find field's text (and with `replacing` the replace field's) went into its history. */
  private async withHistory(action: () => unknown, replacing = false): Promise<void> {
    addToHistory("find", this.search.value);
    if (replacing) addToHistory("replace", this.replace.value);
    await action();
  }

  private keydown(e: KeyboardEvent): void {
    const target = e.target;
    if (e.key === "Escape") {
      e.preventDefault();
      closeSearchPanel(this.view);
      this.view.focus();
      return;
    }
    if (target !== this.search && target !== this.replace) return;
    const field = target as HTMLInputElement;
    if (e.key === "Enter" && !e.altKey && !e.ctrlKey && !e.metaKey) {
      e.preventDefault();
      if (field === this.search) this.find(e.shiftKey ? -1 : 1, false);
      else void runCommand(() => this.withHistory(() => replaceNext(), true));
      return;
    }
    if ((e.key === "ArrowUp" || e.key === "ArrowDown") && !e.altKey && !e.ctrlKey && !e.shiftKey) {
      const walk = this.walks[field === this.search ? "find" : "replace"];
      const text = walk.step(e.key === "ArrowUp" ? 1 : -1, field.value);
      e.preventDefault();
      if (text === undefined) return;
      field.value = text;
      this.commit(field, true);
      field.select();
    }
  }

  /** Makes the fields' query the view's query. */
  private commit(field?: HTMLInputElement, fromHistory = false): void {
    if (field && !fromHistory) this.walks[field === this.search ? "find" : "replace"].reset();
    const query = new SearchQuery({
      search: this.search.value,
      replace: this.replace.value,
      caseSensitive: this.caseBox.checked,
      regexp: this.reBox.checked,
      wholeWord: this.wordBox.checked,
    });
    if (query.eq(this.query)) return;
    this.query = query;
    this.view.dispatch({ effects: setSearchQuery.of(query) });
    shareQuery(this.view, query);
  }

  private fill(): void {
    const q = this.query;
    this.search.value = q.search;
    this.replace.value = q.replace;
    this.caseBox.checked = q.caseSensitive;
    this.reBox.checked = q.regexp;
    this.wordBox.checked = q.wholeWord;
  }

  /** Follows the settings, the query and the document's editability. */
  refreshControls(state: EditorState): void {
    const s = searchSettings();
    this.scope.value = s.scope;
    this.columns.textContent = s.columns ? `Columns ${columnText(s.columns)}…` : "Columns…";
    this.dialect.value = s.dialect;
    const regex = this.reBox.checked;
    this.dialect.disabled = !regex;
    this.help.hidden = this.help.disabled = !regex;
    for (const [flag, box] of this.flags) box.checked = searchFlag(flag);
    const special = this.flags.get("special")!;
    special.disabled = regex;
    special.parentElement!.title = markerTooltip(s.marker);
    for (const b of this.needsPattern) b.disabled = this.search.value === "";
    this.replaceSide.hidden = isReadOnlyState(state);
  }

  update(u: ViewUpdate): void {
    for (const tr of u.transactions) {
      for (const effect of tr.effects) {
        if (effect.is(setSearchQuery) && !effect.value.eq(this.query)) {
          this.query = effect.value;
          this.fill();
        }
      }
    }
    const queryChanged = u.transactions.some((tr) => tr.effects.some((e) => e.is(setSearchQuery)));
    if (u.docChanged || queryChanged) this.count.textContent = "";
    this.refreshControls(u.state);
  }

  get top(): boolean {
    return false;
  }
}

export function chooseDialect(dialect: Dialect): void {
  setDialect(dialect);
  clearCountLabels();
  forgetEmptyMatch();
  refreshSearchViews();
}

/** The panel the search extension shows. */
export const createFindPanel = (view: EditorView): Panel => new FindPanel(view);

export { readHistory };
