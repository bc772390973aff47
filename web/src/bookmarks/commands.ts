// The bookmark commands: toggling and naming at the caret, walking between
// bookmarks, bookmarking search matches, and copying, cutting or deleting
// the bookmarked or unbookmarked lines.

import type { EditorState, StateEffect, TransactionSpec } from "@codemirror/state";
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { promptDialog, showMessage } from "../frame/api";
import { writeClipboard } from "../documents/clipboards";
import type { ScopedSearch } from "../search/query";
import { rangeRevealed } from "../tabs/points";
import * as ops from "../tabs/operations";
import { focusedView } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { bookmarkedStarts, hasAny, isBookmarked, neighbour, runRemovals, runsOf, unbookmarkedRemovals, type BookmarkChange } from "./model";
import { bookmarkFlag, bookmarksOf, changeBookmarks } from "./state";

export const noBookmarksText = "No bookmarks in this document.";
export const matchLimit = 200_000;

function needView(): EditorView {
  const view = focusedView();
  if (!view) throw "Open a text document first.";
  return view;
}

/** Applies a bookmark change in a view, and in the other pane unless split bookmarks are independent. */
export function changeIn(view: EditorView, change: BookmarkChange, extra: TransactionSpec = {}): void {
  view.dispatch({ ...extra, effects: changeBookmarks.of(change) });
  if (bookmarkFlag("independentSplit")) return;
  for (const pane of win.panes) if (pane !== view) pane.dispatch({ effects: changeBookmarks.of(change) });
}

/** A change to a tab that may not be shown. */
export function changeInTab(tab: Tab, change: BookmarkChange): void {
  if (tab === win.shown && win.panes.length > 0) {
    const view = win.panes[win.focusedPane] ?? win.panes[0]!;
    changeIn(view, change);
    tab.state = view.state;
    return;
  }
  if (!tab.state) return;
  const effects: StateEffect<unknown>[] = [changeBookmarks.of(change)];
  tab.state = tab.state.update({ effects }).state;
  if (tab.splitPanes && !bookmarkFlag("independentSplit")) {
    const [a, b] = tab.splitPanes.states;
    tab.splitPanes = { ...tab.splitPanes, states: [a.update({ effects }).state, b.update({ effects }).state] };
  }
}

const caretPosition = (state: EditorState) => {
  const head = state.selection.main.head;
  return bookmarkFlag("column") ? head : state.doc.lineAt(head).from;
};

/** "Add or remove bookmark" at the caret. */
export async function toggleBookmark(): Promise<void> {
  const view = needView();
  const state = view.state;
  const position = caretPosition(state);
  const start = state.doc.lineAt(position).from;
  if (bookmarkFlag("promptName") && !isBookmarked(bookmarksOf(state), start)) {
    const name = await promptDialog({ title: "Add bookmark", label: "Name", accept: "Add" });
    if (name === undefined) return;
    if (view.state.doc !== state.doc || isBookmarked(bookmarksOf(view.state), start)) return;
    changeIn(view, { kind: "toggle", position });
    if (name.trim()) changeIn(view, { kind: "name", position: start, name: name.trim() });
  } else changeIn(view, { kind: "toggle", position });
  view.focus();
}

/** The gutter's click: a bookmark on that line (at the caret when the caret is on it). */
export function toggleAtLine(view: EditorView, lineStart: number): void {
  const head = view.state.selection.main.head;
  const onLine = view.state.doc.lineAt(head).from === lineStart;
  changeIn(view, { kind: "toggle", position: onLine && bookmarkFlag("column") ? head : lineStart });
  view.focus();
}

/** Next (1) or previous (-1) bookmark; `extend` keeps the anchor. */
export function stepBookmark(direction: 1 | -1, extend = false): void {
  const view = needView();
  const state = view.state;
  const set = bookmarksOf(state);
  const main = state.selection.main;
  const line = neighbour(set, state.doc.lineAt(main.head).from, direction);
  if (line === undefined) throw noBookmarksText;
  const target = bookmarkFlag("column") ? (set.anchors.get(line) ?? line) : line;
  const tab = ops.tabQueries.active();
  if (tab) contributions.notify(rangeRevealed, tab, target, target);
  view.dispatch({
    selection: extend ? EditorSelection.single(main.anchor, target) : EditorSelection.cursor(target),
    effects: EditorView.scrollIntoView(target, { y: "center" }),
    userEvent: "select.bookmark",
  });
}

/** "Edit bookmark name…" for the caret's line (or the given line). */
export async function editBookmarkName(lineStart?: number): Promise<void> {
  const view = needView();
  const state = view.state;
  const start = lineStart ?? state.doc.lineAt(state.selection.main.head).from;
  const set = bookmarksOf(state);
  if (!isBookmarked(set, start)) throw "Add a bookmark on this line first.";
  const name = await promptDialog({
    title: "Edit bookmark name",
    label: "Name",
    initial: set.names.get(start) ?? "",
    accept: "Apply",
    hint: "Leave the name empty to clear it.",
  });
  if (name === undefined || view.state.doc !== state.doc) return;
  changeIn(view, { kind: "name", position: start, name: name.trim() });
}

/** The line starts of every line a match covers (at most `matchLimit` matches and lines). */
export function matchLines(search: ScopedSearch): { lines: number[]; limited: boolean } {
  const doc = search.state.doc;
  const lines: number[] = [];
  let limited = false;
  let matches = 0;
  let lastLine = -1;
  search.visit(0, doc.length, (m) => {
    if (limited) return;
    if (++matches > matchLimit) {
      limited = true;
      return;
    }
    const first = doc.lineAt(m.from).number;
    const last = m.to > m.from ? doc.lineAt(m.to - 1).number : first;
    for (let n = Math.max(first, lastLine + 1); n <= last; n++) {
      if (lines.length >= matchLimit) {
        limited = true;
        return;
      }
      lines.push(doc.line(n).from);
      lastLine = n;
    }
  });
  return { lines, limited };
}

/** Search bookmarks on every line holding a match; the status names the count. */
export function bookmarkSearchLines(tab: Tab, search: ScopedSearch): void {
  const { lines, limited } = matchLines(search);
  if (lines.length === 0) {
    showMessage("No matches to bookmark.");
    return;
  }
  changeInTab(tab, { kind: "addSearch", lines });
  showMessage(`Bookmarked ${lines.length} matching line(s).${limited ? " Refine the search to process more matches." : ""}`);
}

function bookmarkedLineNumbers(state: EditorState): number[] {
  return bookmarkedStarts(bookmarksOf(state)).map((p) => state.doc.lineAt(p).number);
}

function lineBreakOf(): string {
  const tab = ops.tabQueries.active();
  return tab?.eol ?? "\n";
}

/** Copy (and for "cut" or "delete", remove) every bookmarked line. */
export async function bookmarkedLinesCommand(kind: "copy" | "cut" | "delete"): Promise<void> {
  const view = needView();
  const state = view.state;
  if (!hasAny(bookmarksOf(state))) throw noBookmarksText;
  const numbers = bookmarkedLineNumbers(state);
  if (kind !== "delete") {
    const text = numbers.map((n) => state.doc.line(n).text).join(lineBreakOf());
    await writeClipboard(text);
    if (kind === "copy") {
      showMessage(`Copied ${numbers.length} bookmarked line(s).`);
      return;
    }
    if (view.state.doc !== state.doc || focusedView() !== view) throw "Copied bookmarked lines. Cut canceled because the editor changed.";
  }
  const changes = runRemovals(state.doc, runsOf(numbers)).map((r) => ({ from: r.from, to: r.to }));
  changeIn(view, { kind: "clear" }, { changes, userEvent: "delete.bookmarkedLines" });
  showMessage(`${kind === "cut" ? "Cut" : "Deleted"} ${numbers.length} bookmarked line(s).`);
}

/** "Delete all unbookmarked lines". */
export function deleteUnbookmarked(): void {
  const view = needView();
  const state = view.state;
  const numbers = bookmarkedLineNumbers(state);
  if (numbers.length === 0) throw "Bookmark the lines you want to keep first.";
  const changes = unbookmarkedRemovals(state.doc, numbers);
  view.dispatch({ changes, userEvent: "delete.unbookmarkedLines" });
}

export function clearSearchBookmarks(): void {
  changeIn(needView(), { kind: "clearSearch" });
}

export function clearBookmarks(): void {
  changeIn(needView(), { kind: "clear" });
}

export const activeHasBookmarks = () => {
  const view = focusedView();
  return !!view && hasAny(bookmarksOf(view.state));
};
