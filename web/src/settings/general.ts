// The general settings of the application core, read into one record when
// the page starts. Each feature's other keys are read by that feature.

import { pathElement } from "./readers";
import type { SettingsStore } from "./store";

export const tabLayouts = ["scroll", "multi", "list"] as const;
export const closeTabButtons = ["all", "active", "strip", "none"] as const;
export const tabCloseFocuses = ["next", "previous", "recent"] as const;
export const tabSortsOnOpen = ["off", "name", "path", "extension", "modified"] as const;
export const lineSpacings = ["1", "1.5", "2"] as const;
export const documentMapZooms = ["1", "2", "4", "8", "16"] as const;
export const saveBackups = ["append", "replace"] as const;
export const diskChangeChecks = ["prompt", "reload", "off"] as const;

export const defaultEditorFontSize = 14;

export interface GeneralSettings {
  tabLayout: (typeof tabLayouts)[number];
  tabsAtBottom: boolean;
  showTabBar: boolean;
  showStatusBar: boolean;
  hideSidebar: boolean;
  closeTabButton: (typeof closeTabButtons)[number];
  tabMiddleClose: boolean;
  tabDoubleClose: boolean;
  tabDoubleCreate: boolean;
  tabTooltips: boolean;
  tabStatusIcons: boolean;
  /** The tab colour record as stored, interpreted by the tab strip. */
  tabColors: Record<string, unknown> | undefined;
  tabCloseFocus: (typeof tabCloseFocuses)[number];
  tabSortOnOpen: (typeof tabSortsOnOpen)[number];
  zoom: number;
  disableWheelZoom: boolean;
  lineSpacing: number;
  lineNumbers: boolean;
  disableLineNumbers: boolean;
  countWrappedLines: boolean;
  plainTextMode: boolean;
  codingMode: boolean;
  foldArrows: boolean;
  breadcrumbs: boolean;
  stickyScroll: boolean;
  bracketMatching: boolean;
  selectionMatches: boolean;
  codeSuggestions: boolean;
  colorTooltips: boolean;
  automaticWordCompletion: boolean;
  spellcheck: boolean;
  whitespace: boolean;
  showLineEndings: boolean;
  activeLine: boolean;
  activeColumn: boolean;
  /** Stored records interpreted by the view options. */
  editorBehavior: Record<string, unknown> | undefined;
  indentationSettings: Record<string, unknown> | undefined;
  /** Legacy seeds of the indentation defaults, never written. */
  legacyTabWidth: number | undefined;
  legacyWrap: boolean | undefined;
  wrapLimit: number;
  documentMap: boolean;
  documentMapZoom: number;
  documentMapActiveLine: boolean;
  documentMapBookmarks: boolean;
  documentMapFolds: boolean;
  documentMapMoveCaret: boolean;
  openReadOnly: boolean;
  trimOnSave: boolean;
  saveBackup: (typeof saveBackups)[number] | undefined;
  /** Minutes between auto-saves; 0 is off. */
  autoSaveMinutes: number;
  diskChangeCheck: (typeof diskChangeChecks)[number];
  diskChangeActiveOnly: boolean;
  askOnQuit: boolean;
  quitNoteShown: boolean;
  /** The legacy session JSON, read once at start. */
  legacySession: unknown;
  recent: string[];
  recentFolders: string[];
  recentProjects: string[];
  favoriteFiles: string[];
}

/** The two mode switches alone, for readers that need only the mode (a gutter asks for every drawn line). */
export function readModeKeys(store: SettingsStore): { plainTextMode: boolean; codingMode: boolean } {
  return { plainTextMode: store.flag("plain-text-mode", false), codingMode: store.flag("coding-mode", false) };
}

export function readGeneralSettings(store: SettingsStore, editorFontSize = defaultEditorFontSize): GeneralSettings {
  const flag = (name: string, defaultValue: boolean) => store.flag(name, defaultValue);
  const legacyWrapText = store.text("wrap");
  return {
    tabLayout: store.optionalChoice("tab-layout", tabLayouts) ?? (flag("multi-row-tabs", false) ? "multi" : "scroll"),
    tabsAtBottom: flag("tabs-at-bottom", false),
    showTabBar: flag("show-tab-bar", true),
    showStatusBar: flag("show-status-bar", true),
    hideSidebar: flag("hide-sidebar", false),
    closeTabButton: store.choice("close-tab-button", closeTabButtons, "all"),
    tabMiddleClose: flag("tab-middle-close", true),
    tabDoubleClose: flag("tab-double-close", false),
    tabDoubleCreate: flag("tab-double-create", true),
    tabTooltips: flag("tab-tooltips", true),
    tabStatusIcons: flag("tab-status-icons", true),
    tabColors: store.jsonRecord("tab-colors"),
    tabCloseFocus: store.choice("tab-close-focus", tabCloseFocuses, "next"),
    tabSortOnOpen: store.choice("tab-sort-on-open", tabSortsOnOpen, "off"),
    zoom: store.wholeNumber("zoom", 9, 34, editorFontSize),
    disableWheelZoom: flag("disable-wheel-zoom", false),
    lineSpacing: Number(store.choice("line-spacing", lineSpacings, "1")),
    lineNumbers: flag("line-numbers", true),
    disableLineNumbers: flag("disable-line-numbers", false),
    countWrappedLines: flag("count-wrapped-lines", false),
    ...readModeKeys(store),
    foldArrows: flag("fold-arrows", true),
    breadcrumbs: flag("breadcrumbs", true),
    stickyScroll: flag("sticky-scroll-on", true),
    bracketMatching: flag("bracket-matching", true),
    selectionMatches: flag("selection-matches", true),
    codeSuggestions: flag("code-suggestions", true),
    colorTooltips: flag("color-tooltips", false),
    automaticWordCompletion: flag("automatic-word-completion", false),
    spellcheck: flag("spellcheck", false),
    whitespace: flag("whitespace", false),
    showLineEndings: flag("show-line-endings", false),
    activeLine: flag("active-line", true),
    activeColumn: flag("active-column", false),
    editorBehavior: store.jsonRecord("editor-behavior"),
    indentationSettings: store.jsonRecord("indentation-settings"),
    legacyTabWidth: readLegacyTabWidth(store.text("tab-width")),
    legacyWrap: legacyWrapText === "true" ? true : legacyWrapText === "false" ? false : undefined,
    wrapLimit: store.wholeNumber("wrap-limit", 1, 20000, 4096),
    documentMap: flag("document-map", false),
    documentMapZoom: Number(store.choice("document-map-zoom", documentMapZooms, "1")),
    documentMapActiveLine: flag("document-map-active-line", true),
    documentMapBookmarks: flag("document-map-bookmarks", true),
    documentMapFolds: flag("document-map-folds", true),
    documentMapMoveCaret: flag("document-map-move-caret", false),
    openReadOnly: flag("open-read-only", false),
    trimOnSave: flag("trim-on-save", false),
    saveBackup: store.optionalChoice("save-backup", saveBackups),
    autoSaveMinutes: store.wholeNumber("auto-save-minutes", 1, 1440, 0),
    diskChangeCheck: store.choice("disk-change-check", diskChangeChecks, "prompt"),
    diskChangeActiveOnly: flag("disk-change-active-only", false),
    askOnQuit: flag("ask-on-quit", false),
    quitNoteShown: flag("quit-note-shown", false),
    legacySession: store.json("session-v1"),
    recent: store.jsonList("recent", pathElement, 12),
    recentFolders: store.jsonList("recent-folders", pathElement, 12),
    recentProjects: store.jsonList("recent-projects", pathElement, 12),
    favoriteFiles: store.jsonList("favorite-files", pathElement, 50),
  };
}

function readLegacyTabWidth(text: string | undefined): number | undefined {
  if (text === undefined || !/^\d{1,3}$/.test(text)) return undefined;
  const width = Number(text);
  return width >= 1 && width <= 16 ? width : undefined;
}
