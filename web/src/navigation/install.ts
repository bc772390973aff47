// Go to, paragraph moves and persistent selection join the page.

import { cursorMatchingBracket, selectMatchingBracket } from "@codemirror/commands";
import type { Contributions } from "../contributions";
import { persistentSelectionOn } from "../editor/persistentSelection";
import { editorExtensions } from "../editor/setup";
import { menuRows } from "../menus/model";
import { editorActive } from "../tabs/enabling";
import { win } from "../tabs/window";
import { refreshActiveState } from "../tabs/lifecycle";
import { focusedView } from "../tabs/render";
import { goToCommand, paragraphMove } from "./goToDialog";
import { persistentSelection, togglePersistentSelection } from "./persistentSelection";

export function install(c: Contributions): void {
  c.add(editorExtensions, persistentSelection);
  c.add(menuRows, {
    menu: "Search",
    rows: {
      "Go to line…": () => ({ label: "Go to…", id: "Go to line…", enabled: () => editorActive() || win.active?.path != null, action: () => goToCommand() }),
      "Next paragraph": () => ({ label: "Next paragraph", enabled: editorActive, action: () => paragraphMove(true) }),
      "Previous paragraph": () => ({ label: "Previous paragraph", enabled: editorActive, action: () => paragraphMove(false) }),
      "Go to matching bracket": () => ({
        label: "Go to matching bracket",
        enabled: editorActive,
        editorOnly: true,
        action: () => {
          const view = focusedView();
          // While the persistent selection is on, it selects up to the bracket instead of moving.
          if (view) (persistentSelectionOn(view.state) ? selectMatchingBracket : cursorMatchingBracket)(view);
        },
      }),
    },
  });
  c.add(menuRows, {
    menu: "Edit",
    rows: {
      "Persistent selection": () => {
        const view = focusedView();
        const on = !!view && persistentSelectionOn(view.state);
        return {
          label: on ? "End persistent selection" : "Persistent selection",
          id: "Persistent selection",
          enabled: editorActive,
          action: () => {
            const v = focusedView();
            if (!v) return;
            togglePersistentSelection(v);
            refreshActiveState(false);
          },
        };
      },
    },
  });
}

