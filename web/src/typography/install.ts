// Fonts, zoom and line spacing join the page.

import { radioLabel } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { frameBuilt } from "../frame/api";
import { menuRows } from "../menus/model";
import { settings } from "../settings/store";
import { afterRender } from "../tabs/points";
import * as t from "./typography";

const spacing = (id: string, value: "1" | "1.5" | "2") => () => ({
  label: radioLabel(settings().choice("line-spacing", ["1", "1.5", "2"] as const, "1") === value, id),
  id,
  action: () => t.setLineSpacing(value),
});

export function install(c: Contributions): void {
  c.add(frameBuilt, () => {
    const area = document.getElementById("editing-area");
    if (area) t.installWheelZoom(area);
    t.applyTypography();
  });
  c.add(afterRender, t.applyTypography);
  c.add(menuRows, {
    menu: "View",
    rows: {
      "Set editor font…": () => ({ label: "Set editor font…", action: () => t.openFontDialog("editor") }),
      "Set hex and column font…": () => ({ label: "Set hex and column font…", action: () => t.openFontDialog("fixed") }),
      "Set printer font…": () => ({ label: "Set printer font…", action: () => t.openFontDialog("print") }),
      "Reset fonts": () => ({ label: "Reset fonts", action: t.resetFonts }),
      "Zoom in": () => ({ label: "Zoom in", action: t.zoomIn }),
      "Zoom out": () => ({ label: "Zoom out", action: t.zoomOut }),
      "Reset zoom": () => ({ label: "Reset zoom", action: t.resetZoom }),
      "Single spacing": spacing("Single spacing", "1"),
      "1.5 line spacing": spacing("1.5 line spacing", "1.5"),
      "Double spacing": spacing("Double spacing", "2"),
    },
  });
  c.add(menuRows, {
    menu: "Format",
    rows: { "Editor font size…": () => ({ label: "Editor font size…", action: t.askEditorFontSize }) },
  });
}
