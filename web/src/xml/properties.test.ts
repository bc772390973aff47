// Properties of the XML tools over drawn documents: the structure check
// answers every text with a document or a position inside it, a drawn tree
// reads back element for element with its paths, Format XML changes only
// whitespace and is done after one run, and the text for the platform parser
// never keeps an external identifier or entity.

import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { anyCharacter, anyText, lineBreaks } from "../testing/arbitraryText";
import { forPlatformParser } from "./doctype";
import { formatXmlChanges } from "./format";
import { elementAt, elementPath, readXml, XmlStructureError } from "./structure";

const apply = (text: string, changes: readonly { from: number; to: number; insert: string }[]) => {
  let out = text;
  for (const c of [...changes].reverse()) out = out.slice(0, c.from) + c.insert + out.slice(c.to);
  return out;
};

interface Drawn {
  name: string;
  attributes: [string, string][];
  children: (Drawn | string)[];
}

const escape = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const attributeValue = (text: string) => escape(text).replace(/"/g, "&quot;");
const blank = fc.array(fc.constantFrom(" ", "\t", ...lineBreaks), { maxLength: 3 }).map((parts) => parts.join(""));
const elementName = fc.constantFrom("a", "b", "item", "x:y", "é", "𝒳", "a-b.c", "_");

const drawnTree: fc.Arbitrary<Drawn> = fc.letrec<{ element: Drawn }>((tie) => ({
  element: fc.record({
    name: elementName,
    attributes: fc.uniqueArray(fc.tuple(fc.constantFrom("id", "xml:space", "k", "x:z"), fc.oneof(anyText({ maxLength: 8 }), fc.constantFrom("preserve", "default"))), {
      maxLength: 3,
      selector: ([name]) => name,
    }),
    children: fc.array(
      fc.oneof(
        { maxDepth: 4, depthIdentifier: "element" },
        { weight: 1, arbitrary: blank },
        { weight: 1, arbitrary: anyText({ maxLength: 8 }).map(escape) },
        { weight: 1, arbitrary: anyText({ maxLength: 8 }).map((t) => `<!--${t.replace(/-/g, "=")}-->`) },
        { weight: 1, arbitrary: anyText({ maxLength: 8 }).map((t) => `<![CDATA[${t.replace(/]]>/g, "")}]]>`) },
        { weight: 2, arbitrary: tie("element") },
      ),
      { maxLength: 4 },
    ),
  }),
})).element;

/** The text of a drawn tree and the path of each element, in document order. */
function written(tree: Drawn): { text: string; paths: string[] } {
  const paths: string[] = [];
  const write = (node: Drawn, path: string): string => {
    paths.push(path);
    const attributes = node.attributes.map(([k, v]) => ` ${k}="${attributeValue(v)}"`).join("");
    if (node.children.length === 0) return `<${node.name}${attributes}/>`;
    const seen = new Map<string, number>();
    const inner = node.children
      .map((child) => {
        if (typeof child === "string") return child;
        const n = (seen.get(child.name) ?? 0) + 1;
        seen.set(child.name, n);
        return write(child, `${path}/${child.name}[${n}]`);
      })
      .join("");
    return `<${node.name}${attributes}>${inner}</${node.name}>`;
  };
  const text = write(tree, `/${tree.name}[1]`);
  return { text, paths };
}

const prolog = fc.constantFrom("", '<?xml version="1.0"?>\n', "<!-- head -->", '<!DOCTYPE r [<!ENTITY e "x"> <!ELEMENT r ANY>]>\n', "\ufeff");

describe("the structure check", () => {
  test("any text is a document or fails at a position inside it", () => {
    const tokens = ["<", ">", "</", "/>", "<a>", "</a>", "<b/>", "<!--", "-->", "<?x", "?>", "<![CDATA[", "]]>", '="', "&amp;", "&", "<!DOCTYPE r [", "]>"];
    fc.assert(
      fc.property(fc.array(fc.oneof(anyCharacter(), fc.constantFrom(...tokens)), { maxLength: 40 }), (parts) => {
        const text = parts.join("");
        try {
          readXml(text);
        } catch (error) {
          expect(error).toBeInstanceOf(XmlStructureError);
          expect((error as XmlStructureError).position).toBeGreaterThanOrEqual(0);
          expect((error as XmlStructureError).position).toBeLessThanOrEqual(text.length);
        }
      }),
      { numRuns: 1000 },
    );
  });

  test("a drawn tree reads back element for element, and each element's path is the one it was written at", () => {
    fc.assert(
      fc.property(prolog, drawnTree, blank, (head, tree, tail) => {
        const { text: body, paths } = written(tree);
        const text = head + body + tail;
        const doc = readXml(text);
        expect(doc.elements.length).toBe(paths.length);
        doc.elements.forEach((element, i) => {
          expect(elementPath(elementAt(doc, element.from + 1)!)).toBe(paths[i]);
        });
      }),
      { numRuns: 300 },
    );
  });
});

describe("Format XML", () => {
  test("changes only whitespace, keeps the elements, and a second run changes nothing", () => {
    const noBlanks = (text: string) => text.replace(/[ \t\r\n]+/g, "");
    fc.assert(
      fc.property(prolog, drawnTree, fc.constantFrom("  ", "\t", "    "), (head, tree, unit) => {
        const text = head + written(tree).text;
        const doc = readXml(text);
        const formatted = apply(text, formatXmlChanges(doc, unit));
        expect(noBlanks(formatted)).toBe(noBlanks(text));
        const again = readXml(formatted);
        expect(again.elements.map((e) => e.name)).toEqual(doc.elements.map((e) => e.name));
        expect(formatXmlChanges(again, unit)).toEqual([]);
      }),
      { numRuns: 300 },
    );
  });
});

describe("the text for the platform parser", () => {
  test("never keeps an external identifier or an external entity, and keeps the internal ones", () => {
    const literal = anyText({ maxLength: 8 }).map((t) => `"${t.replace(/["%&]/g, "")}"`);
    const declaration = fc.oneof(
      fc.tuple(fc.constantFrom("", "% "), literal).map(([pe, value]) => ({ text: `<!ENTITY ${pe}in ${value}>`, external: false })),
      fc.tuple(fc.constantFrom("", "% "), fc.constantFrom("SYSTEM", "PUBLIC \"-//x\""), literal).map(([pe, kind, id]) => ({ text: `<!ENTITY ${pe}out ${kind} ${id}>`, external: true })),
      fc.tuple(fc.constantFrom("", "% "), literal, fc.constantFrom("NDATA n", "")).map(([pe, id, more]) => ({ text: `<!ENTITY ${pe}out SYSTEM ${id} ${more}>`, external: true })),
      literal.map((value) => ({ text: `<!-- ${value.replace(/-/g, "")} -->`, external: false })),
    );
    const identifier = fc.constantFrom("", ' SYSTEM "file:///etc/passwd"', ' PUBLIC "-//p" "http://127.0.0.1:9/p.dtd"');
    fc.assert(
      fc.property(identifier, fc.array(declaration, { maxLength: 5 }), blank, (id, declarations, gap) => {
        const text = `<!DOCTYPE r${id} [${declarations.map((d) => d.text).join(gap)}]>\n<r/>`;
        const platform = forPlatformParser(text);
        expect(platform).not.toMatch(/SYSTEM|PUBLIC/);
        expect(platform.match(/<!ENTITY [^>]*in /g)?.length ?? 0).toBe(declarations.filter((d) => !d.external && d.text.startsWith("<!ENTITY")).length);
        expect(platform.endsWith("]>\n<r/>")).toBe(true);
      }),
      { numRuns: 500 },
    );
  });
});
