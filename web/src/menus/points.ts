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

/** Toolbar buttons' pressed states by command identifier: the one of the highest precedence holds. */
export const toolbarPressed = point<PressedState, ReadonlyMap<string, () => boolean>>("toolbar pressed states", {
  combine: (states) => {
    const tests = new Map<string, () => boolean>();
    for (const { id, pressed } of states) if (!tests.has(id)) tests.set(id, pressed);
    return tests;
  },
});
