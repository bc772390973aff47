// The Explorer tree: nodes kept as a flat array of the visible rows, drawn
// in a window (the rows in view and a margin), folders listed the first time
// they open.

import { listDir, type DirEntry } from "../backend/documents";
import { baseName } from "../documents/paths";
import { el, runCommand } from "../frame/api";

export type NodeKind = "folder" | "file" | "group";

export interface TreeNode {
  kind: NodeKind;
  name: string;
  /** The resolved path (files and folders); the tooltip. */
  path?: string;
  depth: number;
  expanded: boolean;
  /** Children given (groups, the project's folder node) or listed once opened. */
  children?: TreeNode[];
  loading?: boolean;
}

export const rowHeight = 22;
const margin = 20;

export function fileNode(path: string, depth: number, name = baseName(path)): TreeNode {
  return { kind: "file", name, path, depth, expanded: false };
}

export function folderNode(path: string, depth: number, name = baseName(path)): TreeNode {
  return { kind: "folder", name, path, depth, expanded: false };
}

/** Nodes of a listing, in the order the listing gives them. */
export function listingNodes(entries: readonly DirEntry[], depth: number): TreeNode[] {
  return entries.map((e) => (e.directory ? folderNode(e.path, depth, e.name) : fileNode(e.path, depth, e.name)));
}

/** The rows shown: each node, then the rows of its children while it is open. */
export function visibleRows(nodes: readonly TreeNode[]): TreeNode[] {
  const rows: TreeNode[] = [];
  const walk = (list: readonly TreeNode[]) => {
    for (const node of list) {
      rows.push(node);
      if (node.expanded && node.children) walk(node.children);
    }
  };
  walk(nodes);
  return rows;
}

export interface TreeHost {
  /** Opens a file entry. */
  openFile(path: string): unknown;
  /** True while the listing of the tree's generation is still wanted. */
  current(generation: number): boolean;
  generation(): number;
}

export class ExplorerTree {
  private nodes: TreeNode[] = [];
  private rows: TreeNode[] = [];
  private readonly spacer: HTMLElement;
  private readonly layer: HTMLElement;
  private focusedIndex = 0;

  constructor(
    private readonly container: HTMLElement,
    private readonly host: TreeHost,
  ) {
    this.spacer = el("div", { className: "tree-spacer" });
    this.layer = el("div", { className: "tree-rows" });
    this.spacer.append(this.layer);
    container.replaceChildren(this.spacer);
    container.addEventListener("scroll", () => this.paint());
    container.addEventListener("keydown", (event) => this.key(event));
  }

  setNodes(nodes: TreeNode[]): void {
    this.nodes = nodes;
    this.focusedIndex = 0;
    this.container.scrollTop = 0;
    this.refresh();
  }

  /** The rows as a list (tests and the document's state). */
  visible(): readonly TreeNode[] {
    return this.rows;
  }

  private refresh(): void {
    this.rows = visibleRows(this.nodes);
    this.spacer.style.height = `${this.rows.length * rowHeight}px`;
    this.paint();
  }

  /** Draws the rows in view and a margin around them. */
  paint(): void {
    const top = this.container.scrollTop;
    const height = this.container.clientHeight || 600;
    const first = Math.max(0, Math.floor(top / rowHeight) - margin);
    const last = Math.min(this.rows.length, Math.ceil((top + height) / rowHeight) + margin);
    const drawn: HTMLElement[] = [];
    for (let i = first; i < last; i++) drawn.push(this.row(this.rows[i]!, i));
    this.layer.style.transform = `translateY(${first * rowHeight}px)`;
    this.layer.replaceChildren(...drawn);
  }

  private row(node: TreeNode, index: number): HTMLElement {
    const open = node.kind !== "file";
    const row = el("div", {
      className: `tree-row tree-${node.kind}`,
      text: `${open ? (node.expanded ? "▾ " : "▸ ") : ""}${node.name}`,
      attrs: {
        role: "treeitem",
        "aria-level": String(node.depth + 1),
        "aria-setsize": String(this.rows.length),
        "aria-posinset": String(index + 1),
        tabindex: index === this.focusedIndex ? "0" : "-1",
        title: node.path ?? node.name,
      },
    });
    if (open) row.setAttribute("aria-expanded", String(node.expanded));
    row.style.paddingLeft = `${4 + node.depth * 14}px`;
    row.style.height = `${rowHeight}px`;
    row.addEventListener("click", () => void runCommand(() => this.activate(index)));
    return row;
  }

  private key(event: KeyboardEvent): void {
    const move = (to: number) => {
      this.focusedIndex = Math.max(0, Math.min(this.rows.length - 1, to));
      const top = this.focusedIndex * rowHeight;
      if (top < this.container.scrollTop) this.container.scrollTop = top;
      else if (top + rowHeight > this.container.scrollTop + this.container.clientHeight) this.container.scrollTop = top + rowHeight - this.container.clientHeight;
      this.paint();
      (this.layer.querySelector('[tabindex="0"]') as HTMLElement | null)?.focus();
    };
    const node = this.rows[this.focusedIndex];
    if (event.key === "ArrowDown") move(this.focusedIndex + 1);
    else if (event.key === "ArrowUp") move(this.focusedIndex - 1);
    else if (event.key === "Enter" && node) void runCommand(() => this.activate(this.focusedIndex));
    else if (event.key === "ArrowRight" && node && node.kind !== "file" && !node.expanded) void runCommand(() => this.activate(this.focusedIndex));
    else if (event.key === "ArrowLeft" && node?.expanded) void runCommand(() => this.activate(this.focusedIndex));
    else return;
    event.preventDefault();
  }

  /** A file opens; a folder or group opens or closes, a folder listed the first time. */
  async activate(index: number): Promise<void> {
    const node = this.rows[index];
    if (!node) return;
    this.focusedIndex = index;
    if (node.kind === "file") {
      if (node.path) await this.host.openFile(node.path);
      return;
    }
    if (node.expanded) {
      node.expanded = false;
      this.refresh();
      return;
    }
    if (!node.children && node.kind === "folder" && node.path && !node.loading) {
      const generation = this.host.generation();
      node.loading = true;
      try {
        const entries = await listDir(node.path);
        if (!this.host.current(generation)) return;
        node.children = listingNodes(entries, node.depth + 1);
      } finally {
        node.loading = false;
      }
    }
    node.expanded = true;
    this.refresh();
  }
}
