// The View and Settings rows of the view options.

import { startCompletion } from "@codemirror/autocomplete";
import { toggleLabel, type MenuItem } from "../commands/menuItem";
import { contributions } from "../contributions";
import type { MenuRows, MenuSubmenu } from "../menus/model";
import { promptDialog } from "../frame/api";
import { settings } from "../settings/store";
import { editorActive, editorEditable, withView } from "../tabs/enabling";
import { tabStrip } from "../tabs/points";
import { win } from "../tabs/window";
import { grouped } from "../text/numbers";
import { applyTabFeatures } from "./features";
import { lineNumbersInEffect, sidebarHidden } from "./modes";
import { mapInEffect, mapOptions, mapShown, toggleMap } from "./documentMap";
import { openIndentationDialog } from "./indentationDialog";
import * as o from "./options";
import { wrapOverride } from "./wrap";

const g = o.general;
const normal = () => o.mode() === "normal";

function flagRow(id: string, label: string, name: string, on: () => boolean, options: Partial<MenuItem> = {}, features = true) {
  return () => ({ label: toggleLabel(on(), label), id, action: () => o.toggleSetting(name, on(), features), ...options });
}

function showHide(id: string, shown: () => boolean, what: string, flip: () => unknown, options: Partial<MenuItem> = {}) {
  return () => ({ label: `${shown() ? "Hide" : "Show"} ${what}`, id, action: flip, ...options });
}

const behaviorRow = (id: string, name: string, defaultValue: boolean, options: Partial<MenuItem> = {}) => () => {
  const value = g().editorBehavior?.[name];
  const on = typeof value === "boolean" ? value : defaultValue;
  return { label: toggleLabel(on, id), id, action: () => o.setEditorBehavior(name, !on), ...options };
};

async function askWrapLimit(): Promise<void> {
  const answer = await promptDialog({
    title: "Maximum soft-wrap column",
    label: "Column limit",
    initial: String(g().wrapLimit),
    accept: "Apply",
    hint: `Enter a column from 1 to ${grouped(20000)}. The pane and file-specific wrap column may still wrap earlier.`,
  });
  if (answer === undefined) return;
  const text = answer.trim();
  const value = /^\d{1,5}$/.test(text) ? Number(text) : NaN;
  if (!(value >= 1 && value <= 20000)) throw `Enter a whole column from 1 to ${grouped(20000)}.`;
  settings().setNumber("wrap-limit", value);
  applyTabFeatures();
}

const view: MenuRows = {
  menu: "View",
  rows: {
    "Status bar visibility": showHide("Status bar visibility", () => g().showStatusBar, "status bar", () =>
      o.toggleSetting("show-status-bar", g().showStatusBar, false)),
    "Toggle sidebar": showHide("Toggle sidebar", () => !sidebarHidden(o.mode(), g().hideSidebar), "sidebar", () =>
      o.toggleSetting("hide-sidebar", g().hideSidebar, false)),
    "File tabs visibility": showHide("File tabs visibility", () => g().showTabBar, "file tabs", () => {
      o.toggleSetting("show-tab-bar", g().showTabBar, false);
      if (g().showTabBar) contributions.last(tabStrip)?.scrollActiveIntoView();
    }),
    "Word wrap": () => {
      const tab = win.active;
      const wraps = tab ? o.tabWraps(tab) : false;
      return { label: `${wraps ? "Disable" : "Enable"} word wrap`, id: "Word wrap", enabled: editorActive, action: o.toggleWordWrap };
    },
    "Use default word wrap for this tab": () => ({
      label: "Use default word wrap for this tab",
      enabled: () => !!win.active && wrapOverride(win.active) !== undefined,
      action: o.useDefaultWrap,
    }),
    "Line numbers": () => {
      const shown = lineNumbersInEffect(o.mode(), g().lineNumbers, g().disableLineNumbers);
      return {
        label: `${shown ? "Hide" : "Show"} line numbers`,
        id: "Line numbers",
        enabled: () => !g().disableLineNumbers,
        action: o.toggleLineNumbers,
      };
    },
    "Active line highlight": showHide("Active line highlight", () => g().activeLine, "active line highlight",
      () => o.toggleSetting("active-line", g().activeLine, false), { enabled: () => o.mode() !== "plain" }),
    "Active column highlight": showHide("Active column highlight", () => g().activeColumn, "active column highlight",
      () => o.toggleSetting("active-column", g().activeColumn)),
    "Show line endings": showHide("Show line endings", () => g().showLineEndings, "line endings",
      () => o.toggleSetting("show-line-endings", g().showLineEndings)),
    "Show whitespace": showHide("Show whitespace", () => g().whitespace, "whitespace",
      () => o.toggleSetting("whitespace", g().whitespace)),
    "Spelling underlines": () => ({
      label: `${g().spellcheck ? "Disable" : "Enable"} spelling underlines`,
      id: "Spelling underlines",
      action: () => o.toggleSetting("spellcheck", g().spellcheck),
    }),
    "Document map": () => ({
      label: mapInEffect() ? "Hide document map" : "Show document map",
      id: "Document map",
      enabled: () => editorActive() && o.mode() !== "coding",
      action: toggleMap,
    }),
    "*document map options": () =>
      mapOptions().map((option): MenuItem => ({
        label: option.checked === undefined ? option.label : toggleLabel(option.checked, option.label),
        id: option.label,
        // View › Panels › Document map options is for the map on screen.
        enabled: () => option.enabled && mapShown(),
        action: option.action,
      })),
    "Toggle split view": () => ({
      label: "Split or unsplit view",
      id: "Toggle split view",
      enabled: editorActive,
      action: () => o.setSplit(win.layout === "single" ? "vertical" : "single"),
    }),
    "Single view": () => ({ label: "Single view", enabled: editorActive, action: () => o.setSplit("single") }),
    "Split side by side": () => ({ label: "Split side by side", enabled: editorActive, action: () => o.setSplit("vertical") }),
    "Split stacked": () => ({ label: "Split stacked", enabled: editorActive, action: () => o.setSplit("horizontal") }),
    "Toggle full screen": () => ({ label: o.fullscreenOn() ? "Exit full screen" : "Full screen", id: "Toggle full screen", action: o.toggleFullscreen }),
    "Zen mode": () => ({ label: o.zenOn() ? "Exit Zen mode" : "Zen mode", id: "Zen mode", action: () => o.setZen(!o.zenOn()) }),
    "Always on top": () => ({
      label: o.alwaysOnTopOn() ? "Turn off always on top" : "Always on top",
      id: "Always on top",
      action: o.toggleAlwaysOnTop,
    }),
  },
};

const settingsRows: MenuRows = {
  menu: "Settings",
  rows: {
    "Coding mode": () => ({ label: toggleLabel(o.mode() === "coding", "Coding mode (every code feature on)"), id: "Coding mode", action: () => o.setMode("coding") }),
    "Plain text mode": () => ({ label: toggleLabel(o.mode() === "plain", "Plain text mode (code extras off)"), id: "Plain text mode", action: () => o.setMode("plain") }),
    "Auto-close quotes, brackets and tags": behaviorRow("Auto-close quotes, brackets and tags", "autoClose", true, { enabled: normal }),
    "Copy and cut current line without selection": behaviorRow("Copy and cut current line without selection", "copyCurrentLine", true),
    "Home always moves to column 1": behaviorRow("Home always moves to column 1", "homeToColumnOne", false),
    "Left Arrow stays on the current line": behaviorRow("Left Arrow stays on the current line", "leftStaysOnLine", false),
    "Automatically copy selected text": behaviorRow("Automatically copy selected text", "copyOnSelection", false),
    "Lock insert mode": behaviorRow("Lock insert mode", "lockInsertMode", false),
    "Double-click selects text between spaces": behaviorRow("Double-click selects text between spaces", "selectTokenOnDoubleClick", true),
    "Disable text drag and drop": behaviorRow("Disable text drag and drop", "disableTextDrag", false),
    "Select lines from the line number gutter": behaviorRow("Select lines from the line number gutter", "selectFromLineNumbers", false),
    "Maximum soft-wrap column": () => ({ label: `Maximum soft-wrap column (${g().wrapLimit})…`, id: "Maximum soft-wrap column", action: askWrapLimit }),
    "Count wrapped lines": flagRow("Count wrapped lines", "Count wrapped lines", "count-wrapped-lines", () => g().countWrappedLines),
    "Disable line numbers": flagRow("Disable line numbers", "Disable line numbers", "disable-line-numbers", () => g().disableLineNumbers, { enabled: normal }, false),
    "Code folding arrows": flagRow("Code folding arrows", "Code folding arrows", "fold-arrows", () => g().foldArrows, { enabled: normal }),
    "Matching bracket highlight": flagRow("Matching bracket highlight", "Matching bracket highlight", "bracket-matching", () => g().bracketMatching, { enabled: normal }),
    "Highlight other copies of the selection": flagRow("Highlight other copies of the selection", "Highlight other copies of the selection", "selection-matches", () => g().selectionMatches, { enabled: normal }),
    "Code suggestions while typing": flagRow("Code suggestions while typing", "Code suggestions while typing", "code-suggestions", () => g().codeSuggestions, { enabled: normal }),
    "Disable mouse wheel zoom": flagRow("Disable mouse wheel zoom", "Disable mouse wheel zoom", "disable-wheel-zoom", () => g().disableWheelZoom, {}, false),
    "Word suggestions while typing": flagRow("Word suggestions while typing", "Word suggestions while typing", "automatic-word-completion", () => g().automaticWordCompletion),
  },
};

const formatRows: MenuRows = {
  menu: "Format",
  rows: {
    "Tab width…": () => ({ label: "Indentation, tabs, and wrap…", id: "Tab width…", action: openIndentationDialog }),
  },
};

const editRows: MenuRows = {
  menu: "Edit",
  rows: {
    "Auto-complete": () => ({ label: "Auto-complete", enabled: editorEditable, editorOnly: true, action: withView(startCompletion) }),
  },
};

export const viewRows: readonly MenuRows[] = [view, settingsRows, formatRows, editRows];
export const viewSubmenus: readonly MenuSubmenu[] = [
  { menu: "View", label: "Document map options", rule: { enabled: () => mapInEffect() && editorActive() } },
];
