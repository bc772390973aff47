import { describe, expect, it } from "vitest";
import { symbolListText } from "./goToSymbol";
import { sameSymbol } from "./project";
import { inOrder, panelRows, type RowOptions } from "./rows";
import type { DocumentSymbol } from "./scan";

// class Shape { init(); area(); } class Point { init(); } function main()
const symbols: DocumentSymbol[] = [
  { name: "Shape", number: 1, position: 0, group: "Classes", id: 0 },
  { name: "init", number: 2, position: 20, group: "Methods", id: 1, parentId: 0 },
  { name: "area", number: 3, position: 40, group: "Methods", id: 2, parentId: 0 },
  { name: "Point", number: 5, position: 60, group: "Classes", id: 3 },
  { name: "initialise", number: 6, position: 80, group: "Methods", id: 4, parentId: 3 },
  { name: "main", number: 8, position: 100, group: "Functions", id: 5 },
];
const plain: RowOptions = { filter: "", group: "", byName: false, tree: true, collapsed: new Set() };
const shape = (rows: ReturnType<typeof panelRows>) => rows.map((r) => `${"  ".repeat(r.depth)}${r.symbol.name}`);

describe("panel rows", () => {
  it("draw the tree in file order, hiding the children of collapsed parents", () => {
    expect(shape(panelRows(symbols, plain))).toEqual(["Shape", "  init", "  area", "Point", "  initialise", "main"]);
    expect(shape(panelRows(symbols, { ...plain, collapsed: new Set([0]) }))).toEqual(["Shape", "Point", "  initialise", "main"]);
  });

  it("keep the parents of matching children shown and expanded under a filter, even when collapsed", () => {
    const rows = panelRows(symbols, { ...plain, filter: "init", collapsed: new Set([0, 3]) });
    expect(shape(rows)).toEqual(["Shape", "  init", "Point", "  initialise"]);
  });

  it("sort by name, children too, and by line for equal names; a group narrows a flat list", () => {
    expect(shape(panelRows(symbols, { ...plain, byName: true }))).toEqual(["main", "Point", "  initialise", "Shape", "  area", "  init"]);
    const flat = panelRows(symbols, { ...plain, tree: false, group: "Methods" });
    expect(shape(flat)).toEqual(["init", "area", "initialise"]);
    const twice = inOrder([{ name: "b", number: 9, position: 0 }, { name: "a", number: 4, position: 0 }, { name: "a", number: 2, position: 0 }], true);
    expect(twice.map((s) => s.number)).toEqual([2, 4, 9]);
  });

  it("link project symbols to parents of their own file only, and match the filter in the path", () => {
    const paths = new Map<DocumentSymbol, string>();
    const a = symbols.slice(0, 2).map((s) => ({ ...s }));
    const b = [{ ...symbols[1]!, name: "orphan", parentId: 0 }];
    for (const s of a) paths.set(s, "/p/a.ts");
    for (const s of b) paths.set(s, "/p/b.ts");
    const options = { ...plain, pathOf: (s: DocumentSymbol) => paths.get(s)! };
    expect(shape(panelRows([...a, ...b], options))).toEqual(["Shape", "  init", "orphan"]);
    expect(shape(panelRows([...a, ...b], { ...options, tree: false, filter: "b.ts" }))).toEqual(["orphan"]);
  });

  it("copy the whole list whatever the filter shows, lines joined by CR LF", () => {
    expect(panelRows(symbols, { ...plain, filter: "main" })).toHaveLength(1);
    expect(symbolListText({ symbols: inOrder(symbols, true), truncated: false }).split("\r\n")).toHaveLength(symbols.length);
  });
});

describe("jumping to a project symbol after its file changed", () => {
  const was: DocumentSymbol = { name: "init", number: 2, position: 20, group: "Methods" };
  it.each([
    ["the one at the same position", [{ ...was }, { ...was, number: 9, position: 90 }], 20],
    ["the only one on the same line", [{ ...was, position: 24 }, { ...was, number: 9, position: 90 }], 24],
    ["the only one with that name and group, after lines were added above", [{ ...was, number: 5, position: 61 }], 61],
    ["none when two moved", [{ ...was, number: 5, position: 61 }, { ...was, number: 9, position: 90 }], undefined],
    ["none of another group", [{ ...was, group: "Functions" }], undefined],
  ])("%s", (_, scanned, position) => {
    expect(sameSymbol(scanned, was)?.position).toBe(position);
  });
});
