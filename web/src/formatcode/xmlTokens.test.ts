import { describe, expect, it } from "vitest";
import { printXml, tokenizeXml, XmlReadError } from "./xmlTokens";

const format = (text: string, unit: string | null = "  ") => printXml(text, tokenizeXml(text), unit);

describe("XML re-print", () => {
  it.each([
    ["an element holding only text prints on one line, trimmed", "<a>\n  <b>\n   hello  \n </b>\n</a>", "<a>\n  <b>hello</b>\n</a>"],
    ["mixed content keeps every token, the spaces between inline elements included", "<r><p>a <b>b</b> <i>c</i></p></r>", "<r>\n  <p>a <b>b</b> <i>c</i></p>\n</r>"],
    [
      "an xml:space=\"preserve\" subtree prints unchanged",
      "<r><pre xml:space=\"preserve\">  <x> 1 </x>\n\t<y/></pre><n> 2 </n></r>",
      "<r>\n  <pre xml:space=\"preserve\">  <x> 1 </x>\n\t<y/></pre>\n  <n>2</n>\n</r>",
    ],
    ["prolog, comments and empty tags are pieces of their own", "<?xml version=\"1.0\"?><!-- c --><r><e/><!--d--></r>", "<?xml version=\"1.0\"?>\n<!-- c -->\n<r>\n  <e/>\n  <!--d-->\n</r>"],
    ["quoted attribute values may hold > and /", "<r a=\"x>/\"><b c='1/'>t</b></r>", "<r a=\"x>/\">\n  <b c='1/'>t</b>\n</r>"],
  ])("%s", (_name, input, expected) => {
    expect(format(input)).toBe(expected);
  });

  it("minify appends the pieces and still keeps mixed and preserved content as written", () => {
    const input = "<r>\n  <p>a <b>b</b> <i>c</i></p>\n  <q xml:space='preserve'> <z/> </q>\n  <t>  x  </t>\n</r>";
    expect(format(input, null)).toBe("<r><p>a <b>b</b> <i>c</i></p><q xml:space='preserve'> <z/> </q><t>x</t></r>");
  });

  it("a tab unit indents with tabs", () => {
    expect(format("<a><b><c/></b></a>", "\t")).toBe("<a>\n\t<b>\n\t\t<c/>\n\t</b>\n</a>");
  });
});

describe("XML reading errors", () => {
  it.each([
    ["<a><!-- x</a>", '"<!--" is never closed.', 3],
    ["<a><![CDATA[ x</a>", '"<![CDATA[" is never closed.', 3],
    ["<?xml version='1.0'<a/>", '"<?" is never closed.', 0],
    ["<!DOCTYPE a [<!ENTITY e 'x'> <a/>", '"<!" is never closed.', 0],
    ["<a><b c='1' <d/></a>", 'A tag is missing its ">".', 3],
    ["<a><b c='1'", "A tag is never closed.", 3],
    ["<a>< ></a>", "A tag has no name.", 3],
    ["<a></b>", '"</b>" closes "<a>".', 3],
    ["<a/></a>", '"</a>" has no matching start tag.', 4],
    ["<a><b></b>", '"<a>" is never closed.', 0],
  ])("%s", (input, message, offset) => {
    let caught: unknown;
    try {
      tokenizeXml(input);
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(XmlReadError);
    expect([(caught as XmlReadError).message, (caught as XmlReadError).offset]).toEqual([message, offset]);
  });

  it("skips a leading byte-order mark", () => {
    expect(tokenizeXml("\ufeff<a/>")[0]).toMatchObject({ kind: "empty", from: 1, name: "a" });
  });
});
