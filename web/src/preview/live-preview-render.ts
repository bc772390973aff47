// The live preview's renderer, loaded on first use: Markdown or HTML text to
// a complete, sanitised page that runs nothing and fetches nothing, and, for
// a page already shown, the changes that turn it into the next one.

import MarkdownIt, { type StateCore, type Token } from "markdown-it";
import { defaultTreeAdapter, parse, parseFragment, serialize, serializeOuter, type DefaultTreeAdapterMap } from "parse5";

type Node = DefaultTreeAdapterMap["node"];
type Element = DefaultTreeAdapterMap["element"];
type ParentNode = DefaultTreeAdapterMap["parentNode"];
type Template = DefaultTreeAdapterMap["template"];

export type PreviewKind = "markdown" | "html";
export type PreviewTheme = "dark" | "light" | "soft" | "contrast";

export const sourceAttribute = "data-brightquill-source";
export const revisionAttribute = "data-brightquill-preview";
export const previewPolicy = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'";

const removedElements = new Set([
  "base", "link", "meta", "script", "iframe", "frame", "frameset", "fencedframe", "embed", "object", "portal",
  "template", "animate", "animatemotion", "animatetransform", "set", "discard",
]);
const removedAttributes = new Set(["href", "action", "formaction", "ping", "attributionsrc", "srcset", "imagesrcset", "srcdoc"]);
/** Attributes that load what they name: kept only with a data: URL. */
const loadingAttributes = new Set(["src", "poster", "background", "data", "lowsrc", "dynsrc", "codebase"]);

/** A value as a URL parser reads it: tabs and line breaks dropped, leading controls and spaces trimmed. */
function asUrl(value: string): string {
  const kept = value.replace(/[\t\n\r]/g, "");
  let at = 0;
  while (at < kept.length && kept.charCodeAt(at) <= 0x20) at++;
  return kept.slice(at);
}
const isDataUrl = (value: string) => /^data:/i.test(asUrl(value));
const isScriptUrl = (value: string) => /^(?:javascript|vbscript):/i.test(asUrl(value));

const palettes: Record<PreviewTheme, { background: string; text: string; border: string; code: string; link: string }> = {
  dark: { background: "#181a1e", text: "#e4e7eb", border: "#353a43", code: "#242830", link: "#80b8ff" },
  light: { background: "#fff", text: "#20242a", border: "#d0d7df", code: "#f3f5f7", link: "#085bb5" },
  soft: { background: "#f4f3ee", text: "#3a3a38", border: "#cfcabe", code: "#e9e7e0", link: "#2a5b9e" },
  contrast: { background: "#000", text: "#fff", border: "#fff", code: "#171717", link: "#76fff0" },
};

export function markdownStyle(theme: PreviewTheme): string {
  const p = palettes[theme];
  const scheme = theme === "light" || theme === "soft" ? "light" : "dark";
  return [
    `:root { color-scheme: ${scheme}; }`,
    `body { margin: 0 auto; padding: 20px; max-width: 850px; overflow-wrap: anywhere; font: 16px/1.6 system-ui, sans-serif; background: ${p.background}; color: ${p.text}; }`,
    `a { color: ${p.link}; text-decoration: underline; }`,
    "img { max-width: 100%; }",
    `hr, h1, h2 { border: 0; border-bottom: 1px solid ${p.border}; }`,
    `code, pre { background: ${p.code}; border-radius: 4px; }`,
    "pre { padding: 12px; overflow: auto; }",
    "code { padding: 0.1em 0.3em; }",
    "pre code { padding: 0; }",
    `table { border-collapse: collapse; } th, td { border: 1px solid ${p.border}; padding: 4px 10px; }`,
    `blockquote { margin-inline: 0; border-inline-start: 4px solid ${p.border}; padding-inline: 14px; }`,
  ].join("\n");
}

/** Offsets where each line of the text starts. */
function lineStarts(text: string): number[] {
  const starts = [0];
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) starts.push(i + 1);
  return starts;
}

const taskMarker = /^\[([ xX])\][ \t]+/;

/** A list item's first paragraph that starts with "[ ]", "[x]" or "[X]" gets a disabled check box instead. */
function markTasks(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 2; i < tokens.length; i++) {
    const inline = tokens[i]!;
    if (inline.type !== "inline" || tokens[i - 1]!.type !== "paragraph_open" || tokens[i - 2]!.type !== "list_item_open") continue;
    const first = inline.children?.[0];
    if (!first || first.type !== "text") continue;
    const marker = taskMarker.exec(first.content);
    if (!marker) continue;
    first.content = first.content.slice(marker[0].length);
    const box = new state.Token("html_inline", "", 0);
    box.content = `<input type="checkbox" disabled${marker[1] === " " ? "" : " checked"}> `;
    inline.children!.unshift(box);
  }
}

function renderMarkdown(text: string): string {
  const md = new MarkdownIt({ html: false, linkify: true });
  const starts = lineStarts(text);
  md.core.ruler.push("brightquill_source", (state) => {
    for (const token of state.tokens) {
      if (token.block && token.map && token.tag && token.nesting >= 0) {
        token.attrSet(sourceAttribute, String(starts[token.map[0]] ?? 0));
      }
    }
    markTasks(state);
  });
  return `<!doctype html>${md.render(text)}`;
}

function attribute(element: Element, name: string): string | undefined {
  return element.attrs.find((a) => a.name === name)?.value;
}

function setAttribute(element: Element, name: string, value: string): void {
  const found = element.attrs.find((a) => a.name === name && !a.prefix);
  if (found) found.value = value;
  else element.attrs.push({ name, value });
}

function isElement(node: Node): node is Element {
  return "tagName" in node;
}

function childrenOf(node: Node): Node[] {
  const children = "childNodes" in node ? [...(node as ParentNode).childNodes] : [];
  if (isElement(node) && node.tagName === "template") children.push(...defaultTreeAdapter.getTemplateContent(node as Template).childNodes);
  return children;
}

function sanitise(root: Node, fromHtml: boolean): void {
  const walk = (node: Node): void => {
    for (const child of childrenOf(node)) {
      if (!isElement(child)) continue;
      if (removedElements.has(child.tagName.toLowerCase())) {
        defaultTreeAdapter.detachNode(child);
        continue;
      }
      const start = child.sourceCodeLocation?.startTag?.startOffset ?? child.sourceCodeLocation?.startOffset;
      child.attrs = child.attrs.filter((a) => {
        const name = a.name.toLowerCase();
        // Without a namespace prefix, so that an "xlink:href" read as an HTML attribute counts as "href".
        const local = name.slice(name.lastIndexOf(":") + 1);
        if (local.startsWith("on")) return false;
        if (fromHtml && name === sourceAttribute) return false;
        if (removedAttributes.has(local)) return name === "href" && !a.prefix && a.value.startsWith("#");
        if (loadingAttributes.has(local)) return isDataUrl(a.value);
        return !isScriptUrl(a.value);
      });
      const href = attribute(child, "href");
      if (href !== undefined && (child.tagName === "a" || child.tagName === "area")) setAttribute(child, "href", `about:srcdoc${href}`);
      if (fromHtml && start !== undefined) setAttribute(child, sourceAttribute, String(start));
      walk(child);
    }
  };
  walk(root);
}

function findElement(node: Node, tagName: string): Element | undefined {
  for (const child of childrenOf(node)) {
    if (!isElement(child)) continue;
    if (child.tagName === tagName) return child;
    const inner = findElement(child, tagName);
    if (inner) return inner;
  }
  return undefined;
}

const htmlNamespace = "http://www.w3.org/1999/xhtml" as never;

/** The page's policy element, first in the head, then (for Markdown) the theme's style at its end. */
function completeHead(head: Element, kind: PreviewKind, theme: PreviewTheme, revision: number): void {
  const policy = defaultTreeAdapter.createElement("meta", htmlNamespace, [
    { name: "http-equiv", value: "Content-Security-Policy" },
    { name: "content", value: previewPolicy },
    { name: revisionAttribute, value: String(revision) },
  ]);
  const first = head.childNodes[0];
  if (first) defaultTreeAdapter.insertBefore(head, policy, first);
  else defaultTreeAdapter.appendChild(head, policy);
  if (kind === "markdown") {
    const style = defaultTreeAdapter.createElement("style", htmlNamespace, []);
    defaultTreeAdapter.insertText(style, markdownStyle(theme));
    defaultTreeAdapter.appendChild(head, style);
  }
}

export function renderLivePreview(text: string, kind: PreviewKind, theme: PreviewTheme, revision: number): string {
  const html = kind === "markdown" ? renderMarkdown(text) : text;
  const document = parse(html, { scriptingEnabled: false, sourceCodeLocationInfo: kind === "html" });
  sanitise(document, kind === "html");
  const head = findElement(document, "head");
  if (head) completeHead(head, kind, theme, revision);
  return serialize(document, { scriptingEnabled: false });
}

// Incremental rendering. The page is seen as its head's and its body's
// child nodes in groups, one group per item: a top-level block of Markdown,
// a child node of HTML, the Markdown style. Each item has a key, which gives
// its page text relative to its base (the source offset its source
// attributes count from), so an item whose key is unchanged and whose base
// moved by the length of an edit before it is the same nodes with every
// source attribute moved by that length. The policy element is not an item:
// its revision is set on its own.

/** The changes of a head or body: `remove` groups at `from` give way to the `insert` texts; later groups move by `shift`. */
export interface SectionPatch {
  from: number;
  remove: number;
  insert: string[];
  shift: number;
}

/** The node count of each group of a whole page's head (after its policy element) and body. */
export interface PageParts {
  head: number[];
  body: number[];
}

/** What turns the shown page into the next: a whole page with its groups, or patches. */
export type PreviewUpdate = ({ kind: "page"; page: string } & PageParts) | { kind: "patch"; head: SectionPatch; body: SectionPatch };

interface Item {
  key: string;
  base: number;
}

interface Rendered {
  text: string;
  kind: PreviewKind;
  theme: PreviewTheme;
  /** Everything of the page outside its items, less the revision: when it changes, only a whole page will do. */
  outside: string;
  head: Item[];
  body: Item[];
}

const bodyContext = defaultTreeAdapter.createElement("body", htmlNamespace, []);

/** The sanitised page text of a Markdown block's (or a page part's) HTML and its top-level node count. */
function sanitisedPart(html: string, fromHtml: boolean): { html: string; nodes: number } {
  const fragment = parseFragment(bodyContext, html, { scriptingEnabled: false });
  sanitise(fragment, fromHtml);
  return { html: serialize(fragment, { scriptingEnabled: false }), nodes: fragment.childNodes.length };
}

/** Block structure only: inline content is parsed per block, when a block is rendered. */
const blockParser = new MarkdownIt({ html: false, linkify: true });
blockParser.core.ruler.enableOnly(["normalize", "block"]);

// The source offsets of the text being rendered, read by the inline parser's source rule.
let blockStarts: number[] = [];
const inlineParser = new MarkdownIt({ html: false, linkify: true });
inlineParser.core.ruler.enableOnly(["inline", "linkify", "replacements", "smartquotes", "text_join"]);
inlineParser.core.ruler.push("brightquill_source", (state) => {
  for (const token of state.tokens) {
    if (token.block && token.map && token.tag && token.nesting >= 0) token.attrSet(sourceAttribute, String(blockStarts[token.map[0]] ?? 0));
  }
  markTasks(state);
});

interface Block extends Item {
  tokens: Token[];
}

/** A Markdown text's top-level blocks: each keyed by its source lines, based at the first one's offset. */
type Env = StateCore["env"];

function markdownBlocks(text: string, starts: number[]): { blocks: Block[]; env: Env; references: string } {
  const env: Env = {};
  const tokens = blockParser.parse(text, env);
  const blocks: Block[] = [];
  for (let i = 0; i < tokens.length; ) {
    let j = i;
    if (tokens[i]!.nesting === 1) while (j + 1 < tokens.length && !(tokens[j]!.level === 0 && tokens[j]!.nesting === -1)) j++;
    const map = tokens[i]!.map ?? [0, 0];
    const base = starts[map[0]] ?? 0;
    const end = map[1] < starts.length ? starts[map[1]]! : text.length;
    blocks.push({ key: text.slice(base, end), base, tokens: tokens.slice(i, j + 1) });
    i = j + 1;
  }
  return { blocks, env, references: JSON.stringify(env.references ?? {}) };
}

function renderBlock(block: Block, env: Env): { html: string; nodes: number } {
  const state = new inlineParser.core.State("", inlineParser, env);
  state.tokens = block.tokens;
  inlineParser.core.process(state);
  return sanitisedPart(inlineParser.renderer.render(block.tokens, inlineParser.options, env), false);
}

/** The source attributes of a node and everything under it. */
function sourceAttributes(node: Node, out: Array<{ value: string }> = []): Array<{ value: string }> {
  if (isElement(node)) {
    const own = node.attrs.find((a) => a.name === sourceAttribute && !a.prefix);
    if (own) out.push(own);
  }
  for (const child of childrenOf(node)) sourceAttributes(child, out);
  return out;
}

/** An HTML page's node as an item: its text with source offsets counted from the first one. */
function nodeItem(node: Node): Item & { html: string } {
  const attributes = sourceAttributes(node);
  const base = attributes.length > 0 ? Number(attributes[0]!.value) : 0;
  const html = serializeOuter(node, { scriptingEnabled: false });
  if (attributes.length === 0) return { key: html, base, html };
  const values = attributes.map((a) => a.value);
  attributes.forEach((a) => (a.value = String(Number(a.value) - base)));
  const key = serializeOuter(node, { scriptingEnabled: false });
  attributes.forEach((a, i) => (a.value = values[i]!));
  return { key, base, html };
}

/** Groups unchanged at the start (same key and base) and at the end (same key, base moved by `shift`). */
function sectionPatch(before: Item[], after: Item[], shift: number, render: (index: number) => string): SectionPatch {
  const limit = Math.min(before.length, after.length);
  let from = 0;
  while (from < limit && before[from]!.key === after[from]!.key && before[from]!.base === after[from]!.base) from++;
  let kept = 0;
  while (kept < limit - from) {
    const b = before[before.length - 1 - kept]!;
    const a = after[after.length - 1 - kept]!;
    if (b.key !== a.key || b.base + shift !== a.base) break;
    kept++;
  }
  const insert: string[] = [];
  for (let i = from; i < after.length - kept; i++) insert.push(render(i));
  return { from, remove: before.length - kept - from, insert, shift };
}

/**
 * Renders the preview of one text after another: a whole page when asked
 * (`fresh`) or when the page cannot be patched, else the patches from the
 * page it rendered last. What it answers, applied in order, gives the page
 * renderLivePreview gives.
 */
export class PreviewRenderer {
  private last: Rendered | undefined;

  render(text: string, kind: PreviewKind, theme: PreviewTheme, revision: number, fresh: boolean): PreviewUpdate {
    const previous = fresh ? undefined : this.last;
    this.last = undefined;
    // A text with CR breaks counts its lines otherwise than the block parser: whole pages only.
    if (kind === "markdown" && text.includes("\r")) return { kind: "page", page: renderLivePreview(text, kind, theme, revision), head: [], body: [] };
    return kind === "markdown" ? this.markdown(text, theme, revision, previous) : this.html(text, theme, revision, previous);
  }

  private markdown(text: string, theme: PreviewTheme, revision: number, previous: Rendered | undefined): PreviewUpdate {
    const starts = lineStarts(text);
    const { blocks, env, references } = markdownBlocks(text, starts);
    const style = markdownStyle(theme);
    const head = [{ key: style, base: 0 }];
    const outside = `markdown ${references}`;
    blockStarts = starts;
    const rendered = (i: number) => renderBlock(blocks[i]!, env);
    this.last = { text, kind: "markdown", theme, outside, head, body: blocks.map(({ key, base }) => ({ key, base })) };
    if (previous?.kind === "markdown" && previous.outside === outside) {
      const shift = text.length - previous.text.length;
      return {
        kind: "patch",
        head: sectionPatch(previous.head, head, 0, () => sanitisedPart(`<style>${style}</style>`, false).html),
        body: sectionPatch(previous.body, this.last.body, shift, (i) => rendered(i).html),
      };
    }
    const parts = blocks.map((_, i) => rendered(i));
    const page = renderLivePreview("", "markdown", theme, revision).replace("<body></body>", () => `<body>${parts.map((p) => p.html).join("")}</body>`);
    return { kind: "page", page, head: [1], body: parts.map((p) => p.nodes) };
  }

  private html(text: string, theme: PreviewTheme, revision: number, previous: Rendered | undefined): PreviewUpdate {
    const document = parse(text, { scriptingEnabled: false, sourceCodeLocationInfo: true });
    sanitise(document, true);
    const head = findElement(document, "head");
    const body = findElement(document, "body");
    const headNodes = head ? [...head.childNodes] : [];
    const bodyNodes = body ? [...body.childNodes] : [];
    // Everything else, without the items.
    if (head) head.childNodes = [];
    if (body) body.childNodes = [];
    const outside = `html ${serialize(document, { scriptingEnabled: false })}`;
    if (head) head.childNodes = headNodes;
    if (body) body.childNodes = bodyNodes;
    const headItems = headNodes.map(nodeItem);
    const bodyItems = bodyNodes.map(nodeItem);
    if (head) completeHead(head, "html", theme, revision);
    this.last = { text, kind: "html", theme, outside, head: headItems, body: bodyItems };
    // A head is parsed by rules of its own: a change there renders the whole page.
    const sameHead = previous?.head.length === headItems.length && headItems.every((item, i) => item.key === previous.head[i]!.key && item.base === previous.head[i]!.base);
    if (previous?.kind === "html" && previous.outside === outside && head && body && sameHead) {
      const shift = text.length - previous.text.length;
      return {
        kind: "patch",
        head: { from: headItems.length, remove: 0, insert: [], shift: 0 },
        body: sectionPatch(previous.body, bodyItems, shift, (i) => bodyItems[i]!.html),
      };
    }
    const page = serialize(document, { scriptingEnabled: false });
    return { kind: "page", page, head: head && body ? headItems.map(() => 1) : [], body: head && body ? bodyItems.map(() => 1) : [] };
  }
}
