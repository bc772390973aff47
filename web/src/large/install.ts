// The large-text view joins the page: it draws large-text tabs, saves their
// page edits, and takes the Find, Replace, Go to and Copy rows while a
// large-text tab is shown (other tabs keep the rows' earlier providers).

import type { MenuItem } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { earlierRow, menuRows, type MenuRows } from "../menus/model";
import { goToWithoutEditor } from "../navigation/points";
import { largeTextPageSave } from "../saving/points";
import { largeTextView } from "../tabs/points";
import "./large.css";
import { activeLargeText, copyLargeTextSelection, largeTextView as view, savePageEdit, type LargeTextControl } from "./view";

type Route = (control: LargeTextControl) => unknown;

const routes: Array<[MenuRows["menu"], string, Route]> = [
  ["Search", "Find", (c) => c.focusFind()],
  ["Search", "Replace", (c) => c.openReplace()],
  ["Search", "Find next", (c) => c.findNext(false)],
  ["Search", "Find previous", (c) => c.findNext(true)],
  ["Search", "Go to line…", (c) => c.focusLine()],
  ["Edit", "Copy", (c) => copyLargeTextSelection(c)],
];

export function install(c: Contributions): void {
  c.add(largeTextView, view);
  c.add(largeTextPageSave, savePageEdit);
  // Go to focuses the line box; with a prepared request the byte-offset prompt answers instead.
  c.add(goToWithoutEditor, (_tab, prepared) => {
    const control = prepared ? undefined : activeLargeText();
    return control ? () => control.focusLine() : undefined;
  });
  for (const menu of ["Search", "Edit"] as const) {
    const mine: MenuRows = { menu, rows: {} };
    for (const [at, slot, route] of routes) {
      if (at !== menu) continue;
      // The row always gives an item, so its key stays bound while no large-text tab is shown.
      mine.rows[slot] = () => {
        const control = activeLargeText();
        const other = control ? undefined : earlierRow(c, mine, menu, slot)?.();
        if (other) return other;
        const item: MenuItem = {
          label: slot === "Go to line…" ? "Go to…" : slot,
          id: slot,
          enabled: () => activeLargeText() !== undefined,
          allowDefaultWhenDisabled: true,
          action: () => {
            const shown = activeLargeText();
            return shown ? route(shown) : undefined;
          },
        };
        return item;
      };
    }
    c.add(menuRows, mine);
  }
}
