// The menu rows of the tab strip: View › File tabs, the Window menu's tab
// commands and Settings › File tabs.

import { radioLabel, toggleLabel, type MenuItem } from "../../commands/menuItem";
import type { MenuRows } from "../../menus/model";
import { readGeneralSettings, type GeneralSettings } from "../../settings/general";
import { settings } from "../../settings/store";
import { canMoveToNewWindow, isEditorWindow, moveToMainWindow, moveToNewWindow } from "../handOver";
import { win } from "../window";
import { openTabColorsDialog } from "./colorDialog";
import { goToTab, moveTabBy, openDocumentsPicker, sortBySetting, sortTabs, sortTabsByModified, stepTab } from "./operations";
import { switchRecent } from "./switcher";
import { stripSettingsChanged } from "./view";

const now = (): GeneralSettings => readGeneralSettings(settings());
const activeIndex = () => (win.active ? win.tabs.indexOf(win.active) : -1);
const manyTabs = () => win.tabs.length > 1;

function setAndRender(write: () => void): void {
  write();
  const app = document.getElementById("app");
  app?.classList.toggle("hide-tab-bar", !now().showTabBar);
  stripSettingsChanged();
}

const flagRow = (id: string, key: string, on: () => boolean, onLabel: string, offLabel: string) => (): MenuItem => ({
  label: on() ? onLabel : offLabel,
  id,
  action: () => setAndRender(() => settings().setFlag(key, !on())),
});

const checkRow = (id: string, key: string, on: () => boolean) => (): MenuItem => ({
  label: toggleLabel(on(), id),
  id,
  action: () => setAndRender(() => settings().setFlag(key, !on())),
});

const layoutRow = (label: string, layout: GeneralSettings["tabLayout"]) => (): MenuItem => ({
  label: radioLabel(now().tabLayout === layout, label),
  id: label,
  action: () => setAndRender(() => settings().setChoice("tab-layout", layout)),
});

const closeRow = (label: string, placement: GeneralSettings["closeTabButton"]) => (): MenuItem => ({
  label: radioLabel(now().closeTabButton === placement, label),
  id: `Tab close button: ${placement}`,
  enabled: placement === "strip" ? () => now().tabLayout === "list" : undefined,
  action: () => setAndRender(() => settings().setChoice("close-tab-button", placement)),
});

const sortOnOpenRow = (label: string, key: GeneralSettings["tabSortOnOpen"]) => (): MenuItem => ({
  label: radioLabel(now().tabSortOnOpen === key, label),
  id: label,
  action: async () => {
    settings().setChoice("tab-sort-on-open", key);
    await sortBySetting();
  },
});

const viewRows: MenuRows = {
  menu: "View",
  rows: {
    "Multi-row file tabs": () => ({
      label: now().tabLayout === "multi" ? "Use single-row file tabs" : "Use multi-row file tabs",
      id: "Multi-row file tabs",
      action: () => setAndRender(() => settings().setChoice("tab-layout", now().tabLayout === "multi" ? "scroll" : "multi")),
    }),
    "Single row with scroll buttons": layoutRow("Single row with scroll buttons", "scroll"),
    "Single row with open-file list": layoutRow("Single row with open-file list", "list"),
    "Multiple rows": layoutRow("Multiple rows", "multi"),
    "Tabs at bottom": flagRow("Tabs at bottom", "tabs-at-bottom", () => now().tabsAtBottom, "Move file tabs to top", "Move file tabs to bottom"),
    "Show file tab tooltips": flagRow("Show file tab tooltips", "tab-tooltips", () => now().tabTooltips, "Hide file tab tooltips", "Show file tab tooltips"),
    "Tab close button: all": closeRow("On all tabs", "all"),
    "Tab close button: active": closeRow("On the active tab", "active"),
    "Tab close button: strip": closeRow("At the end of the tab bar", "strip"),
    "Tab close button: none": closeRow("Hide close buttons", "none"),
  },
};

const goToRows: Record<string, () => MenuItem> = {};
for (let n = 1; n <= 8; n++) {
  goToRows[`Tab ${n}`] = () => ({ label: `Tab ${n}`, enabled: () => win.tabs.length >= n, action: () => goToTab(n) });
}

const windowRows: MenuRows = {
  menu: "Window",
  rows: {
    "Move tab to new window": () => ({ label: "Move tab to new window", enabled: () => canMoveToNewWindow(win.active), action: () => moveToNewWindow() }),
    "Move tab to main window": () =>
      isEditorWindow() ? { label: "Move tab to main window", enabled: () => !!win.active && !win.active.saving, action: () => moveToMainWindow() } : null,
    "Move tab left": () => ({ label: "Move tab left", enabled: () => activeIndex() > 0, action: () => moveTabBy(win.active, -1) }),
    "Move tab right": () => ({
      label: "Move tab right",
      enabled: () => activeIndex() >= 0 && activeIndex() < win.tabs.length - 1,
      action: () => moveTabBy(win.active, 1),
    }),
    "Sort tabs by name": () => ({ label: "Sort tabs by name", enabled: manyTabs, action: () => sortTabs("name") }),
    "Sort tabs by extension": () => ({ label: "Sort tabs by extension", enabled: manyTabs, action: () => sortTabs("extension") }),
    "Sort tabs by path": () => ({ label: "Sort tabs by path", enabled: manyTabs, action: () => sortTabs("path") }),
    "Sort tabs by modification date": () => ({
      label: "Sort tabs by modification date",
      enabled: () => win.tabs.some((t) => t.path !== null),
      action: sortTabsByModified,
    }),
    "Open documents…": () => ({ label: "Open documents…", enabled: () => win.tabs.length > 0, action: openDocumentsPicker }),
    "Next tab": () => ({ label: "Next tab", enabled: manyTabs, action: () => stepTab(1) }),
    "Previous tab": () => ({ label: "Previous tab", enabled: manyTabs, action: () => stepTab(-1) }),
    "Next recent tab": () => ({ label: "Next recent tab", enabled: manyTabs, action: () => switchRecent(1) }),
    "Previous recent tab": () => ({ label: "Previous recent tab", enabled: manyTabs, action: () => switchRecent(-1) }),
    ...goToRows,
    "Last tab": () => ({ label: "Last tab", enabled: () => win.tabs.length > 0, action: () => goToTab(win.tabs.length) }),
  },
};

const settingsRows: MenuRows = {
  menu: "Settings",
  rows: {
    "Middle-click to close tab": checkRow("Middle-click to close tab", "tab-middle-close", () => now().tabMiddleClose),
    "Double-click to close tab": checkRow("Double-click to close tab", "tab-double-close", () => now().tabDoubleClose),
    "Double-click empty tab bar to create tab": checkRow("Double-click empty tab bar to create tab", "tab-double-create", () => now().tabDoubleCreate),
    "Keep tab order": sortOnOpenRow("Keep tab order", "off"),
    "Sort by name on open": sortOnOpenRow("Sort by name on open", "name"),
    "Sort by path on open": sortOnOpenRow("Sort by path on open", "path"),
    "Sort by extension on open": sortOnOpenRow("Sort by extension on open", "extension"),
    "Sort by modification date on open": sortOnOpenRow("Sort by modification date on open", "modified"),
    "Display file tab status icons": checkRow("Display file tab status icons", "tab-status-icons", () => now().tabStatusIcons),
    "File tab colors…": () => ({ label: "File tab colors…", action: openTabColorsDialog }),
  },
};

export const stripRows: readonly MenuRows[] = [viewRows, windowRows, settingsRows];

