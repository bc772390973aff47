// The toolbar's find box: typing sets the focused view's pattern, Enter and
// Shift+Enter find in the document, Up and Down walk the find history.

import { getSearchQuery, SearchQuery, setSearchQuery } from "@codemirror/search";
import { EditorView } from "@codemirror/view";
import { runCommand } from "../frame/api";
import { focusedView } from "../tabs/render";
import { findStep } from "./find";
import { addToHistory, HistoryWalk } from "./history";

const box = () => document.getElementById("toolbar-find") as HTMLInputElement | null;

/** Shows the focused view's pattern (unless the user is typing in the box). */
export function showToolbarPattern(): void {
  const field = box();
  const view = focusedView();
  if (!field || document.activeElement === field) return;
  field.value = view ? getSearchQuery(view.state).search : "";
}

export function wireToolbarFind(): void {
  const field = box();
  if (!field) return;
  field.setAttribute("aria-label", "Find in document");
  const walk = new HistoryWalk("find");
  const setPattern = () => {
    const view = focusedView();
    if (!view) return;
    const q = getSearchQuery(view.state);
    view.dispatch({
      effects: setSearchQuery.of(
        new SearchQuery({ search: field.value, replace: q.replace, caseSensitive: q.caseSensitive, regexp: q.regexp, wholeWord: q.wholeWord, literal: q.literal }),
      ),
    });
  };
  field.addEventListener("input", () => {
    walk.reset();
    setPattern();
  });
  field.addEventListener("keydown", (e) => {
    if (e.key === "Enter" && !e.ctrlKey && !e.altKey) {
      e.preventDefault();
      addToHistory("find", field.value);
      void runCommand(async () => {
        await findStep(e.shiftKey ? -1 : 1, { scope: "document" });
        field.focus();
      });
    } else if ((e.key === "ArrowUp" || e.key === "ArrowDown") && !e.ctrlKey && !e.altKey && !e.shiftKey) {
      e.preventDefault();
      const text = walk.step(e.key === "ArrowUp" ? 1 : -1, field.value);
      if (text === undefined) return;
      field.value = text;
      setPattern();
      field.select();
    }
  });
}

/** Follows query changes of the focused view. */
export const toolbarPatternSync = EditorView.updateListener.of((u) => {
  if (u.transactions.some((tr) => tr.effects.some((e) => e.is(setSearchQuery))) && u.view === focusedView()) showToolbarPattern();
});
