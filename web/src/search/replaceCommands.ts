// Replace next, Replace all, Replace all in selection, Replace in open tabs
// and Swap: each an undoable transaction of the editor, nothing written.

import { getSearchQuery, SearchQuery, setSearchQuery, closeSearchPanel, openSearchPanel } from "@codemirror/search";
import { EditorSelection, type EditorState } from "@codemirror/state";
import { type EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { isReadOnlyState } from "../editor/setup";
import { confirmDialog, showMessage } from "../frame/api";
import * as ops from "../tabs/operations";
import { focusedView, refreshStrip } from "../tabs/render";
import { checkpoint, documentChanged } from "../tabs/points";
import type { Tab } from "../tabs/tab";
import { grouped } from "../text/numbers";
import type { SearchRange } from "./engine";
import { activeView, buildEffective, findStep, matchCount, scoped, scopeRanges } from "./find";
import { searchFlag, searchSettings } from "./options";
import { searching, searchStepRecorded } from "./points";
import { searchMove, type EffectiveQuery } from "./query";
import { collectEdits, freshBudget, maxReplacement, oneTooLargeText, replacementFor, type Edit } from "./replace";

export const replaceAllEvent = "input.replace.all";
export const invalidReplaceText = "Enter a valid search and replacement first.";

function editableView(): EditorView | undefined {
  const view = activeView();
  const tab = ops.tabQueries.active();
  return !tab || tab.readOnly || isReadOnlyState(view.state) ? undefined : view;
}

function apply(view: EditorView, edits: readonly Edit[], selection?: EditorSelection): void {
  searching("scoped", () =>
    view.dispatch({ changes: edits as Edit[], userEvent: replaceAllEvent, selection, annotations: searchMove.of(true), scrollIntoView: true }),
  );
}

/** Replace next: the selected match is replaced, then Find next runs in the same scope. */
export async function replaceNext(): Promise<void> {
  const view = editableView();
  if (!view) return;
  const query = getSearchQuery(view.state);
  if (!query.valid) {
    if (!document.activeElement?.closest(".cm-search")) openSearchPanel(view);
    showMessage("Enter a valid search first.");
    return;
  }
  const scope = searchSettings().scope === "selected" ? "selected" : "document";
  const effective = await buildEffective(view, query, true);
  const state = view.state;
  const main = state.selection.main;
  const search = scoped(state, effective, scopeRanges(state, scope));
  const at = search.next(main.from);
  let replaced = false;
  if (at && at.from === main.from && at.to === main.to) {
    const insert = replacementFor(effective, at, searchFlag("preserveCase"));
    if (insert.length > maxReplacement) throw oneTooLargeText;
    searching("scoped", () =>
      view.dispatch({
        changes: { from: at.from, to: at.to, insert },
        selection: EditorSelection.cursor(at.from + insert.length),
        userEvent: "input.replace",
        annotations: searchMove.of(true),
      }),
    );
    replaced = true;
  }
  contributions.notify(searchStepRecorded, "Replace next", query);
  const after = scoped(view.state, effective, scopeRanges(view.state, scope));
  if (!replaced && !after.next(view.state.selection.main.to) && !after.next(0)) {
    showMessage("No replaceable match in scope.");
    return;
  }
  await findStep(1, { scope });
}

/** Replace all in the document (from the caret with that option); the "selected" scope replaces in the selection. */
export async function replaceAllCommand(): Promise<void> {
  const view = editableView();
  if (!view) return;
  if (searchSettings().scope === "selected") {
    await replaceAllInSelection();
    return;
  }
  const query = getSearchQuery(view.state);
  if (!query.valid) {
    openSearchPanel(view);
    showMessage("Enter a valid search first.");
    return;
  }
  const effective = await buildEffective(view, query, true);
  const state = view.state;
  const from = searchFlag("replaceFromCaret") ? state.selection.main.from : 0;
  const edits = collectEdits(scoped(state, effective), searchFlag("preserveCase"), freshBudget(), from);
  contributions.notify(searchStepRecorded, "Replace all", query);
  finishReplaceAll(view, edits);
}

function finishReplaceAll(view: EditorView, edits: readonly Edit[]): void {
  if (edits.length === 0) {
    showMessage("No changes to make in scope.");
    return;
  }
  apply(view, edits);
  showMessage(`Replaced ${matchCount(edits.length)}.`);
  if (searchFlag("closeAfterReplaceAll")) {
    closeSearchPanel(view);
    view.focus();
  }
}

const quoted = (text: string) => JSON.stringify(text.slice(0, 100));

interface Snapshot {
  view: EditorView;
  state: EditorState;
  query: SearchQuery;
  settings: string;
}

const snapshot = (view: EditorView): Snapshot => ({
  view,
  state: view.state,
  query: getSearchQuery(view.state),
  settings: JSON.stringify(searchSettings()),
});

function unchanged(before: Snapshot): boolean {
  const view = focusedView();
  return (
    view === before.view &&
    view.state.doc === before.state.doc &&
    view.state.selection.eq(before.state.selection) &&
    getSearchQuery(view.state).eq(before.query) &&
    JSON.stringify(searchSettings()) === before.settings
  );
}

async function validReplaceQuery(view: EditorView): Promise<EffectiveQuery | undefined> {
  const query = getSearchQuery(view.state);
  if (!query.valid) {
    openSearchPanel(view);
    showMessage(invalidReplaceText);
    return undefined;
  }
  return buildEffective(view, query, true);
}

/** "Replace all in selection…": within the search selection or the current selection, after a confirmation. */
export async function replaceAllInSelection(): Promise<void> {
  const view = editableView();
  if (!view) return;
  const effective = await validReplaceQuery(view);
  if (!effective) return;
  const state = view.state;
  const ranges: readonly SearchRange[] =
    searchSettings().scope === "selected"
      ? scopeRanges(state, "selected")!
      : state.selection.ranges.filter((r) => !r.empty).map((r) => ({ from: r.from, to: r.to }));
  if (ranges.length === 0) throw "Select the text to replace within.";
  if (scoped(state, effective, ranges).all(1)?.length === 0) throw "No matches in the selection.";
  const query = getSearchQuery(state);
  const before = snapshot(view);
  const replacement = query.replace === "" ? "empty text" : quoted(query.replace);
  const yes = await confirmDialog(
    `Replace all matches for ${quoted(query.search)} with ${replacement} within the current selection?`,
    "Replace in selection",
  );
  if (!yes) return;
  if (!unchanged(before)) throw "The search or selection changed. Run the command again.";
  const edits = collectEdits(scoped(state, effective, ranges), searchFlag("preserveCase"), freshBudget());
  contributions.notify(searchStepRecorded, "Replace all in selection…", query);
  finishReplaceAll(view, edits);
  view.focus();
}

interface TabEdits {
  tab: Tab;
  state: EditorState;
  edits: Edit[];
}

/** "Replace in open tabs…": every editable text tab, one shared budget, after a confirmation. */
export async function replaceInOpenTabs(): Promise<void> {
  const view = editableView();
  if (!view) return;
  const effective = await validReplaceQuery(view);
  if (!effective) return;
  const active = ops.tabQueries.active();
  const budget = freshBudget();
  const keepCase = searchFlag("preserveCase");
  const plan: TabEdits[] = [];
  for (const tab of ops.tabQueries.tabs()) {
    if (!tab.state || tab.readOnly || tab.hex || tab.saving) continue;
    const state = tab === active ? view.state : tab.state;
    if (isReadOnlyState(state)) continue;
    const edits = collectEdits(scoped(state, effective), keepCase, budget);
    if (edits.length > 0) plan.push({ tab, state, edits });
  }
  if (plan.length === 0) {
    showMessage("No changes to make in open tabs.");
    return;
  }
  const query = getSearchQuery(view.state);
  const total = plan.reduce((n, p) => n + p.edits.length, 0);
  const lines = plan.slice(0, 12).map((p) => `${p.tab.name} — ${grouped(p.edits.length)}`);
  if (plan.length > 12) lines.push(`…and ${grouped(plan.length - 12)} more`);
  const replacement = query.replace === "" ? "empty text" : quoted(query.replace);
  const text = [
    `Replace ${quoted(query.search)} with ${replacement} in open tabs?`,
    "",
    `${grouped(total)} edits across ${grouped(plan.length)} tab(s)`,
    ...lines,
    "",
    "Review the edits in each tab before saving.",
  ].join("\n");
  const settingsBefore = JSON.stringify(searchSettings());
  const yes = await confirmDialog(text, "Replace in open tabs");
  if (!yes) return;
  const now = focusedView();
  const stillSame =
    now === view &&
    getSearchQuery(view.state).eq(query) &&
    JSON.stringify(searchSettings()) === settingsBefore &&
    ops.tabQueries.active() === active &&
    plan.every((p) => ops.tabQueries.tabs().includes(p.tab) && (p.tab === active ? view.state.doc === p.state.doc : p.tab.state?.doc === p.state.doc));
  if (!stillSame) throw "An open tab or the search changed. Run the preview again.";
  for (const p of plan) {
    if (p.tab === active) apply(view, p.edits);
    else {
      p.tab.state = p.tab.state!.update({ changes: p.edits, userEvent: replaceAllEvent }).state;
      contributions.notify(documentChanged, p.tab);
    }
  }
  refreshStrip();
  contributions.notify(checkpoint);
  showMessage(`Applied ${grouped(total)} edits across ${grouped(plan.length)} open tab(s).`);
}

/** Swap: the replace text becomes the pattern and the pattern the replacement. */
export async function swapFindReplace(view: EditorView = activeView()): Promise<void> {
  const q = getSearchQuery(view.state);
  view.dispatch({
    effects: setSearchQuery.of(new SearchQuery({ search: q.replace, replace: q.search, caseSensitive: q.caseSensitive, regexp: q.regexp, wholeWord: q.wholeWord })),
  });
  view.dom.querySelector<HTMLInputElement>(".cm-search input[name=search]")?.focus();
}
