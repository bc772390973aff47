// The frame's contribution points: what features add to the page start, the
// start panel and the toolbar refresh.

import { point } from "../contributions";
import type { GeneralSettings } from "../settings/general";
import type { TabStatus } from "./statusText";

export interface PageContext {
  app: HTMLElement;
  label: string;
  isMainWindow: boolean;
  recoveryStoreName: string;
  general: GeneralSettings;
}

export interface StartActions {
  newDocument: () => unknown;
  openFiles: () => unknown;
  openFolder: () => unknown;
}

/** The start panel's buttons; for each button the last feature that gives one wins. */
export const startActions = point<Partial<StartActions>>("start panel actions");

/** Opens a folder chosen on the start panel as the workspace; every provider runs in order. */
export const workspaceOpeners = point<(folder: string) => unknown>("workspace openers");

/** Runs once the frame's elements exist, before the page asks the shell anything. */
export const frameBuilt = point<(app: HTMLElement) => void>("frame built");

/** Start-up handling (restore, start-up files), run in install order while the page is inert. */
export const startupSteps = point<(page: PageContext) => Promise<void>>("start-up steps");

/** Runs in install order once the window is ready and takes input (hand-overs, start-up files). */
export const readySteps = point<(page: PageContext) => Promise<void>>("ready steps");

/** Runs with every toolbar state refresh (the icon toolbar's own refresh). */
export const toolbarRefresh = point<() => void>("toolbar refresh");

export interface StatusBarItem {
  /** The item's element, made once when the frame is built and placed after the frame's own items. */
  element: () => HTMLElement;
  /** Follows the active tab with every status bar refresh. */
  refresh?: (tab: TabStatus | null) => void;
}

/** Features' status bar items, in install order. */
export const statusBarItems = point<StatusBarItem>("status bar items");
