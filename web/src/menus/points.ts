// Where features join the menu bar and the toolbar beyond their menu rows
// (those go to `menuRows` in model.ts).

import { point } from "../contributions";

/** Focuses the work area after a menu or toolbar choice; true when it took the focus. */
export const workAreaFocus = point<() => boolean>("work area focus");

export interface PressedState {
  /** The toolbar button's command identifier. */
  id: string;
  pressed: () => boolean;
}

/** A toolbar button's pressed state, from the feature that knows it; the one installed last holds. */
export const toolbarPressed = point<PressedState>("toolbar pressed states");
