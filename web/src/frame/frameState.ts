// Frame classes from the settings, the status bar and the window title.

import { contributions } from "../contributions";
import { currentWindow } from "../shell/bridge";
import type { GeneralSettings } from "../settings/general";
import { showMessage } from "./messageLine";
import { statusBarItems, toolbarRefresh } from "./points";
import { statusBarText, windowTitle, type TabStatus } from "./statusText";

export function applyFrameSettings(app: HTMLElement, general: GeneralSettings): void {
  app.classList.toggle("hide-tab-bar", !general.showTabBar);
  app.classList.toggle("hide-status-bar", !general.showStatusBar);
  app.classList.toggle("hide-sidebar", general.hideSidebar);
  app.classList.toggle("hide-line-numbers", general.disableLineNumbers || !general.lineNumbers);
  app.classList.toggle("tabs-at-bottom", general.tabsAtBottom);
  const root = document.documentElement.style;
  root.setProperty("--editor-font-size", `${general.zoom}px`);
  root.setProperty("--editor-line-spacing", String(general.lineSpacing));
  document.getElementById("coding-mode")?.setAttribute("aria-pressed", String(general.codingMode && !general.plainTextMode));
  document.getElementById("plain-text")?.setAttribute("aria-pressed", String(general.plainTextMode));
}

/** Refreshes `cursor` from the active tab's state. */
export function refreshStatusBar(tab: TabStatus | null): void {
  const cursor = document.getElementById("cursor");
  const text = statusBarText(tab);
  // An unchanged text is not written again: every write lays the page out anew.
  if (cursor && cursor.textContent !== text) cursor.textContent = text;
  for (const item of contributions.all(statusBarItems)) item.refresh?.(tab);
}

let shownTitle: string | undefined;

/** Sets the page and native window titles, the native one only when it changes. */
export function refreshWindowTitle(tab: { name: string; modified: boolean } | null): void {
  const title = windowTitle(tab);
  if (title === shownTitle) return;
  shownTitle = title;
  document.title = title;
  currentWindow.setTitle(title).catch((error: unknown) => showMessage(String(error)));
}

/** The toolbar's find box and layout select work only on editable text outside the hex view. */
export function refreshToolbarState(editableText: boolean): void {
  for (const id of ["toolbar-find", "split"]) {
    const control = document.getElementById(id) as HTMLInputElement | HTMLSelectElement | null;
    if (control) control.disabled = !editableText;
  }
  contributions.notify(toolbarRefresh);
}

export interface JsonError {
  line: number;
  column: number;
  message: string;
}

let jsonErrorClick: (() => void) | undefined;

/** Shows the JSON checker's error in the status bar (null hides it); clicking runs `goTo`. */
export function setJsonError(error: JsonError | null, goTo?: () => void): void {
  const button = document.getElementById("json-error");
  if (!button) return;
  if (!button.dataset.bound) {
    button.dataset.bound = "true";
    button.addEventListener("click", () => jsonErrorClick?.());
  }
  jsonErrorClick = goTo;
  if (error === null) {
    if (!button.hidden) button.hidden = true;
    return;
  }
  button.hidden = false;
  button.textContent = `JSON error at ${error.line}:${error.column}`;
  button.setAttribute("aria-label", `JSON error at line ${error.line}, column ${error.column}: ${error.message}. Go to it`);
  button.title = `${error.message}. Click to go to it.`;
}
