// Where neighbouring features join Find and Replace: search bookmarks, the
// List lines and Filter lines buttons of the panel, macro steps, the page
// setup's break code and Quick Find.

import type { SearchQuery } from "@codemirror/search";
import type { EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { contributions, point } from "../contributions";
import type { PopupEntry } from "../frame/api";
import type { Tab } from "../tabs/tab";
import type { ScopedSearch } from "./query";

export interface SearchBookmarks {
  /** Puts a search bookmark on the line of `position` in the tab. */
  bookmarkLine(tab: Tab, state: EditorState, position: number): void;
  /** Bookmarks every line holding a match of `search` (at most 200,000 a document). */
  bookmarkMatches(tab: Tab, search: ScopedSearch): void;
}

/** Search bookmarks (the bookmarks feature); without it the bookmark options do nothing. */
export const searchBookmarks = point<SearchBookmarks>("search bookmarks");

export interface LineTools {
  /** List lines: the matching lines of the scoped query. */
  listLines(view: EditorView): unknown;
  /** The entries of the Filter lines menu button. */
  filterMenu(view: EditorView): PopupEntry[];
}

/** The panel's List lines and Filter lines buttons (the line filter); hidden without one. */
export const panelLineTools = point<LineTools>("panel line tools");

/** A search step for a recording macro (step name and the query it ran); every provider runs. */
export const searchStepRecorded = point<(step: string, query: SearchQuery) => void>("search step recorded");

/** How a search command searches: towards the next or previous match, or in a way only its own command step replays. */
export type SearchKind = "next" | "previous" | "scoped";

/** Runs a search with its kind known to a recording macro; the last provider holds. */
export const searchKinds = point<<T>(kind: SearchKind, run: () => T) => T>("search kinds");

/** Runs `run` as a search of the given kind. */
export function searching<T>(kind: SearchKind, run: () => T): T {
  const wrap = contributions.last(searchKinds);
  return wrap ? wrap(kind, run) : run();
}

/** True while a macro plays back (the selected-text option is then off). */
export const macroPlaying = point<() => boolean>("macro playing");

/** The page setup's break code (0 to 127); the last provider holds, 12 without one. */
export const pageBreakCode = point<() => number>("page break code");

export interface QuickFindHooks {
  /** Closes Quick Find (opening Find does). */
  close(): void;
  /** Repeats the Quick Find search when it is open with text; true when it did. */
  repeat(direction: 1 | -1): boolean;
  /** Selects every Quick Find match when it highlights some; undefined when it has no highlight. */
  selectAll(view: EditorView): boolean | undefined;
}

/** Quick Find, when present; the last provider holds. */
export const quickFind = point<QuickFindHooks>("quick find");
