// Every feature installed as main.ts installs it, the areas loaded on first
// use included: every row of every menu, every toolbar button and every
// palette entry has exactly one provider and names a command that exists.

import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test } from "vitest";
import { commandId, itemEnabled, type Command, type MenuEntry } from "./commands/menuItem";
import { commandGroups, pageCommands } from "./commands/pageCommands";
import { defaultKeys } from "./commands/defaultKeys";
import { groupOrder } from "./commands/groups";
import { Contributions, contributions, Prec, type Feature } from "./contributions";
import { menuRows, menuSubmenus, menuItems, tableParts, type MenuRows } from "./menus/model";
import { toolbarPressed } from "./menus/points";
import { menuTitles } from "./menus/tables";
import { toolbarGroups } from "./menus/toolbar";
import { commandEntries, paletteKey } from "./pickers/paletteModel";

/** Duplicates of a list, each once. */
const twice = (list: readonly string[]) => [...new Set(list.filter((item, at) => list.indexOf(item) !== at))];

/** What is wrong with the whole page's rows, buttons and palette, one line each; none when all is well. */
function faults(): string[] {
  const found: string[] = [];
  const owners = contributions.at(menuRows, Prec.default);
  const takeovers = contributions.all(menuRows).filter((rows) => !owners.includes(rows));
  for (const menu of menuTitles) {
    const { rows, submenus } = tableParts(menu);
    const mine = (list: readonly MenuRows[]) => list.filter((r) => r.menu === menu);
    for (const row of rows) {
      const providers = mine(owners).filter((r) => r.rows[row]).length;
      if (providers !== 1) found.push(`${menu} › ${row}: ${providers} providers`);
    }
    for (const given of [...mine(owners), ...mine(takeovers)]) {
      for (const [slot, provider] of Object.entries(given.rows)) {
        if (!rows.includes(slot)) {
          found.push(`${menu} › ${slot}: provided but not a row of the menu`);
          continue;
        }
        const made = provider();
        // A view's takeover answers only while that view shows, and none shows here.
        if (takeovers.includes(given) && made !== undefined) found.push(`${menu} › ${slot}: a takeover answers outside its view`);
        if (made && !Array.isArray(made) && !slot.startsWith("*") && made.id !== undefined && made.id !== slot) {
          found.push(`${menu} › ${slot}: its item names the command ${made.id}`);
        }
      }
    }
    const rules = contributions.all(menuSubmenus).filter((s) => s.menu === menu).map((s) => s.label);
    for (const label of rules) if (!submenus.includes(label)) found.push(`${menu} › ${label}: a rule for a submenu the menu lacks`);
    for (const label of twice(rules)) found.push(`${menu} › ${label}: two submenu rules`);
  }

  // The commands are the menus' rows, each identifier once.
  if (contributions.all(commandGroups).length !== groupOrder.length) {
    found.push(`${contributions.all(commandGroups).length - groupOrder.length} command groups beside the menus'`);
  }
  const registry = pageCommands();
  const commands = registry.commands();
  // One command may show in two rows (Import theme… in File and in the Theme list), then both run its one action.
  for (const id of twice(commands.map((c) => c.id))) {
    const holders = commands.filter((c) => c.id === id);
    if (new Set(holders.map((c) => c.action)).size > 1) found.push(`${id}: ${holders.map((c) => c.group).join(" and ")} hold different actions`);
  }
  for (const command of commands) if (!command.action) found.push(`${command.group} · ${command.id}: a command without an action`);

  // Toolbar buttons and their pressed states.
  const ids = new Set(commands.map((c) => c.id));
  for (const tool of toolbarGroups.flat()) if (!ids.has(tool.id)) found.push(`toolbar ${tool.label}: no command ${tool.id}`);
  const pressed = contributions.all(toolbarPressed).map((state) => state.id);
  for (const id of twice(pressed)) found.push(`toolbar ${id}: two pressed states`);
  for (const id of pressed) if (!toolbarGroups.flat().some((tool) => tool.id === id)) found.push(`toolbar ${id}: a pressed state without a button`);

  // Palette entries: one per command (the palette's own entry apart), each running that command.
  const ran: Command[] = [];
  const entries = commandEntries(
    commands.map((command) => ({ command, keys: [] })),
    (command) => ran.push(command),
  );
  const listed = commands.filter((c, at) => c.id !== "Command palette…" && commands.findIndex((o) => o.id === c.id) === at);
  if (entries.length !== listed.length) found.push(`palette: ${entries.length} entries for ${listed.length} commands`);
  for (const key of twice(entries.map((e) => e.key ?? ""))) found.push(`palette: two entries under ${key}`);
  for (const entry of entries) void entry.action();
  for (const command of listed) {
    if (ran.filter((c) => c.id === command.id).length !== 1) found.push(`palette: ${paletteKey(command)} not run by exactly one entry`);
  }

  // Every default key belongs to a command of the menus.
  for (const id of defaultKeys.keys()) if (!ids.has(id)) found.push(`default keys: no command ${id}`);
  return found;
}

/** Every item of every menu, submenus opened: its identifier, label and whether it is enabled. */
function menuText(from: Contributions = contributions): string[] {
  const walk = (entries: MenuEntry[], depth: string): string[] =>
    entries.flatMap((entry) =>
      entry === null
        ? [`${depth}-`]
        : [`${depth}${commandId(entry)} "${entry.label}" ${itemEnabled(entry)}`, ...(entry.children ? walk(entry.children(), `${depth}  `) : [])],
    );
  return menuTitles.flatMap((title) => walk(menuItems(title, from), `${title} `));
}

/** main.ts's install modules in its order, the areas loaded on first use included. */
function installModules(): string[] {
  const mainText = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "main.ts"), "utf8");
  const paths = new Map([...mainText.matchAll(/import \* as (\w+) from "(\.\/\w+\/install)";/g)].map((m) => [m[1]!, m[2]!]));
  const list = mainText.slice(mainText.indexOf("const features"), mainText.indexOf("};", mainText.indexOf("const features")));
  return [...list.matchAll(/^\s+(?:\w+: \(\) => import\("([^"]+)"\)|(\w+)),/gm)].map((m) => m[1] ?? paths.get(m[2]!)!);
}

test("the whole page gives every menu row, toolbar button and palette entry exactly one provider and a command", async () => {
  await import("./main");
  expect(contributions.pending).toBe(true);
  // Before the waiting areas load, their stand-in rows are the providers.
  expect(faults()).toEqual([]);
  await contributions.loadDeferred();
  expect(contributions.pending).toBe(false);
  expect(faults()).toEqual([]);
  expect(menuText()).toEqual(
    expect.arrayContaining(['Advanced Next difference "Next difference" false', 'Advanced Previous difference "Previous difference" false']),
  );
  // Which provider answers a row is the point's rule, not the install order: the features installed backwards show the same menus.
  const modules = installModules();
  expect(modules.length).toBeGreaterThan(40);
  const backwards = new Contributions();
  for (const path of modules.reverse()) backwards.install((await import(/* @vite-ignore */ `./${path.slice(2)}`)) as Feature);
  expect(menuText(backwards)).toEqual(menuText());
}, 60_000);
