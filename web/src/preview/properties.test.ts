// The live preview's safety over drawn documents: whatever the Markdown or
// HTML, the page as the frame parses it holds no script, no event handler,
// no javascript: URL, no navigation, and fetches nothing but data: URLs; its
// policy comes first in the head.

import fc from "fast-check";
import { defaultTreeAdapter, parse, parseFragment, type DefaultTreeAdapterMap } from "parse5";
import { describe, expect, test } from "vitest";
import { anyCharacter, anyText } from "../testing/arbitraryText";
import { PreviewRenderer, previewPolicy, renderLivePreview, revisionAttribute, type PreviewKind } from "./live-preview-render";

type Node = DefaultTreeAdapterMap["node"];
type Element = DefaultTreeAdapterMap["element"];
type Template = DefaultTreeAdapterMap["template"];

const tags = [
  "script", "SCRIPT", "iframe", "frame", "frameset", "fencedframe", "embed", "object", "portal", "template", "base", "link", "meta",
  "a", "area", "img", "image", "video", "audio", "source", "track", "input", "form", "button", "svg", "math", "mtext", "mglyph", "malignmark",
  "foreignObject", "foreignobject", "desc", "title", "style", "noscript", "noembed", "noframes", "xmp", "plaintext", "textarea", "select",
  "option", "table", "td", "tr", "animate", "animateMotion", "set", "discard", "use", "feImage", "p", "div", "body", "head", "html", "details",
  "annotation-xml", "isindex", "applet", "picture", "object", "param",
];
const attributes = [
  "onclick", "ONLOAD", "onerror", " onbegin", "href", "HREF", "xlink:href", "src", "srcset", "srcdoc", "action", "formaction", "ping",
  "attributionsrc", "style", "poster", "background", "data", "http-equiv", "content", "attributename", "attributeName", "values", "to",
  "from", "by", "encoding", "type", "rel", "xmlns", "xmlns:xlink", "data-brightquill-source", "lowsrc", "dynsrc", "codebase", "imagesrcset",
];
const values = [
  "javascript:alert(1)", " JaVaScRiPt:alert(1)", "java\tscript:x", "java&#x0A;script:x", "&#106;avascript:x", "vbscript:x", "http://example.com/x",
  "//example.com/x", "https:example.com", "#frag", "#", "data:image/png;base64,AA==", "data:text/html,<script>alert(1)</script>", "refresh",
  "0;url=http://example.com", "text/html", "url(http://example.com/x)", "x.png 1x, http://example.com/y.png 2x", "text/html", "href", "\u0000javascript:x",
];

/** A tag soup of the elements, attributes and values that matter to the sanitiser, with any characters between. */
const tagSoup = fc
  .array(
    fc.oneof(
      fc.tuple(fc.constantFrom(...tags), fc.array(fc.tuple(fc.constantFrom(...attributes), fc.constantFrom(...values), fc.constantFrom('"', "'", "")), { maxLength: 3 }), fc.constantFrom(">", "/>", "")).map(
        ([tag, attrs, end]) => `<${tag}${attrs.map(([name, value, quote]) => ` ${name}=${quote}${value}${quote}`).join("")}${end}`,
      ),
      fc.constantFrom(...tags).map((tag) => `</${tag}>`),
      fc.constantFrom("<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE html>", "&lt;", "&", "<", ">", '"', "'", "=", "`"),
      anyCharacter(),
    ),
    { maxLength: 30 },
  )
  .map((parts) => parts.join(""));

/** Markdown with links, images, autolinks and raw HTML among drawn text. */
const markdown = fc
  .array(
    fc.oneof(
      tagSoup,
      fc.tuple(fc.constantFrom("[x](", "![i](", "<", "[r]: "), fc.constantFrom(...values), fc.constantFrom(")", ">", "")).map((p) => p.join("")),
      fc.constantFrom("\n\n", "\n", "- [x] ", "# ", "```\n", "    ", "> ", "| a | b |\n|---|---|\n", "www.example.com", "http://example.com"),
      anyText({ maxLength: 10 }),
    ),
    { maxLength: 12 },
  )
  .map((parts) => parts.join(""));

const forbidden = new Set(["script", "iframe", "frame", "frameset", "fencedframe", "embed", "object", "portal", "template", "base", "link", "animate", "animatemotion", "animatetransform", "set", "discard"]);
const urlAttributes = new Set(["href", "src", "srcset", "action", "formaction", "poster", "background", "data", "lowsrc", "dynsrc", "codebase", "ping", "attributionsrc", "imagesrcset", "srcdoc", "values", "to", "from", "by"]);
const fetching = new Set(["src", "srcset", "poster", "background", "data", "lowsrc", "dynsrc", "codebase", "imagesrcset"]);

function elements(node: Node, out: Element[] = []): Element[] {
  for (const child of "childNodes" in node ? node.childNodes : []) {
    if ("tagName" in child) {
      out.push(child);
      if (child.tagName === "template") elements(defaultTreeAdapter.getTemplateContent(child as Template), out);
    }
    elements(child, out);
  }
  return out;
}

/** What one element of the frame's page would do that it must not, as sentences. */
function elementFaults(element: Element, policy: Element | undefined): string[] {
  const found: string[] = [];
  const tag = element.tagName.toLowerCase();
  if (forbidden.has(tag)) found.push(`a ${tag} element`);
  if (tag === "meta" && element !== policy) found.push("a second meta element");
  for (const attribute of element.attrs) {
    const name = (attribute.prefix ? `${attribute.prefix}:${attribute.name}` : attribute.name).toLowerCase();
    const local = attribute.name.toLowerCase().replace(/^.*:/, "");
    const value = attribute.value.replace(/[\p{Cc} ]+/gu, "").toLowerCase();
    if (local.startsWith("on")) found.push(`an event handler ${name}`);
    if (/^(?:javascript|vbscript):/.test(value) && (urlAttributes.has(local) || local === "href")) found.push(`a script URL in ${name}`);
    if (local === "href" && !/^(?:about:srcdoc)?#/.test(attribute.value)) found.push(`a link to ${attribute.value} in ${name}`);
    if (["action", "formaction", "ping", "attributionsrc", "srcdoc"].includes(local)) found.push(`a ${name} attribute`);
    if (fetching.has(local) && !value.startsWith("data:")) found.push(`a fetch of ${attribute.value} in ${name}`);
  }
  return found;
}

/** Whatever the frame's page would do that it must not, as sentences; empty when safe. */
function faults(html: string): string[] {
  const found: string[] = [];
  const document = parse(html, { scriptingEnabled: false });
  const all = elements(document);
  const head = all.find((e) => e.tagName === "head")!;
  const first = head.childNodes.find((n) => "tagName" in n) as Element | undefined;
  const policy = first?.tagName === "meta" && first.attrs;
  if (!policy || !policy.some((a) => a.name === "http-equiv" && a.value === "Content-Security-Policy") || !policy.some((a) => a.name === "content" && a.value === previewPolicy) || !policy.some((a) => a.name === revisionAttribute)) {
    found.push("the policy is not the head's first element");
  }
  for (const element of all) found.push(...elementFaults(element, first));
  return found;
}

const bodyContext = defaultTreeAdapter.createElement("body", "http://www.w3.org/1999/xhtml" as never, []);

/** The same for a part the frame parses into its body when it patches the page. */
const partFaults = (html: string): string[] => elements(parseFragment(bodyContext, html, { scriptingEnabled: false })).flatMap((e) => elementFaults(e, undefined));

describe("the live preview's sanitiser", { timeout: 120_000 }, () => {
  test.each<[PreviewKind, fc.Arbitrary<string>]>([
    ["html", tagSoup],
    ["markdown", markdown],
  ])("no %s input leaves a script, handler, script URL, link out or outside fetch in the page the frame reads", (kind, input) => {
    fc.assert(
      fc.property(input, (text) => {
        expect(faults(renderLivePreview(text, kind, "dark", 3))).toEqual([]);
      }),
      { numRuns: 2000 },
    );
  });

  test.each<[PreviewKind, fc.Arbitrary<string>]>([
    ["html", tagSoup],
    ["markdown", markdown],
  ])("no %s edit patches a script, handler, script URL, link out or outside fetch into the page", (kind, input) => {
    fc.assert(
      fc.property(input, input, fc.double({ min: 0, max: 1, noNaN: true }), (text, insert, where) => {
        const renderer = new PreviewRenderer();
        renderer.render(text, kind, "dark", 1, true);
        const at = Math.floor(where * text.length);
        const update = renderer.render(text.slice(0, at) + insert + text.slice(at), kind, "light", 2, false);
        const parts = update.kind === "patch" ? [...update.head.insert, ...update.body.insert] : [];
        if (update.kind === "page") expect(faults(update.page)).toEqual([]);
        for (const part of parts) expect(partFaults(part)).toEqual([]);
      }),
      { numRuns: 1000 },
    );
  });
});
