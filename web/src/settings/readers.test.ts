import { beforeEach, describe, expect, it } from "vitest";
import { readGeneralSettings } from "./general";
import { pathElement, readChoice, readFlag, readJsonList, readWholeNumber } from "./readers";
import { SettingsStore } from "./store";

describe("setting readers", () => {
  it.each([
    // stored, default, reads as
    ["true", false, true],
    ["false", false, false],
    ["TRUE", false, false],
    ["1", false, false],
    ["yes", false, false],
    [undefined, false, false],
    ["false", true, false],
    ["FALSE", true, true],
    ["0", true, true],
    ["no", true, true],
    ["", true, true],
    [undefined, true, true],
  ] as const)("on/off %j with default %s reads %s", (stored, defaultValue, expected) => {
    expect(readFlag(stored, defaultValue)).toBe(expected);
  });

  it.each([
    ["multi", "multi"],
    ["list", "list"],
    ["Multi", "scroll"],
    [" multi", "scroll"],
    ["", "scroll"],
    [undefined, "scroll"],
  ] as const)("choice %j reads %s", (stored, expected) => {
    expect(readChoice(stored, ["scroll", "multi", "list"], "scroll")).toBe(expected);
  });

  it.each([
    ["9", 9],
    ["34", 34],
    ["8", 14],
    ["35", 14],
    ["14.5", 14],
    ["20.0", 14],
    ["1e1", 14],
    [" 20", 14],
    ["0x10", 14],
    ["", 14],
    ["twenty", 14],
    [undefined, 14],
  ] as const)("whole number %j in 9..34 reads %d", (stored, expected) => {
    expect(readWholeNumber(stored, 9, 34, 14)).toBe(expected);
  });

  it.each([
    ['["/a","/b"]', ["/a", "/b"]],
    ['["/a",3,null,"",{"p":1},"/b"]', ["/a", "/b"]],
    ["[", []],
    ['{"0":"/a"}', []],
    ["null", []],
    [undefined, []],
    ['["/1","/2","/3","/4"]', ["/1", "/2", "/3"]],
  ] as const)("path list %j reads %j (limit 3)", (stored, expected) => {
    expect(readJsonList(stored, pathElement, 3)).toEqual(expected);
  });
});

describe("settings store", () => {
  beforeEach(() => localStorage.clear());

  const general = () => readGeneralSettings(new SettingsStore(localStorage));

  it("reads entries once: later writes by another window are not seen", () => {
    localStorage.setItem("brightquill-whitespace", "true");
    const store = new SettingsStore(localStorage);
    localStorage.setItem("brightquill-whitespace", "false");
    expect(store.flag("whitespace", false)).toBe(true);
  });

  it("writes through to local storage and memory; removing resets", () => {
    const store = new SettingsStore(localStorage);
    store.setFlag("tabs-at-bottom", true);
    expect(localStorage.getItem("brightquill-tabs-at-bottom")).toBe("true");
    expect(store.flag("tabs-at-bottom", false)).toBe(true);
    store.setJson("recent", ["/a", "/b"]);
    expect(localStorage.getItem("brightquill-recent")).toBe('["/a","/b"]');
    store.remove("tabs-at-bottom");
    expect(localStorage.getItem("brightquill-tabs-at-bottom")).toBeNull();
    expect(store.flag("tabs-at-bottom", false)).toBe(false);
  });

  it("stores a choice without a default word by removing the entry", () => {
    const store = new SettingsStore(localStorage);
    store.setChoice("save-backup", "append");
    expect(readGeneralSettings(store).saveBackup).toBe("append");
    store.setChoice("save-backup", undefined);
    expect(localStorage.getItem("brightquill-save-backup")).toBeNull();
    expect(readGeneralSettings(store).saveBackup).toBeUndefined();
  });

  it.each([
    [undefined, "true", "multi"],
    ["bogus", "true", "multi"],
    [undefined, "TRUE", "scroll"],
    ["list", "true", "list"],
    ["scroll", "true", "scroll"],
    [undefined, undefined, "scroll"],
  ] as const)("tab layout %j with legacy multi-row %j gives %s", (layout, legacy, expected) => {
    if (layout !== undefined) localStorage.setItem("brightquill-tab-layout", layout);
    if (legacy !== undefined) localStorage.setItem("brightquill-multi-row-tabs", legacy);
    expect(general().tabLayout).toBe(expected);
    expect(localStorage.getItem("brightquill-tab-layout")).toBe(layout ?? null);
  });

  it("falls back to the defaults of the general keys and keeps unreadable entries unwritten", () => {
    localStorage.setItem("brightquill-zoom", "14.5");
    localStorage.setItem("brightquill-line-spacing", "3");
    localStorage.setItem("brightquill-auto-save-minutes", "0");
    localStorage.setItem("brightquill-document-map-zoom", "3");
    localStorage.setItem("brightquill-show-tab-bar", "no");
    localStorage.setItem("brightquill-recent", "not json");
    const read = readGeneralSettings(new SettingsStore(localStorage), 16);
    expect(read).toMatchObject({
      zoom: 16,
      lineSpacing: 1,
      autoSaveMinutes: 0,
      documentMapZoom: 1,
      showTabBar: true,
      recent: [],
      wrapLimit: 4096,
      diskChangeCheck: "prompt",
      closeTabButton: "all",
    });
    expect(localStorage.getItem("brightquill-zoom")).toBe("14.5");
  });

  it("reads valid values of the general keys", () => {
    const entries: Record<string, string> = {
      "brightquill-zoom": "20",
      "brightquill-line-spacing": "1.5",
      "brightquill-auto-save-minutes": "1440",
      "brightquill-document-map-zoom": "16",
      "brightquill-wrap-limit": "20000",
      "brightquill-disk-change-check": "off",
      "brightquill-hide-sidebar": "true",
      "brightquill-favorite-files": JSON.stringify(Array.from({ length: 60 }, (_, i) => `/f${i}`)),
      "brightquill-tab-width": "8",
      "brightquill-wrap": "true",
    };
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    const read = general();
    expect(read).toMatchObject({
      zoom: 20,
      lineSpacing: 1.5,
      autoSaveMinutes: 1440,
      documentMapZoom: 16,
      wrapLimit: 20000,
      diskChangeCheck: "off",
      hideSidebar: true,
      legacyTabWidth: 8,
      legacyWrap: true,
    });
    expect(read.favoriteFiles).toHaveLength(50);
  });
});
