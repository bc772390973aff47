// The live preview's renderer, loaded on first use: Markdown or HTML text to
// a complete, sanitised page that runs nothing and fetches nothing.

import MarkdownIt, { type StateCore } from "markdown-it";
import { defaultTreeAdapter, parse, serialize, type DefaultTreeAdapterMap } from "parse5";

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

export function renderLivePreview(text: string, kind: PreviewKind, theme: PreviewTheme, revision: number): string {
  const html = kind === "markdown" ? renderMarkdown(text) : text;
  const document = parse(html, { scriptingEnabled: false, sourceCodeLocationInfo: kind === "html" });
  sanitise(document, kind === "html");
  const head = findElement(document, "head");
  if (head) {
    const policy = defaultTreeAdapter.createElement("meta", "http://www.w3.org/1999/xhtml" as never, [
      { name: "http-equiv", value: "Content-Security-Policy" },
      { name: "content", value: previewPolicy },
      { name: revisionAttribute, value: String(revision) },
    ]);
    const first = head.childNodes[0];
    if (first) defaultTreeAdapter.insertBefore(head, policy, first);
    else defaultTreeAdapter.appendChild(head, policy);
    if (kind === "markdown") {
      const style = defaultTreeAdapter.createElement("style", "http://www.w3.org/1999/xhtml" as never, []);
      defaultTreeAdapter.insertText(style, markdownStyle(theme));
      defaultTreeAdapter.appendChild(head, style);
    }
  }
  return serialize(document, { scriptingEnabled: false });
}
