import { describe, expect, test } from "vitest";
import { itemEnabled, type MenuEntry } from "../commands/menuItem";
import { accelerated } from "./accelerators";
import { contributions, Prec } from "../contributions";
import { menuItems, menuRows, provideRows, provideSubmenu, tableSlots, tidyDividers } from "./model";
import { menuTitles } from "./tables";

const labels = (entries: MenuEntry[]) => entries.map((e) => (e === null ? "-" : e.label));

test("every row identifier is used once within its menu", () => {
  for (const title of menuTitles) {
    const slots = tableSlots(title).filter((s) => !s.startsWith("*"));
    expect(slots.filter((s, i) => slots.indexOf(s) !== i), title).toEqual([]);
  }
});

test("dividers never lead, trail or repeat", () => {
  expect(labels(tidyDividers([null, { label: "a" }, null, null, { label: "b" }, null]))).toEqual(["a", "-", "b"]);
});

describe("rows filled by features", () => {
  test("only provided rows show, in table order, with submenus that hold provided rows", () => {
    expect(menuItems("File")).toEqual([]);
    provideRows("File", {
      Exit: () => ({ label: "Exit", configurable: false }),
      "Close other tabs": () => ({ label: "Close other tabs", enabled: () => false }),
      New: () => ({ label: "New" }),
      Save: () => ({ label: "Save" }),
    });
    expect(labels(menuItems("File"))).toEqual(["New", "-", "Close tabs", "-", "Save", "-", "Exit"]);
    const closeTabs = menuItems("File")[2]!;
    expect(labels(closeTabs.children!())).toEqual(["Close other tabs"]);
    // A submenu whose items are all disabled is itself disabled.
    expect(itemEnabled(closeTabs)).toBe(false);
  });

  test("a list row adds its entries, and a submenu rule gives enabling to an empty submenu", () => {
    let projects: string[] = [];
    provideRows("Project", {
      "*recent projects": () => projects.map((p) => ({ label: p, configurable: false })),
    });
    provideSubmenu("Project", "Recent projects", { enabled: () => projects.length > 0 });
    const recent = () => menuItems("Project")[0]!;
    expect(recent().label).toBe("Recent projects");
    expect(itemEnabled(recent())).toBe(false);
    projects = ["a.brightquill-project"];
    expect(itemEnabled(recent())).toBe(true);
    expect(labels(recent().children!())).toEqual(["a.brightquill-project"]);
  });

  test("a submenu without a rule and without items is enabled", () => {
    provideRows("Macro", { "*named macros": () => [] });
    provideRows("View", { "*themes": () => [] });
    const theme = menuItems("View")[0]!;
    expect(theme.children!()).toEqual([]);
    expect(itemEnabled(theme)).toBe(true);
  });

  test("a row whose label differs from its identifier gets the identifier as id", () => {
    provideRows("Edit", { "Toggle read-only": () => ({ label: "Make document editable" }) });
    expect(menuItems("Edit")).toMatchObject([{ label: "Make document editable", id: "Toggle read-only" }]);
  });
});

test("accelerator letters of the File menu", () => {
  const top = ["New", "Open…", undefined, "Save", "Save Selection As…", "Close", "Compare", "Exit"];
  expect(accelerated("e", top)).toEqual([4]);
  expect(accelerated("e", ["Close tabs to the left", "Close other tabs"])).toEqual([1]);
  expect(accelerated("m", top)).toEqual([6]);
  expect(accelerated("o", ["Open…", "Open locations"])).toEqual([0]);
  expect(accelerated("z", top)).toEqual([]);
  expect(accelerated("c", ["Close", "Close All", "Close"])).toEqual([0, 2]);
});

test("a row whose identifier names a Windows facility shows the platform's label and keeps its identifier", () => {
  provideRows("Advanced", { "Run Windows program…": () => ({ label: "Run Windows program…" }) });
  expect(menuItems("Advanced")).toMatchObject([{ label: "Run program…", id: "Run Windows program…" }]);
});

test("a view's takeover of a row answers while its view shows, the row's owner otherwise, whichever joined first", () => {
  let shown = false;
  contributions.add(menuRows, { menu: "Column", rows: { "Paste as column": () => (shown ? { label: "Paste as column", action: () => "view" } : undefined) } }, Prec.high);
  provideRows("Column", { "Paste as column": () => ({ label: "Paste as column", action: () => "owner" }) });
  const run = () => (menuItems("Column")[0] as { action: () => string }).action();
  expect(run()).toBe("owner");
  shown = true;
  expect(run()).toBe("view");
});
