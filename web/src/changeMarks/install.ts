// The change marks join the page: both gutters in every editor state, the git
// base fetched for the active tab, the clean text handed in after each save,
// and their menu rows.

import "./changeMarks.css";
import type { Contributions } from "../contributions";
import { toggleLabel } from "../commands/menuItem";
import { gitHeadText } from "../backend/documents";
import { el, showMessage, statusBarItems } from "../frame/api";
import { editorExtensions } from "../editor/setup";
import { menuRows } from "../menus/model";
import { textWritten } from "../saving/points";
import { readModeKeys } from "../settings/general";
import { settings } from "../settings/store";
import { tabQueries } from "../tabs/operations";
import { afterRender } from "../tabs/points";
import { focusedView } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { baseText, changeLines, gitField, gitMarks, goToLine, hasGitBase, marksSwitched, setGitBase } from "./gitMarks";
import { lineChangeField, lineChangeMarks, resetCleanText, revertAtCaret, setCleanText, stepUnsaved } from "./lineChanges";
import type { EditorState, StateEffect, Text } from "@codemirror/state";
import { editorMode, featureInEffect } from "../view/modes";
import { onFrameApplied } from "../view/options";

const noCommitText = "This file has no committed copy in a git repository.";

const mode = () => editorMode(readModeKeys(settings()));
const gitSetting = () => settings().flag("git-marks", true);
const lineChangesSetting = () => settings().flag("line-changes", false);
/** Git marks follow the code features' rule: never in Plain text mode, always in Coding mode. */
export const gitMarksOn = () => featureInEffect("code", mode(), gitSetting());
/** Line-change marks are on in Coding mode whatever their setting; Plain text mode leaves them. */
export const lineChangesOn = () => featureInEffect("panel", mode(), lineChangesSetting());

interface CachedBase {
  path: string;
  base: Text | null;
  at: number;
}
const cache = new Map<number, CachedBase>();
const fetching = new Set<number>();

/**
 * Gives an effect to every pane of the tab (or its states when it is not
 * shown) whose state `needs` it.
 */
function toEveryState(tab: Tab, effect: StateEffect<unknown>, needs: (state: EditorState) => boolean = () => true): void {
  const panes = win.active === tab ? win.panes.filter((p) => p !== undefined) : [];
  if (panes.length > 0) {
    for (const view of panes) if (needs(view.state)) view.dispatch({ effects: effect });
    return;
  }
  const given = (state: EditorState) => (needs(state) ? state.update({ effects: effect }).state : state);
  if (tab.state) tab.state = given(tab.state);
  if (tab.splitPanes) {
    const [a, b] = tab.splitPanes.states;
    tab.splitPanes.states = [given(a), given(b)];
  }
}

/** A base a state already holds is not given again, so a refresh that finds the same commit dispatches nothing. */
const setBase = (tab: Tab, base: Text | null) =>
  toEveryState(tab, setGitBase.of(base), (state) => (state.field(gitField, false)?.base ?? null) !== base);

/** Fetches the committed text of the active tab unless a fresh enough one is cached. */
export function refreshGitBase(fresh = false): void {
  const tab = tabQueries.active();
  if (!tab || tab.path === null || !tab.state || tab.hex || !gitMarksOn() || fetching.has(tab.id)) return;
  const path = tab.path;
  const cached = cache.get(tab.id);
  if (cached && cached.path === path && performance.now() - cached.at < (fresh ? 2000 : 30000)) {
    setBase(tab, cached.base);
    return;
  }
  fetching.add(tab.id);
  void gitHeadText(path, tab.encoding)
    .catch(() => null)
    .then((text) => {
      fetching.delete(tab.id);
      if (tab.path !== path || !win.tabs.includes(tab)) return;
      const previous = cache.get(tab.id);
      const base = text === null ? null : previous?.base && previous.base.toString() === text.replace(/\r\n?/g, "\n") ? previous.base : baseText(text);
      cache.set(tab.id, { path, base, at: performance.now() });
      setBase(tab, base);
    });
}

/**
 * A state made from a text that is not the tab's clean text (a recovered
 * draft, say) starts its line-change marks from the clean text.
 */
function startFromCleanText(): void {
  const tab = tabQueries.active();
  if (!tab?.state || !tab.clean) return;
  const clean = tab.clean;
  for (const view of win.panes) {
    const value = view?.state.field(lineChangeField, false);
    if (!view || !value || value.previous !== null || value.clean === clean || value.clean.eq(clean)) continue;
    view.dispatch({ effects: resetCleanText.of(clean) });
  }
}

function stepGit(forward: boolean): void {
  const view = focusedView();
  if (!view || !gitMarksOn() || !hasGitBase(view.state)) throw noCommitText;
  const lines = changeLines(view.state);
  if (lines.length === 0) throw "No changes since the last commit.";
  const caret = view.state.doc.lineAt(view.state.selection.main.head).number;
  const target = forward ? (lines.find((l) => l > caret) ?? lines[0]!) : ([...lines].reverse().find((l) => l < caret) ?? lines[lines.length - 1]!);
  goToLine(view, target);
}

function withClean(run: (view: NonNullable<ReturnType<typeof focusedView>>, clean: Text) => void): void {
  const view = focusedView();
  const tab = tabQueries.active();
  if (!view || !tab) return;
  run(view, tab.clean ?? view.state.doc);
}

export function install(c: Contributions): void {
  c.add(editorExtensions, [gitMarks(gitMarksOn), lineChangeMarks(lineChangesOn)]);
  // Each status bar refresh may fetch the base again once the cached one is 30 seconds old.
  c.add(statusBarItems, {
    element: () => el("span", { className: "git-base-refresh", hidden: true }),
    refresh: () => queueMicrotask(() => refreshGitBase()),
  });
  c.add(afterRender, () => {
    refreshGitBase();
    startFromCleanText();
  });
  c.add(textWritten, (tab: Tab, written: Text) => toEveryState(tab, setCleanText.of(written)));
  window.addEventListener("focus", () => refreshGitBase(true));
  // A mode change can put the git marks in effect.
  onFrameApplied(() => refreshGitBase());
  const gitReady = () => gitMarksOn() && hasGitBase(focusedView()?.state);
  c.add(menuRows, {
    menu: "File",
    rows: {
      "Next change since last commit": () => ({ label: "Next change since last commit", enabled: gitReady, action: () => stepGit(true) }),
      "Previous change since last commit": () => ({ label: "Previous change since last commit", enabled: gitReady, action: () => stepGit(false) }),
    },
  });
  c.add(menuRows, {
    menu: "Settings",
    rows: {
      "Git change marks": () => ({
        id: "Git change marks",
        label: toggleLabel(gitSetting(), "Git change marks"),
        enabled: () => mode() === "normal",
        action: () => {
          settings().setFlag("git-marks", !gitSetting());
          for (const view of win.panes) view?.dispatch({ effects: marksSwitched.of(null) });
          if (gitMarksOn()) refreshGitBase(true);
        },
      }),
    },
  });
  c.add(menuRows, {
    menu: "View",
    rows: {
      "Line change markers": () => ({
        id: "Line change markers",
        label: `${lineChangesSetting() ? "Hide" : "Show"} line change markers`,
        enabled: () => mode() !== "coding",
        action: () => {
          settings().setFlag("line-changes", !lineChangesSetting());
          // Every text tab starts again from its clean text, so no marks of a last save remain.
          for (const tab of win.tabs) if (tab.state) toEveryState(tab, resetCleanText.of(tab.clean ?? tab.state.doc));
        },
      }),
    },
  });
  const hasView = () => focusedView() !== null;
  c.add(menuRows, {
    menu: "Edit",
    rows: {
      "Revert change at caret": () => ({
        label: "Revert change at caret",
        enabled: () => hasView() && !tabQueries.active()?.readOnly,
        action: () => withClean(revertAtCaret),
      }),
    },
  });
  c.add(menuRows, {
    menu: "Search",
    rows: {
      "Next unsaved change": () => ({ label: "Next unsaved change", enabled: hasView, action: () => withClean((v, clean) => showMessage(stepUnsaved(v, clean, true))) }),
      "Previous unsaved change": () => ({
        label: "Previous unsaved change",
        enabled: hasView,
        action: () => withClean((v, clean) => showMessage(stepUnsaved(v, clean, false))),
      }),
    },
  });
}
