// The insertion and character tools join the page: their Edit menu rows
// (keys, the palette and macros reach them through the command registry).

import { toggleLabel } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { menuRows, type MenuRows, type RowProvider } from "../menus/model";
import { settings } from "../settings/store";
import { editorActive, editorEditable } from "../tabs/enabling";
import { tabFeature } from "../view/features";
import { mode, toggleSetting } from "../view/options";
import * as a from "./actions";
import { colourTooltips } from "./colourTooltip";
import "./insert.css";

const tooltipsOn = () => settings().flag("color-tooltips", false);

const row = (label: string, action: () => unknown, enabled: () => boolean = editorEditable): RowProvider => () => ({ label, action, enabled });

const editRows: MenuRows = {
  menu: "Edit",
  rows: {
    "Insert date and time": row("Insert date and time", a.insertDateTime),
    "Insert GUID": row("Insert GUID", a.insertGuid),
    "Insert random password…": row("Insert random password…", a.insertPassword),
    "Insert Lorem ipsum…": row("Insert Lorem ipsum…", a.insertLorem),
    "Insert file name": row("Insert file name", a.insertFileName),
    "Insert file at caret…": row("Insert file at caret…", a.insertFileAtCaret),
    "Insert literal character…": row("Insert literal character…", a.insertLiteral),
    "Insert ASCII character…": row("Insert ASCII character…", a.insertAscii),
    "Insert color…": row("Insert color…", a.insertColor),
    "Increment number at caret": row("Increment number at caret", () => a.stepNumberAtCaret(1)),
    "Decrement number at caret": row("Decrement number at caret", () => a.stepNumberAtCaret(-1)),
    "Count words and lines…": row("Count words and lines…", a.countWordsAndLines, editorActive),
    "Character properties…": row("Character properties…", a.characterProperties, editorActive),
  },
};

const settingsRows: MenuRows = {
  menu: "Settings",
  rows: {
    "Display CSS color tooltips": () => ({
      label: toggleLabel(tooltipsOn(), "Display CSS color tooltips"),
      id: "Display CSS color tooltips",
      enabled: () => mode() === "normal",
      action: () => toggleSetting("color-tooltips", tooltipsOn()),
    }),
  },
};

export function install(c: Contributions): void {
  c.add(menuRows, editRows);
  c.add(menuRows, settingsRows);
  tabFeature(() => {
    const on = tooltipsOn() && mode() === "normal";
    return { key: on ? "colour tooltips" : "", make: () => (on ? colourTooltips() : []) };
  });
}
