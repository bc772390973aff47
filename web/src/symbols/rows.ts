// The symbol panel's rows: the scope's symbols filtered by group and text,
// in name or file order, flat or as a tree of nested symbols.

import { collator } from "../text/collation";
import type { DocumentSymbol } from "./scan";

export interface RowOptions {
  /** Lower-cased, trimmed filter text; empty for none. */
  filter: string;
  /** The chosen group, or "" for all. */
  group: string;
  byName: boolean;
  tree: boolean;
  collapsed: ReadonlySet<number>;
  /** The symbol's file path, for project symbols (matched by the filter too and part of the parent link). */
  pathOf?: (symbol: DocumentSymbol) => string;
}

export interface Row {
  symbol: DocumentSymbol;
  depth: number;
}

/** Name order (locale order, then line) or the scan's order. */
export function inOrder<T extends DocumentSymbol>(list: readonly T[], byName: boolean): T[] {
  const names = collator("labels");
  return byName ? [...list].sort((a, b) => names.compare(a.name, b.name) || a.number - b.number) : [...list];
}

/** Whether a filter or a group narrows the list: parents then show expanded, without toggles. */
export const narrowed = (options: RowOptions): boolean => options.filter !== "" || options.group !== "";

export function panelRows(symbols: readonly DocumentSymbol[], options: RowOptions): Row[] {
  const { filter, group, byName, pathOf } = options;
  const matches = (s: DocumentSymbol) =>
    (!group || s.group === group) &&
    (!filter || s.name.toLowerCase().includes(filter) || (pathOf?.(s).toLowerCase().includes(filter) ?? false));
  const ordered = inOrder(symbols.filter(matches), byName);
  if (!options.tree) return ordered.map((symbol) => ({ symbol, depth: 0 }));
  const names = collator("labels");
  const key = (s: DocumentSymbol, id: number | undefined) => `${pathOf?.(s) ?? ""}\u0000${id}`;
  const byKey = new Map(symbols.map((s) => [key(s, s.id), s]));
  const parentOf = (s: DocumentSymbol) => (s.parentId === undefined ? undefined : byKey.get(key(s, s.parentId)));
  const visible = new Set<DocumentSymbol>();
  for (const s of ordered) for (let at: DocumentSymbol | undefined = s; at; at = parentOf(at)) visible.add(at);
  const children = new Map<DocumentSymbol | undefined, DocumentSymbol[]>();
  for (const s of symbols) {
    if (!visible.has(s)) continue;
    const parent = parentOf(s);
    const list = children.get(parent);
    if (list) list.push(s);
    else children.set(parent, [s]);
  }
  const open = (s: DocumentSymbol) => narrowed(options) || !options.collapsed.has(s.id!);
  const sortKids = (list: DocumentSymbol[]) =>
    byName ? [...list].sort((a, b) => names.compare(a.name, b.name)) : [...list].sort((a, b) => a.id! - b.id!);
  const rows: Row[] = [];
  const walk = (parent: DocumentSymbol | undefined, depth: number) => {
    for (const s of sortKids(children.get(parent) ?? [])) {
      rows.push({ symbol: s, depth });
      if (children.has(s) && open(s)) walk(s, depth + 1);
    }
  };
  walk(undefined, 0);
  return rows;
}
