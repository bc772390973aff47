// Where Go to hands over when the active tab has no editor view.

import { point } from "../contributions";
import type { Tab } from "../tabs/tab";

/**
 * A view without an editor that answers Go to for `tab`: the action to run,
 * or undefined when the tab is not its own. `prepared` is set when the caller
 * gave a line text instead of asking.
 */
export const goToWithoutEditor = point<(tab: Tab, prepared: boolean) => (() => unknown) | undefined>("go to without editor");
