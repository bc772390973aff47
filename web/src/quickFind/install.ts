// Quick Find joins the page: its bar, its highlighter in every text state,
// the Search rows, the bar's keys and the hooks Find calls.

import "./quickFind.css";
import type { Contributions } from "../contributions";
import { pageCommands } from "../commands/pageCommands";
import { keyStepsBefore } from "../commands/routing";
import { editorExtensions } from "../editor/setup";
import { menuRows } from "../menus/model";
import { quickFind } from "../search/points";
import { editorActive } from "../tabs/enabling";
import { beforeRender } from "../tabs/points";
import {
  barKey,
  beforeRebuild,
  closeQuickFind,
  quickFindCommand,
  quickFindExtensions,
  quickFindShown,
  repeatQuickFind,
  selectQuickMatches,
  toggleQuickFindFocus,
} from "./bar";

/**
 * Without an editor view Quick Find runs Find: the large-text and hex views
 * take it to their own find boxes, and with no tab it says what to open.
 */
async function openFindInstead(): Promise<void> {
  await pageCommands().byId("Find")?.action?.();
}

export function install(c: Contributions): void {
  c.add(editorExtensions, quickFindExtensions);
  c.add(keyStepsBefore, (event) => barKey(event));
  c.add(beforeRender, beforeRebuild);
  c.add(quickFind, {
    close: () => closeQuickFind({ commit: false, focus: false }),
    repeat: repeatQuickFind,
    selectAll: selectQuickMatches,
  });
  c.add(menuRows, {
    menu: "Search",
    rows: {
      "Quick Find": () => ({ label: "Quick Find", enabled: () => true, action: () => quickFindCommand(openFindInstead) }),
      "Toggle Quick Find focus": () => ({
        label: "Switch between Quick Find and the document",
        id: "Toggle Quick Find focus",
        enabled: () => editorActive() && quickFindShown(),
        action: toggleQuickFindFocus,
      }),
    },
  });
}
