import { describe, expect, it } from "vitest";
import { findDoctype, forPlatformParser, withDoctypeBlanked } from "./doctype";
import { formatXmlChanges } from "./format";
import { elementAt, elementPath, readXml, XmlStructureError } from "./structure";

function faultAt(text: string): number | undefined {
  try {
    readXml(text);
    return undefined;
  } catch (error) {
    if (error instanceof XmlStructureError) return error.position;
    throw error;
  }
}

describe("readXml structure check", () => {
  it.each([
    ["a sound document", '<?xml version="1.0"?>\n<!-- c --><r a="1"><b/>text</r>\n', undefined],
    ["no element", "  ", 0],
    ["a second root", "<a/>\n<b/>", 5],
    ["top-level text", "<a/> x", 4],
    ["a no-break space at the top level", "<a/>\u00a0", 4],
    ["a leading byte-order mark", "\ufeff<a/>\n", undefined],
    ["a repeated attribute", '<a x="1" x="2"/>', 9],
    ["a mismatched end tag", "<a><b></c></a>", 6],
    ["a missing end tag", "<a><b></a>", 6],
    ["an error token", "<a><</a>", 4],
    ["an internal subset with markup in its literals", '<!DOCTYPE r [<!ENTITY e "<item/>"> <!ELEMENT r ANY>]>\n<r>&e;</r>', undefined],
  ])("%s", (_name, text, position) => {
    expect(faultAt(text)).toBe(position);
  });
});

describe("Format XML", () => {
  const formatted = (text: string) => {
    const changes = formatXmlChanges(readXml(text), "  ");
    let out = text;
    for (const c of [...changes].reverse()) out = out.slice(0, c.from) + c.insert + out.slice(c.to);
    return out;
  };

  it("indents element content, keeps a preserved subtree and leaves mixed content alone", () => {
    const text = '<?xml version="1.0"?>\n<r><a><b/></a><pre xml:space="preserve"><x/>  <y/></pre>\n<p>one <i>two</i> three</p><t> text </t></r>';
    expect(formatted(text)).toBe(
      '<?xml version="1.0"?>\n<r>\n  <a>\n    <b/>\n  </a>\n  <pre xml:space="preserve"><x/>  <y/></pre>\n  <p>one <i>two</i> three</p>\n  <t> text </t>\n</r>',
    );
  });

  it("lets xml:space=\"default\" turn preservation off inside", () => {
    const text = '<r xml:space="preserve"><a xml:space="default"><b/></a></r>';
    expect(formatted(text)).toBe('<r xml:space="preserve"><a xml:space="default">\n    <b/>\n  </a></r>');
  });

  it("counts a no-break space as text, so its element stays as written", () => {
    expect(formatXmlChanges(readXml("<r><a/>\u00a0<b/></r>"), "  ")).toEqual([]);
  });

  it("changes nothing on a formatted document", () => {
    expect(formatXmlChanges(readXml("<r>\n  <a/>\n</r>\n"), "  ")).toEqual([]);
  });
});

describe("the element at the caret and its path", () => {
  const text = "<catalog><book/><book><title>T</title></book><book/></catalog>";
  it.each([
    [text.indexOf("T<"), "/catalog[1]/book[2]/title[1]"],
    [text.indexOf("<book/></catalog>"), "/catalog[1]/book[3]"],
    [text.length, "/catalog[1]"],
  ])("at %i: %s", (position, path) => {
    expect(elementPath(elementAt(readXml(text), position)!)).toBe(path);
  });
});

describe("the document type declaration", () => {
  const text = '<?xml version="1.0"?>\n<!DOCTYPE r SYSTEM "file:///etc/passwd" [\n<!ENTITY x SYSTEM "http://127.0.0.1:9/x">\n<!ENTITY % p PUBLIC "-//p" "p.dtd">\n<!ENTITY e "<item/>">\n]>\n<r>&x;</r>';

  it("is blanked for the grammar with its line breaks kept", () => {
    const blanked = withDoctypeBlanked(text);
    expect(blanked.length).toBe(text.length);
    expect(blanked.split("\n").length).toBe(text.split("\n").length);
    expect(blanked).toContain("<!DOCTYPE ");
    expect(blanked).not.toContain("ENTITY");
  });

  it("loses its external identifier and external entities for the platform parser", () => {
    expect(forPlatformParser(text)).toBe('<?xml version="1.0"?>\n<!DOCTYPE r [\n\n\n<!ENTITY e "<item/>">\n]>\n<r>&x;</r>');
    expect(findDoctype("<r/>")).toBeUndefined();
  });
});
