// Column mode joins the page: the rectangle and its drawing in every editor
// state, the Column menu, Edit › Selection and the overstrike switch, the
// column settings, and the rectangle's Copy, Cut and Paste.

import { addCursorAbove, addCursorBelow } from "@codemirror/commands";
import "./column.css";
import { toggleLabel, radioLabel, type MenuItem } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { clipboardPaste, clipboardSelection } from "../clipboard/points";
import { editorExtensions } from "../editor/setup";
import { menuRows } from "../menus/model";
import { toolbarPressed } from "../menus/points";
import { editorActive, editorEditable, withView } from "../tabs/enabling";
import { focusedView } from "../tabs/render";
import { settings } from "../settings/store";
import { columnInput } from "./input";
import { rectangleLayers } from "./layer";
import { columnModeField, columnModeOn, rectangleField } from "./rectangle";
import { pasteIntoColumns, rectangleClipboard, rectangleStatusOf, toggleColumnMode, toggleOverstrike } from "./commands";
import { rectangleStatus } from "../tabs/points";
import { insertModeLocked, overstrikeOn } from "../editor/overstrike";
import { columnOverstrikeSetting, setColumnOverstrike, type ColumnOverstrike } from "./settings";
import { columnToolRows, selectionRows, insertRows } from "./menuRows";
import { installColumnAids, markerRows } from "./markerRows";

const viewInColumnMode = () => {
  const view = focusedView();
  return !!view && columnModeOn(view.state);
};

function behaviorFlag(name: string, defaultValue: boolean): boolean {
  const value = settings().jsonRecord("editor-behavior")?.[name];
  return typeof value === "boolean" ? value : defaultValue;
}

function flagRow(id: string, name: string, defaultValue: boolean) {
  return (): MenuItem => {
    const on = behaviorFlag(name, defaultValue);
    return {
      label: toggleLabel(on, id),
      id,
      action: () => settings().setJson("editor-behavior", { ...(settings().jsonRecord("editor-behavior") ?? {}), [name]: !on }),
    };
  };
}

const overstrikeRow = (id: string, value: ColumnOverstrike) => (): MenuItem => ({
  label: radioLabel(columnOverstrikeSetting() === value, id),
  id,
  action: () => setColumnOverstrike(value),
});

export function install(c: Contributions): void {
  c.add(editorExtensions, [rectangleField, columnModeField, rectangleLayers, columnInput]);
  c.add(clipboardSelection, rectangleClipboard);
  c.add(clipboardPaste, pasteIntoColumns);
  c.add(rectangleStatus, rectangleStatusOf);
  c.add(toolbarPressed, { id: "Toggle column mode", pressed: viewInColumnMode });
  c.add(menuRows, {
    menu: "Column",
    rows: {
      "Toggle column mode": () => ({
        label: viewInColumnMode() ? "Exit column mode" : "Column mode",
        id: "Toggle column mode",
        enabled: editorActive,
        action: toggleColumnMode,
      }),
      "Add caret above": () => ({ label: "Add caret above", enabled: editorActive, action: withView(addCursorAbove) }),
      "Add caret below": () => ({ label: "Add caret below", enabled: editorActive, action: withView(addCursorBelow) }),
      ...columnToolRows,
    },
  });
  c.add(menuRows, {
    menu: "Edit",
    rows: {
      "Toggle overstrike": () => {
        const view = focusedView();
        return {
          label: view && overstrikeOn(view) ? "Insert mode" : "Overstrike mode",
          id: "Toggle overstrike",
          enabled: () => editorEditable() && !insertModeLocked(),
          action: toggleOverstrike,
        };
      },
      ...selectionRows,
      ...insertRows,
    },
  });
  installColumnAids();
  c.add(menuRows, { menu: "View", rows: markerRows });
  c.add(menuRows, {
    menu: "Settings",
    rows: {
      "Never overstrike in column operations": overstrikeRow("Never overstrike in column operations", "never"),
      "Follow Insert key for column overstrike": overstrikeRow("Follow Insert key for column overstrike", "follow"),
      "Always overstrike in column operations": overstrikeRow("Always overstrike in column operations", "always"),
      "Paste one clipboard line into all selected rows": flagRow("Paste one clipboard line into all selected rows", "repeatColumnPaste", true),
      "Use selected columns as advanced sort keys": flagRow("Use selected columns as advanced sort keys", "sortColumnsFromSelection", true),
    },
  });
}
