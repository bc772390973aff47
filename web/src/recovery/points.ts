// Where neighbouring features join the recovery store: the workspace folder
// and project it keeps, their restore, the legacy session and close guards.

import { point } from "../contributions";
import type { PageContext } from "../frame/points";

export interface WorkspacePlace {
  root?: string;
  projectPath?: string;
}

export interface WorkspaceRestorer {
  /** The folder and project of a restored workspace; failures add notices. */
  restorePlace(place: WorkspacePlace, notices: string[]): Promise<void>;
  /** Fills the workspace tree after the tabs are back; failures add notices. */
  fillTree(notices: string[]): Promise<void>;
}

/** The workspace folder and project file the recovery workspace records. */
export const workspacePlace = point<() => WorkspacePlace>("workspace place");
/** Restores the recorded folder and project; the one installed last is used. */
export const workspaceRestorer = point<WorkspaceRestorer>("workspace restorer");
/** Loads the legacy start-up file list as a session; the one installed last is used. */
export const legacySessionLoader = point<(value: unknown) => Promise<void>>("legacy session loader");
/**
 * Asked before a window closes: "silent" prevents the close without a word, a
 * text prevents it with that message, undefined lets it go on.
 */
export const closeGuards = point<() => string | undefined>("close guards");

/** The theme and accent a restore, hand-over or session carries, to apply; every provider runs. */
export const appearanceRestored = point<(theme: string, accent?: string) => void>("appearance restored");

/**
 * Runs when a close request starts; the function it may give runs once the
 * request has been handled, told whether the window closed.
 */
export const closeHandling = point<(page: PageContext) => ((closed: boolean) => void) | undefined>("close handling");
