// The large-text view joins the page: it draws large-text tabs, saves their
// page edits, takes the Find, Replace and Go to rows while a large-text tab
// is shown (other tabs keep the rows' earlier providers), and tells Copy its
// selected text.

import { copySource } from "../clipboard/points";
import type { MenuItem } from "../commands/menuItem";
import { Prec, type Contributions } from "../contributions";
import { menuRows, type MenuRows } from "../menus/model";
import { goToWithoutEditor } from "../navigation/points";
import { largeTextPageSave } from "../saving/points";
import { largeTextView } from "../tabs/points";
import "./large.css";
import { activeLargeText, largeTextView as view, savePageEdit, type LargeTextControl } from "./view";

type Route = (control: LargeTextControl) => unknown;

const routes: Array<[string, Route]> = [
  ["Find", (c) => c.focusFind()],
  ["Replace", (c) => c.openReplace()],
  ["Find next", (c) => c.findNext(false)],
  ["Find previous", (c) => c.findNext(true)],
  ["Go to line…", (c) => c.focusLine()],
];

export function install(c: Contributions): void {
  c.add(largeTextView, view);
  c.add(largeTextPageSave, savePageEdit);
  c.add(copySource, () => activeLargeText()?.selectedText());
  // Go to focuses the line box; with a prepared request the byte-offset prompt answers instead.
  c.add(goToWithoutEditor, (_tab, prepared) => {
    const control = prepared ? undefined : activeLargeText();
    return control ? () => control.focusLine() : undefined;
  });
  // Above the rows' own providers while a large-text tab is shown; elsewhere those answer.
  const mine: MenuRows = { menu: "Search", rows: {} };
  for (const [slot, route] of routes) {
    mine.rows[slot] = () => {
      const control = activeLargeText();
      if (!control) return undefined;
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
  c.add(menuRows, mine, Prec.high);
}
