// The import graph of the page has no cycle, type-only imports included:
// neither between modules nor between feature areas (the folders), where an
// area's install.ts counts as glue above every area, so a feature area
// depends only on the areas below it.

import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { expect, test } from "vitest";

const root = dirname(fileURLToPath(import.meta.url));

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.ts$/.test(entry.name) && !/\.test\.ts$/.test(entry.name) ? [path] : [];
  });
}

/** The modules of `web/src` one module imports (or re-exports from). */
function importsOf(file: string, known: ReadonlySet<string>): string[] {
  const info = ts.preProcessFile(readFileSync(file, "utf8"), true, true);
  return info.importedFiles
    .map((ref) => ref.fileName)
    .filter((name) => name.startsWith("."))
    .map((name) => resolve(dirname(file), name))
    .flatMap((path) => [`${path}.ts`, join(path, "index.ts"), path].filter((candidate) => known.has(candidate)).slice(0, 1));
}

/** Every cycle found by a depth-first walk, each as the list of modules around it. */
function findCycles(graph: ReadonlyMap<string, readonly string[]>): string[][] {
  const state = new Map<string, "open" | "done">();
  const path: string[] = [];
  const cycles: string[][] = [];
  const visit = (node: string) => {
    state.set(node, "open");
    path.push(node);
    for (const next of graph.get(node) ?? []) {
      if (state.get(next) === "open") cycles.push([...path.slice(path.indexOf(next)), next]);
      else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(node, "done");
  };
  for (const node of graph.keys()) if (!state.has(node)) visit(node);
  return cycles;
}

test("the cycle finder reports a cycle and passes a layered graph", () => {
  const graph = (edges: Record<string, string[]>) => new Map(Object.entries(edges));
  expect(findCycles(graph({ a: ["b"], b: ["c"], c: ["a"], d: ["a"] }))).toEqual([["a", "b", "c", "a"]]);
  expect(findCycles(graph({ a: ["b", "c"], b: ["c"], c: [] }))).toEqual([]);
  expect(findCycles(graph({ a: ["a"] }))).toEqual([["a", "a"]]);
});

const files = sources(root);
const known = new Set(files);
const moduleGraph = new Map(files.map((file) => [file, importsOf(file, known)]));

/** A folder is an area, its install.ts the area's glue; a file at the top stands alone. */
function areaOf(file: string): string {
  const parts = relative(root, file).split("/");
  if (parts.length === 1) return parts[0]!;
  return parts[parts.length - 1] === "install.ts" ? `${parts[0]}/install` : parts[0]!;
}

test("no module of the page imports itself back through others", () => {
  const named = findCycles(moduleGraph).map((cycle) => cycle.map((file) => relative(root, file)).join(" → "));
  expect(named).toEqual([]);
});

test("no feature area depends on itself through other areas", () => {
  const areas = new Map<string, Set<string>>();
  for (const [file, imported] of moduleGraph) {
    const from = areaOf(file);
    const edges = areas.get(from) ?? new Set<string>();
    areas.set(from, edges);
    for (const target of imported) if (areaOf(target) !== from) edges.add(areaOf(target));
  }
  const graph = new Map([...areas].map(([area, edges]) => [area, [...edges]]));
  expect(findCycles(graph).map((cycle) => cycle.join(" → "))).toEqual([]);
});
