// The view options: frame visibility, Zen, full screen, always on top, the
// editor modes and the features they switch, the editor marks, word wrap and
// indentation of each tab.

import { autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { insertNewline, indentLess, indentMore, insertTab } from "@codemirror/commands";
import { bracketMatching, foldGutter, foldKeymap, indentUnit } from "@codemirror/language";
import { highlightSelectionMatches } from "@codemirror/search";
import { EditorState, Prec, type Extension } from "@codemirror/state";
import { EditorView, highlightWhitespace, keymap } from "@codemirror/view";
import { showMessage } from "../frame/api";
import { readGeneralSettings, type GeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { currentWindow } from "../shell/bridge";
import { refreshActiveState } from "../tabs/lifecycle";
import { renderActive } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { applyFeatures, applyTabFeatures, codeFeature, followMode, tabFeature } from "./features";
import { readIndentationSettings, recordFor, wrapColumn, type IndentRecord } from "./indentation";
import { chooseMode, editorMode, featureInEffect, lineNumbersInEffect, modeButtonTitles, modeMessages, sidebarHidden, type EditorMode } from "./modes";
import * as marks from "./marks";
import { cutAt, suggestWords, windowStart, wordResult } from "./wordSuggestions";
import { contributions } from "../contributions";
import { completionSources } from "./points";
import { wrappedRowNumbers } from "./wrappedRows";
import { copyOnSelection, noLineCopy } from "./copyBehavior";
import { setWrapOverride, wrapOverride } from "./wrap";

export const general = (): GeneralSettings => readGeneralSettings(settings());
export const mode = (): EditorMode => editorMode(general());

function behaviorFlag(name: string, defaultValue: boolean): boolean {
  const value = general().editorBehavior?.[name];
  return typeof value === "boolean" ? value : defaultValue;
}

/** The app's classes and the panes' measure after any visibility change. */
export function applyFrame(): void {
  const app = document.getElementById("app");
  const g = general();
  const m = editorMode(g);
  if (app) {
    app.classList.toggle("hide-tab-bar", !g.showTabBar);
    app.classList.toggle("hide-status-bar", !g.showStatusBar);
    app.classList.toggle("hide-sidebar", sidebarHidden(m, g.hideSidebar));
    app.classList.toggle("hide-line-numbers", !lineNumbersInEffect(m, g.lineNumbers, g.disableLineNumbers));
  }
  document.getElementById("surface")?.classList.toggle("hide-active-line", !(g.activeLine && m !== "plain"));
  for (const [id, which] of [["coding-mode", "coding"], ["plain-text", "plain"]] as const) {
    const button = document.getElementById(id);
    if (!button) continue;
    const on = m === which;
    button.classList.toggle("on", on);
    button.setAttribute("aria-pressed", String(on));
    button.title = modeButtonTitles[which][on ? "on" : "off"];
  }
  for (const pane of win.panes) pane.requestMeasure();
  for (const listener of frameListeners) listener();
  refreshActiveState();
}

const frameListeners: Array<() => void> = [];

/** Runs after every frame change (the document map follows the mode). */
export function onFrameApplied(listener: () => void): void {
  frameListeners.push(listener);
}

// The switched features, in the order of the settings table.
function wordSource(context: CompletionContext): CompletionResult | null {
  if (!general().automaticWordCompletion && !context.explicit) return null;
  const state = context.state;
  if (state.readOnly || !state.selection.main.empty) return null;
  const word = context.matchBefore(/[\p{L}\p{N}_][\p{L}\p{M}\p{N}_]*/u);
  const prefixLength = word ? word.to - word.from : 0;
  if (!context.explicit && prefixLength < 2) return null;
  const from = word ? word.from : context.pos;
  const text = state.doc.sliceString(Math.max(0, from - 50_002), from);
  const start = windowStart(text, text.length);
  const before = text.slice(start);
  const cut = from - text.length + start > 0 && cutAt(text, start);
  const words = suggestWords(before, word?.text ?? "", cut);
  if (words.length === 0) return null;
  return wordResult(from, prefixLength, words);
}

function installFeatures(): void {
  followMode(mode);
  codeFeature("fold arrows", () => general().foldArrows, [foldGutter(), keymap.of(foldKeymap)]);
  codeFeature("bracket matching", () => general().bracketMatching, bracketMatching());
  codeFeature("selection matches", () => general().selectionMatches, highlightSelectionMatches());
  codeFeature("auto-close", () => behaviorFlag("autoClose", true), [closeBrackets(), keymap.of(closeBracketsKeymap)]);
  // One completion list: it opens while typing when code or word suggestions are in effect.
  const keys = Prec.high(keymap.of(completionKeymap.filter((b) => b.key !== "Mod-Space" && b.key !== "Ctrl-Space")));
  tabFeature(() => {
    const typing = featureInEffect("code", mode(), general().codeSuggestions) || general().automaticWordCompletion;
    return {
      key: typing ? "typing" : "asked",
      make: () => [autocompletion({ activateOnTyping: typing, override: [wordSource, ...contributions.all(completionSources)], defaultKeymap: false }), keys],
    };
  });
  codeFeature("whitespace", () => general().whitespace, highlightWhitespace(), "own");
  codeFeature("spelling", () => general().spellcheck, EditorView.contentAttributes.of({ spellcheck: "true" }), "own");
  codeFeature("active column", () => general().activeColumn, marks.activeColumn, "own");
  const behaviors: Array<[string, boolean, Extension]> = [
    ["homeToColumnOne", false, marks.homeToColumnOne],
    ["leftStaysOnLine", false, marks.leftStaysOnLine],
    ["selectTokenOnDoubleClick", true, marks.selectTokenOnDoubleClick],
    ["disableTextDrag", false, marks.disableTextDrag],
    ["selectFromLineNumbers", false, marks.selectFromLineNumbers],
  ];
  for (const [name, defaultValue, extension] of behaviors) codeFeature(name, () => behaviorFlag(name, defaultValue), extension, "own");
  codeFeature("copyOnSelection", () => behaviorFlag("copyOnSelection", false), copyOnSelection, "own");
  codeFeature("noLineCopy", () => !behaviorFlag("copyCurrentLine", true), noLineCopy, "own");
  tabFeature((tab) => {
    const shown = general().showLineEndings;
    const mark = marks.lineEndMark(tab.eol, tab.mixedEol);
    return { key: shown ? mark : "", make: () => (shown ? marks.lineEndings(mark) : []) };
  });
  tabFeature((tab) => {
    const wrap = tabWraps(tab);
    const column = wrap ? wrapColumn(indentationOf(tab), general().wrapLimit) : 0;
    return {
      key: wrap ? `wrap ${column}` : "no wrap",
      make: () => (wrap ? [EditorView.lineWrapping, EditorView.contentAttributes.of({ style: `max-width: ${column + 1}ch` })] : []),
    };
  });
  // Wrapped rows are numbered only while the tab wraps.
  tabFeature((tab) => {
    const counting = general().countWrappedLines && tabWraps(tab);
    return { key: counting ? "count" : "", make: () => (counting ? wrappedRowNumbers : []) };
  });
  tabFeature((tab) => {
    const r = indentationOf(tab);
    return { key: JSON.stringify(r), make: () => indentationExtension(r) };
  });
}

function indentationExtension(record: IndentRecord): Extension {
  const unit = record.style === "tabs" ? "\t" : " ".repeat(record.indentWidth);
  const editable = (view: EditorView) => !view.state.readOnly;
  return [
    EditorState.tabSize.of(record.tabWidth),
    indentUnit.of(unit),
    Prec.high(
      keymap.of([
        {
          key: "Tab",
          run: (view) => {
            if (!editable(view)) return false;
            if (view.state.selection.ranges.some((r) => !r.empty)) return indentMore(view);
            if (record.style === "spaces") {
              view.dispatch(view.state.replaceSelection(" ".repeat(record.indentWidth)), { userEvent: "input" });
              return true;
            }
            return insertTab(view);
          },
          shift: (view) => editable(view) && indentLess(view),
        },
        ...(record.autoIndent ? [] : [{ key: "Enter", run: (view: EditorView) => editable(view) && insertNewline(view) }]),
      ]),
    ),
  ];
}

export function indentationOf(tab: Tab): IndentRecord {
  const g = general();
  return recordFor(readIndentationSettings(g.indentationSettings, g.legacyTabWidth, g.legacyWrap), tab.name);
}

export function tabWraps(tab: Tab): boolean {
  return wrapOverride(tab) ?? indentationOf(tab).wrap;
}

// Commands

function flip(name: string, on: boolean): void {
  settings().setFlag(name, on);
}

export function setMode(chosen: "plain" | "coding"): void {
  const next = chooseMode(mode(), chosen);
  flip("plain-text-mode", next.plainTextMode);
  flip("coding-mode", next.codingMode);
  applyFeatures();
  applyFrame();
  showMessage(modeMessages[mode()]);
}

/** Flips an on/off key and applies it to the tabs and the frame. */
export function toggleSetting(name: string, current: boolean, features = true): void {
  flip(name, !current);
  if (features) applyFeatures();
  applyFrame();
}

export function toggleLineNumbers(): void {
  const m = mode();
  if (m === "plain") return showMessage("Line numbers stay hidden while Plain text mode is on.");
  if (m === "coding") return showMessage("Line numbers stay on while Coding mode is on.");
  const g = general();
  if (g.disableLineNumbers) return;
  toggleSetting("line-numbers", g.lineNumbers, false);
}

export function setEditorBehavior(name: string, on: boolean): void {
  const record = { ...(general().editorBehavior ?? {}), [name]: on };
  settings().setJson("editor-behavior", record);
  applyFeatures();
}

export function toggleWordWrap(): void {
  const tab = win.active;
  if (!tab || !tab.state) return;
  const wraps = !tabWraps(tab);
  setWrapOverride(tab, wraps);
  applyTabFeatures(tab);
  refreshActiveState();
  showMessage(wraps ? "Word wrap on" : "Word wrap off");
}

export function useDefaultWrap(): void {
  const tab = win.active;
  if (!tab) return;
  setWrapOverride(tab, undefined);
  applyTabFeatures(tab);
  refreshActiveState();
}

let zen = false;

export const zenOn = () => zen;

export function setZen(on: boolean): void {
  zen = on;
  document.getElementById("app")?.classList.toggle("zen", on);
  for (const pane of win.panes) pane.requestMeasure();
  showMessage(on ? "Zen mode. Press Esc to exit." : "Zen mode off.");
}

let fullscreen = false;
let aboveRequest: Promise<unknown> | undefined;
let above = false;

export const fullscreenOn = () => fullscreen;
export const alwaysOnTopOn = () => above;

export async function readFullscreen(): Promise<void> {
  fullscreen = await currentWindow.isFullscreen();
}

export async function toggleFullscreen(): Promise<void> {
  await readFullscreen();
  await currentWindow.setFullscreen(!fullscreen);
  fullscreen = !fullscreen;
}

export async function toggleAlwaysOnTop(): Promise<void> {
  if (aboveRequest) return;
  aboveRequest = currentWindow.setAlwaysOnTop(!above);
  try {
    await aboveRequest;
    above = !above;
  } finally {
    aboveRequest = undefined;
  }
}

export function setSplit(layout: "single" | "vertical" | "horizontal"): void {
  if (win.layout === layout) return;
  win.layout = layout;
  const select = document.getElementById("split") as HTMLSelectElement | null;
  if (select) select.value = layout;
  renderActive();
}

export { installFeatures };
