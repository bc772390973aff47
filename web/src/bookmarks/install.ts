// Bookmarks join the page: the set and gutter in every text state, the
// Search, Settings and View rows, the gutter menu, search bookmarks for
// Find, keeping bookmarks with the file, and the bookmark viewer.

import "./bookmarks.css";
import type { EditorView } from "@codemirror/view";
import { toggleLabel } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { editorExtensions } from "../editor/setup";
import { frameBuilt, runCommand, showPopupMenu, toolbarRefresh } from "../frame/api";
import { menuRows, type RowProvider } from "../menus/model";
import { searchBookmarks } from "../search/points";
import { settings } from "../settings/store";
import { editorActive, editorEditable } from "../tabs/enabling";
import { afterRender, documentChanged, fileLayoutRestored, fileLayoutSaved, tabRecordParts } from "../tabs/points";
import { EditorView as View } from "@codemirror/view";
import {
  activeHasBookmarks,
  bookmarkedLinesCommand,
  bookmarkSearchLines,
  changeInTab,
  clearBookmarks,
  clearSearchBookmarks,
  deleteUnbookmarked,
  editBookmarkName,
  stepBookmark,
  toggleAtLine,
  toggleBookmark,
} from "./commands";
import { isBookmarked } from "./model";
import { layoutRecordPart, restoreFileLayout, saveFileLayout } from "./persistence";
import { bookmarkExtensions, bookmarkFlag, bookmarkSettings, bookmarksOf, changeBookmarks, repaintBookmarks, type BookmarkSetting } from "./state";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { bookmarkPicker, hideViewer, queueViewerRefresh, restoreViewer, showViewer, viewerShown } from "./viewer";
import { editorViews } from "../search/highlight";
import { bookmarkMatchingLines } from "./matching";

const row = (label: string, action: () => unknown, enabled: () => boolean = editorActive, id?: string): RowProvider => () => ({ label, id, enabled, action });

const codingMode = () => settings().flag("coding-mode", false);

/** The gutter shows when its setting is on, and always in coding mode. */
function applyGutterSetting(): void {
  document.body.classList.toggle("hide-bookmark-gutter", !bookmarkFlag("gutter") && !codingMode());
}

/** Turning independent split bookmarks off gives the other pane the focused pane's set. */
function shareFocusedSet(): void {
  const focused = focusedView();
  if (!focused) return;
  const set = bookmarksOf(focused.state);
  for (const pane of win.panes) if (pane !== focused) pane.dispatch({ effects: changeBookmarks.of({ kind: "replace", set }) });
}

function setFlag(name: BookmarkSetting, on: boolean): void {
  settings().setFlag(bookmarkSettings[name][0], on);
  if (name === "independentSplit" && !on) shareFocusedSet();
  applyGutterSetting();
  for (const view of editorViews()) view.dispatch({ effects: repaintBookmarks.of(null) });
  queueViewerRefresh();
}

const settingRow = (name: BookmarkSetting, text: string): RowProvider => () => ({
  label: toggleLabel(bookmarkFlag(name), text),
  id: text,
  action: () => setFlag(name, !bookmarkFlag(name)),
});

const editableBookmarks = () => editorEditable() && activeHasBookmarks();

function gutterMenu(view: EditorView, lineStart: number, event: MouseEvent): void {
  const bookmarked = () => isBookmarked(bookmarksOf(view.state), lineStart);
  showPopupMenu(event, view.dom, [
    { label: "Toggle bookmark", action: () => toggleAtLine(view, lineStart) },
    { label: "Edit bookmark name…", action: () => editBookmarkName(lineStart), enabled: bookmarked },
    { label: "Hide bookmark gutter", action: () => setFlag("gutter", false) },
    null,
    { label: "Clear bookmarks", action: clearBookmarks },
    { label: "Clear search bookmarks", action: clearSearchBookmarks },
    { label: "Copy all bookmarked lines", action: () => bookmarkedLinesCommand("copy") },
    { label: "Cut all bookmarked lines", action: () => bookmarkedLinesCommand("cut"), enabled: editableBookmarks },
    { label: "Delete all bookmarked lines", action: () => bookmarkedLinesCommand("delete"), enabled: editableBookmarks },
    { label: "Open bookmark viewer", action: showViewer },
  ], { label: "Bookmark gutter actions", placement: "pointer", runner: runCommand });
}

const viewerFollows = View.updateListener.of((u) => {
  if (u.docChanged || u.selectionSet || u.transactions.some((tr) => tr.effects.length > 0)) queueViewerRefresh();
});

export function install(c: Contributions): void {
  c.add(editorExtensions, [bookmarkExtensions({ click: toggleAtLine, menu: gutterMenu }), viewerFollows]);
  c.add(searchBookmarks, {
    bookmarkLine: (tab, state, position) => changeInTab(tab, { kind: "addSearch", lines: [state.doc.lineAt(position).from] }),
    bookmarkMatches: bookmarkSearchLines,
  });
  c.add(fileLayoutSaved, saveFileLayout);
  c.add(fileLayoutRestored, restoreFileLayout);
  c.add(tabRecordParts, layoutRecordPart);
  c.add(afterRender, queueViewerRefresh);
  c.add(documentChanged, queueViewerRefresh);
  c.add(toolbarRefresh, applyGutterSetting);
  c.add(frameBuilt, () => {
    applyGutterSetting();
    restoreViewer();
  });
  c.add(menuRows, {
    menu: "Search",
    rows: {
      "Toggle bookmark": row("Add or remove bookmark", toggleBookmark, editorActive, "Toggle bookmark"),
      "Next bookmark": row("Next bookmark", () => stepBookmark(1)),
      "Previous bookmark": row("Previous bookmark", () => stepBookmark(-1)),
      "Select to next bookmark": row("Select to next bookmark", () => stepBookmark(1, true)),
      "Select to previous bookmark": row("Select to previous bookmark", () => stepBookmark(-1, true)),
      "Bookmark list…": row("Bookmark list…", () => bookmarkPicker("active")),
      "Edit bookmark name…": row("Edit bookmark name…", () => editBookmarkName()),
      "Bookmarks by name…": row("Bookmarks by name…", () => bookmarkPicker("names"), () => true),
      "Bookmarks in open tabs…": row("Bookmarks in open tabs…", () => bookmarkPicker("tabs"), () => true),
      "Bookmark matching lines": row("Bookmark matching lines", bookmarkMatchingLines),
      "Copy all bookmarked lines": row("Copy all bookmarked lines", () => bookmarkedLinesCommand("copy")),
      "Cut all bookmarked lines": row("Cut all bookmarked lines", () => bookmarkedLinesCommand("cut"), editorEditable),
      "Delete all bookmarked lines": row("Delete all bookmarked lines", () => bookmarkedLinesCommand("delete"), editorEditable),
      "Delete all unbookmarked lines": row("Delete all unbookmarked lines", deleteUnbookmarked, editorEditable),
      "Clear search bookmarks": row("Clear search bookmarks", clearSearchBookmarks),
      "Clear bookmarks": row("Clear bookmarks", clearBookmarks),
    },
  });
  c.add(menuRows, {
    menu: "Settings",
    rows: {
      "Prompt for name when adding bookmark": settingRow("promptName", "Prompt for name when adding bookmark"),
      "Bookmark column with line": settingRow("column", "Bookmark column with line"),
      "Highlight entire bookmarked line": settingRow("highlightLine", "Highlight entire bookmarked line"),
      "Display name when hovering over bookmark": settingRow("tooltip", "Display name when hovering over bookmark"),
      "Save bookmarks after closing files": settingRow("save", "Save bookmarks after closing files"),
      "Independent bookmarks for each split window": settingRow("independentSplit", "Independent bookmarks for each split window"),
    },
  });
  c.add(menuRows, {
    menu: "View",
    rows: {
      "Show bookmark gutter": () => ({
        label: bookmarkFlag("gutter") ? "Hide bookmark gutter" : "Show bookmark gutter",
        id: "Show bookmark gutter",
        enabled: () => !codingMode(),
        action: () => setFlag("gutter", !bookmarkFlag("gutter")),
      }),
      "Show bookmark viewer": () => ({
        label: viewerShown() ? "Hide bookmark viewer" : "Show bookmark viewer",
        id: "Show bookmark viewer",
        action: () => (viewerShown() ? hideViewer() : showViewer()),
      }),
    },
  });
}
