// Breadcrumbs and sticky scroll join the page: two code features the modes
// switch, and their Settings › Editor display rows.

import "./structure.css";
import { toggleLabel } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import type { RemoteServer } from "../backend/remote";
import { displayAddress } from "../remote/servers";
import { goToSymbol } from "../symbols/goToSymbol";
import { win } from "../tabs/window";
import { codeFeature } from "../view/features";
import { general, mode, toggleSetting } from "../view/options";
import { breadcrumbBar } from "./breadcrumbs";
import { stickyScroll } from "./stickyScroll";

const normal = () => mode() === "normal";

function crumbPath(): string | undefined {
  const tab = win.active;
  if (!tab) return undefined;
  if (tab.remote) return displayAddress(tab.remote.server as RemoteServer, tab.remote.path);
  return tab.path ?? undefined;
}

export function install(c: Contributions): void {
  codeFeature("breadcrumb bar", () => general().breadcrumbs, breadcrumbBar({ path: crumbPath, pickSymbol: goToSymbol }));
  codeFeature("sticky scroll", () => general().stickyScroll, stickyScroll);
  c.add(menuRows, {
    menu: "Settings",
    rows: {
      "Sticky scroll": () => ({
        label: toggleLabel(general().stickyScroll, "Sticky scroll"),
        id: "Sticky scroll",
        enabled: normal,
        action: () => toggleSetting("sticky-scroll-on", general().stickyScroll),
      }),
      "Breadcrumb bar": () => ({
        label: toggleLabel(general().breadcrumbs, "Breadcrumb bar"),
        id: "Breadcrumb bar",
        enabled: normal,
        action: () => toggleSetting("breadcrumbs", general().breadcrumbs),
      }),
    },
  });
}
