// The incremental preview: a page patched in place after an edit at the
// start, in the middle or at the end is the page a whole render gives.

import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { anyText } from "../testing/arbitraryText";
import { defaultTreeAdapter, parse, parseFragment, serialize, type DefaultTreeAdapterMap } from "parse5";
import { PreviewRenderer, renderLivePreview, sourceAttribute, type PreviewKind, type PreviewTheme, type PreviewUpdate } from "./live-preview-render";
import { applyPatches, groupsOf, type PageGroups } from "./patch";

const parsePage = (page: string) => new DOMParser().parseFromString(page, "text/html");
const pageText = (doc: Document) => doc.documentElement.outerHTML;

type Node = DefaultTreeAdapterMap["node"];
type ChildNode = DefaultTreeAdapterMap["childNode"];
type Element = DefaultTreeAdapterMap["element"];
type ParentNode = DefaultTreeAdapterMap["parentNode"];

const element = (parent: ParentNode, name: string): Element =>
  parent.childNodes.find((n): n is Element => "tagName" in n && n.tagName === name) ?? element(parent.childNodes.find((n) => "tagName" in n) as Element, name);

/** The frame's page held as parse5 holds it, patched as the frame patches its document: fragments parsed in their section. */
class TreeFrame {
  private doc: DefaultTreeAdapterMap["document"];
  private groups: { head: ChildNode[][]; body: ChildNode[][] } | undefined;

  constructor(update: Extract<PreviewUpdate, { kind: "page" }>) {
    this.doc = parse(update.page, { scriptingEnabled: false });
    const split = (nodes: ChildNode[], counts: number[]) => {
      let at = 0;
      const groups = counts.map((count) => nodes.slice(at, (at += count)));
      return at === nodes.length ? groups : undefined;
    };
    const head = split(element(this.doc, "head").childNodes.slice(1), update.head);
    const body = split(element(this.doc, "body").childNodes, update.body);
    this.groups = head && body ? { head, body } : undefined;
  }

  get patchable(): boolean {
    return this.groups !== undefined;
  }

  apply(update: Extract<PreviewUpdate, { kind: "patch" }>, revision: number): void {
    for (const [name, patch] of [["head", update.head], ["body", update.body]] as const) {
      const parent = element(this.doc, name);
      const groups = this.groups![name];
      for (const group of groups.splice(patch.from, patch.remove)) for (const node of group) defaultTreeAdapter.detachNode(node);
      const next = groups.slice(patch.from).find((g) => g.length > 0)?.[0];
      const inserted = patch.insert.map((html) => {
        const nodes = [...parseFragment(parent, html, { scriptingEnabled: false }).childNodes];
        for (const node of nodes) {
          if (next) defaultTreeAdapter.insertBefore(parent, node, next);
          else defaultTreeAdapter.appendChild(parent, node);
        }
        return nodes;
      });
      groups.splice(patch.from, 0, ...inserted);
      const shift = (node: Node): void => {
        if (!("tagName" in node)) return;
        for (const a of node.attrs) if (a.name === sourceAttribute) a.value = String(Number(a.value) + patch.shift);
        for (const child of node.childNodes) shift(child);
      };
      if (patch.shift !== 0) for (const group of groups.slice(patch.from + inserted.length)) group.forEach(shift);
    }
    const policy = element(this.doc, "head").childNodes[0] as Element;
    policy.attrs.find((a) => a.name === "data-brightquill-preview")!.value = String(revision);
  }

  get page(): string {
    return serialize(this.doc, { scriptingEnabled: false });
  }
}

/**
 * Renders the texts one after the other, as the frame shows them: the page
 * patched in a parse5 tree must be the whole render's text, and, where the
 * page's document can be checked here (`dom`), patched in the document too.
 * Answers whether each step was a patch.
 */
function renderAll(texts: readonly string[], kind: PreviewKind, options: { themes?: readonly PreviewTheme[]; dom?: boolean } = {}): boolean[] {
  const themes = options.themes ?? ["dark"];
  const renderer = new PreviewRenderer();
  let tree: TreeFrame | undefined;
  let doc: Document | undefined;
  let groups: PageGroups | undefined;
  const patched: boolean[] = [];
  texts.forEach((text, i) => {
    const theme = themes[i % themes.length]!;
    const revision = i + 1;
    const whole = renderLivePreview(text, kind, theme, revision);
    const update = renderer.render(text, kind, theme, revision, !tree?.patchable);
    if (update.kind === "page") {
      expect(update.page).toBe(whole);
      tree = new TreeFrame(update);
      if (options.dom) {
        doc = parsePage(update.page);
        groups = groupsOf(doc, update);
        expect(groups).toBeDefined();
      }
      patched.push(false);
    } else {
      tree!.apply(update, revision);
      if (options.dom) expect(applyPatches(doc!, groups!, update, revision)).toBe(true);
      patched.push(true);
    }
    expect(tree!.page).toBe(whole);
    if (options.dom) expect(pageText(doc!)).toBe(pageText(parsePage(whole)));
  });
  return patched;
}

const splice = (text: string, at: number, remove: number, insert: string) => text.slice(0, at) + insert + text.slice(at + remove);

const markdown = [
  "# Title\n\nFirst paragraph\nwith two lines.\n\n- one\n- [x] two\n\n```js\nconst a = 1;\n```\n\n> quote\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nA [link](#usage) and www.example.com.\n",
  "para one\n\npara two\n\npara three\n",
  "[ref]: http://example.com\n\nUses [ref] and [other].\n\n[other]: #o\n",
];
const html = [
  '<!doctype html><html><head><title>T</title><style>p { color: red }</style></head><body><h1 id="usage">Usage</h1><p onclick="x()">one <a href="#usage">in</a></p><p>two</p><script>alert(1)</script><img src="http://example.com/i.png"></body></html>',
  "<p>no head or body tags</p>\n<p>second</p>",
];

describe("the incremental preview", { timeout: 120_000 }, () => {
  test.each<[PreviewKind, string]>([...markdown.map((t) => ["markdown", t] as [PreviewKind, string]), ...html.map((t) => ["html", t] as [PreviewKind, string])])(
    "a %s page patched after edits at the start, in the middle and at the end is the whole render",
    (kind, text) => {
      const middle = Math.floor(text.length / 2);
      const edits = [
        splice(text, 0, 0, "x"),
        splice(text, middle, 0, "y"),
        splice(text, text.length, 0, kind === "markdown" ? "\n\nmore" : "<p>more</p>"),
        splice(text, 0, 3, ""),
        splice(text, middle, 5, kind === "markdown" ? "\n\n```\n" : "<div>"),
        splice(text, middle, 0, kind === "markdown" ? "\n[ref]: #changed\n" : "</p>"),
      ];
      for (const edited of edits) {
        const patched = renderAll([text, edited, text], kind, { dom: true });
        // Link references count for every block: a change of them renders the whole page.
        if (kind === "markdown" && !text.includes("]:")) expect(patched).toEqual([false, true, true]);
      }
    },
  );

  test("a theme change patches the Markdown style", () => {
    const patched = renderAll([markdown[0]!, markdown[0]!, markdown[0]!], "markdown", { themes: ["dark", "light", "contrast"], dom: true });
    expect(patched).toEqual([false, true, true]);
  });

  test("drawn edits of drawn documents patch to the whole render", () => {
    const piece = fc.oneof(
      anyText({ maxLength: 8 }),
      fc.constantFrom("\n\n", "\n", "# ", "- ", "- [x] ", "1. ", "> ", "```\n", "    ", "---\n", "| a |\n|---|\n", "[r]: #x\n", "[r]", "*", "`", "<p>", "</p>", "<b>", "<h1 id=a>", "<!--", "-->"),
    );
    const text = fc.array(piece, { maxLength: 14 }).map((parts) => parts.join(""));
    const edit = fc.tuple(fc.double({ min: 0, max: 1, noNaN: true }), fc.nat(6), text);
    fc.assert(
      fc.property(fc.constantFrom<PreviewKind>("markdown", "html"), text, fc.array(edit, { minLength: 1, maxLength: 3 }), (kind, start, edits) => {
        const texts = [start];
        for (const [where, remove, insert] of edits) {
          const last = texts[texts.length - 1]!;
          const at = Math.floor(where * last.length);
          texts.push(splice(last, at, remove, insert));
        }
        // The page's own document here is not the browser's parser: its check is the Markdown's, whose HTML is well formed.
        renderAll(texts, kind, { dom: kind === "markdown" && !texts.some((t) => t.includes("\r")) });
      }),
      { numRuns: 400 },
    );
  });
});
