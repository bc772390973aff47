// The areas main.ts loads on first use: they join only through menu rows
// (read when a menu, a key, the palette or a macro asks, so nothing of the
// first window waits for them), none of their commands is on the toolbar,
// their stand-in rows are their own rows under default settings, and once
// loaded they stand in the contributions exactly where an install at page
// start puts them. UPDATE_DEFERRED_ROWS=1 writes the stand-in rows anew.

import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test } from "vitest";
import { Contributions, contributions, type Feature, type Point, type Precedence } from "./contributions";
import type { MenuEntry } from "./commands/menuItem";
import { rowData, type AreaRows } from "./menus/deferredRows";
import { deferredRowData } from "./menus/deferredRows.data";
import { menuItems, menuRows, type MenuRows } from "./menus/model";
import { menuTitles } from "./menus/tables";
import { toolbarGroups } from "./menus/toolbar";

const root = dirname(fileURLToPath(import.meta.url));
const mainText = readFileSync(join(root, "main.ts"), "utf8");

/** main.ts's feature list in order: each entry's install module and whether it waits for first use. */
function featureOrder(): Array<{ path: string; later?: string }> {
  const paths = new Map([...mainText.matchAll(/import \* as (\w+) from "(\.\/\w+\/install)";/g)].map((m) => [m[1]!, m[2]!]));
  const list = mainText.slice(mainText.indexOf("const features"), mainText.indexOf("};", mainText.indexOf("const features")));
  return [...list.matchAll(/^\s+(?:(\w+): \(\) => import\("([^"]+)"\)|(\w+)),/gm)].map((m) =>
    m[1] ? { path: m[2]!, later: m[1] } : { path: paths.get(m[3]!)!, later: undefined },
  );
}

const load = (path: string) => import(/* @vite-ignore */ `./${path.slice(2)}`) as Promise<Feature>;

/** What the points of a set of contributions hold, in order, named. */
function holdings(c: Contributions, points: ReadonlyArray<Point<unknown, unknown>>): string[] {
  return points.flatMap((at) =>
    c.all(at).map((provider) => {
      const rows = provider as { menu?: string; rows?: Record<string, unknown> };
      return `${at.name}: ${rows.menu ?? ""} ${Object.keys(rows.rows ?? {}).join(" | ")}`;
    }),
  );
}

test("areas loaded on first use join only through menu rows, none of their commands is on the toolbar, and their stand-in rows are their own", async () => {
  const onDemand = new Set(["menu rows"]);
  const toolbarIds = new Set(toolbarGroups.flat().map((tool) => tool.id));
  const later = featureOrder().filter((f) => f.later);
  expect(later.length).toBeGreaterThan(0);
  const written: Record<string, AreaRows> = {};
  for (const { path, later: area } of later) {
    const c = new Contributions();
    const used = new Set<string>();
    const rowIds: string[] = [];
    const add = c.add.bind(c);
    c.add = <T, C>(at: Point<T, C>, provider: T, precedence?: Precedence) => {
      used.add(at.name);
      if ((at as Point<unknown, unknown>) === menuRows) rowIds.push(...Object.keys((provider as { rows: object }).rows));
      return add(at, provider, precedence);
    };
    (await load(path)).install(c);
    expect([...used].filter((name) => !onDemand.has(name)), path).toEqual([]);
    expect(rowIds.filter((id) => toolbarIds.has(id)), path).toEqual([]);
    written[area!] = c.all(menuRows).map(({ menu, rows }: MenuRows) => ({
      menu,
      rows: Object.fromEntries(
        Object.entries(rows).map(([slot, provider]) => {
          const made = provider();
          return [slot, made === null || made === undefined ? null : Array.isArray(made) ? made.map(rowData) : rowData(made)];
        }),
      ),
    }));
  }
  if (process.env.UPDATE_DEFERRED_ROWS) {
    writeFileSync(
      join(root, "menus", "deferredRows.data.ts"),
      `// Written by deferredAreas.test.ts (UPDATE_DEFERRED_ROWS=1); do not edit by hand.\n\n` +
        `export const deferredRowData = ${JSON.stringify(written, null, 2)};\n`,
    );
  } else {
    expect(deferredRowData as unknown, "the stand-in rows are stale: run UPDATE_DEFERRED_ROWS=1 npx vitest run src/deferredAreas.test.ts").toEqual(written);
  }
}, 60_000);

/** Every row of every menu, submenus opened, as label and identifier. */
function menuText(): string[] {
  const walk = (entries: MenuEntry[], depth: string): string[] =>
    entries.flatMap((entry) =>
      entry === null ? [`${depth}-`] : [`${depth}${entry.label} [${entry.id ?? ""}]`, ...(entry.children ? walk(entry.children(), `${depth}  `) : [])],
    );
  return menuTitles.flatMap((title) => [title, ...walk(menuItems(title), "  ")]);
}

test("areas loaded on first use stand where an install at page start puts them", async () => {
  const order = featureOrder();
  const eager = new Contributions();
  for (const { path } of order) eager.install(await load(path));

  await import("./main");
  expect(contributions.pending).toBe(true);
  const before = holdings(contributions, [menuRows as Point<unknown, unknown>]);
  const listed = menuText();
  await contributions.loadDeferred();
  expect(contributions.pending).toBe(false);
  const after = holdings(contributions, [menuRows as Point<unknown, unknown>]);
  expect(after).toEqual(holdings(eager, [menuRows as Point<unknown, unknown>]));
  // The stand-ins fill the same slots, and the menus list the same rows before and after.
  expect(before).toEqual(after);
  expect(listed).toEqual(menuText());
}, 60_000);
