// The live preview joins the page.

import "./preview.css";
import type { Contributions } from "../contributions";
import { frameBuilt } from "../frame/api";
import { menuRows } from "../menus/model";
import { afterRender, documentChanged } from "../tabs/points";
import { win } from "../tabs/window";
import { theme, themeApplied } from "../themes/runtime";
import { buildPreviewPanel, previewKind, previewShown, previewTheme, refreshPreview, togglePreview } from "./panel";

export function install(c: Contributions): void {
  c.add(frameBuilt, buildPreviewPanel);
  c.add(afterRender, refreshPreview);
  c.add(previewTheme, () => theme.base);
  c.add(themeApplied, refreshPreview);
  c.add(documentChanged, (tab) => {
    if (tab === win.active) refreshPreview();
  });
  c.add(menuRows, {
    menu: "View",
    rows: {
      "Live preview": () => ({
        label: previewShown(win.active) && previewKind(win.active) ? "Hide live preview" : "Show live preview",
        id: "Live preview",
        enabled: () => previewKind(win.active) !== undefined,
        action: togglePreview,
      }),
    },
  });
}
