import { expect, test } from "vitest";
import type { MenuEntry } from "../commands/menuItem";
import { CommandRegistry } from "../commands/registry";
import { buildMenuBar } from "./menuBar";
import type { MenuTitle } from "./tables";

test("a row chosen after its label changed still runs its command through the registry, by identifier", async () => {
  let shown = true;
  const ran: string[] = [];
  const view = (): MenuEntry[] => [
    { label: shown ? "Hide sidebar" : "Show sidebar", id: "Toggle sidebar", action: () => ran.push("toggle") },
    // Another command whose label is the first row's identifier.
    { label: "Toggle sidebar", id: "Sidebar settings", action: () => ran.push("settings") },
  ];
  const items = (title: MenuTitle) => (title === "View" ? view() : []);
  const registry = new CommandRegistry([{ name: "View", items: view }], { read: () => undefined, write: () => undefined });
  const recorded: string[] = [];
  registry.setRecorder((command, action) => {
    recorded.push(command.id);
    return action();
  });
  const nav = document.createElement("nav");
  document.body.append(nav);
  buildMenuBar(nav, { registry: () => registry, items, run: async (action) => void (await action()), focusWorkArea: () => undefined });
  nav.querySelector<HTMLButtonElement>('[data-menu="View"]')!.click();
  const rows = [...nav.querySelectorAll<HTMLButtonElement>(".menu-bar-popup .menu-item")];
  expect(rows.map((r) => r.querySelector(".menu-label")?.textContent)).toEqual(["Hide sidebar", "Toggle sidebar"]);
  // The sidebar is hidden by another road while the menu is open.
  shown = false;
  rows[0]!.click();
  await Promise.resolve();
  expect(ran).toEqual(["toggle"]);
  expect(recorded).toEqual(["Toggle sidebar"]);
  nav.remove();
});
