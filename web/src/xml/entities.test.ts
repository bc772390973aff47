import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { anyCharacter, anyText } from "../testing/arbitraryText";
import { entityExpansion, entityExpansionLimit, entityExpansionText } from "./entities";
import { parseWellFormed } from "./platform";

/** The classic nested-entity document: `levels` entities, each ten references to the one before. */
function laughs(levels: number, per = 10): string {
  const declarations = [`<!ENTITY l0 "lol">`];
  for (let i = 1; i <= levels; i++) declarations.push(`<!ENTITY l${i} "${`&l${i - 1};`.repeat(per)}">`);
  return `<?xml version="1.0"?>\n<!DOCTYPE r [\n${declarations.join("\n")}\n]>\n<r>&l${levels};</r>\n`;
}

const doc = (subset: string, body = "<r/>") => `<!DOCTYPE r [${subset}]>${body}`;

describe("the expanded size of internal entities", () => {
  it.each([
    ["the nine-level classic", laughs(9)],
    ["a six-level variant", laughs(6)],
    ["a deep chain of doubling entities", laughs(30, 2)],
    ["an entity that refers to itself", doc(`<!ENTITY a "x&a;">`, "<r>&a;</r>")],
    ["two entities that refer to each other", doc(`<!ENTITY a "&b;"><!ENTITY b "&a;">`)],
    ["a reference spelled with character references", doc(`<!ENTITY a "${"x".repeat(2000)}"><!ENTITY b "${"&#38;a;".repeat(600)}">`, "<r>&b;</r>")],
    ["an entity declared by a parameter entity", doc(`<!ENTITY a "${"y".repeat(1000)}"><!ENTITY % d "<!ENTITY b '${"&a;".repeat(2000)}'>"> %d;`)],
    ["a parameter entity nested in an entity value", doc(`<!ENTITY % p "${"z".repeat(1100)}"><!ENTITY % q "${"%p;".repeat(1000)}">`)],
    ["a small entity used past the bound by the content", doc(`<!ENTITY a "${"w".repeat(1000)}">`, `<r>${"&a;".repeat(1100)}</r>`)],
    ["an attribute default past the bound", doc(`<!ENTITY a "${"v".repeat(2000)}"><!ATTLIST r x CDATA "${"&a;".repeat(600)}">`)],
    ["entities nested 65 deep", doc(Array.from({ length: 65 }, (_, i) => `<!ENTITY e${i} "${i === 0 ? "." : `&e${i - 1};`}">`).join(""))],
    ["entities nested 65 deep, declared last first", doc(Array.from({ length: 65 }, (_, i) => `<!ENTITY e${64 - i} "${i === 64 ? "." : `&e${63 - i};`}">`).join(""))],
  ])("refuses %s", (_name, text) => {
    expect(entityExpansion(text)).toBeUndefined();
  });

  it("measures what ordinary entities expand to", () => {
    const text = doc(
      `<!ENTITY product "Brightquill"><!ENTITY full "&product; &#x1F600;&amp;"><!-- <!ENTITY gone "&full;&full;"> --><!ENTITY product "not the first">`,
      "<r a='&full;'>&product;&lt;&unknown;&#38;</r>",
    );
    const measured = entityExpansion(text)!;
    expect(Object.fromEntries(measured.entities)).toEqual({ product: 13, full: 17 });
    expect(measured.references).toBe(17 - 6 + (13 - 9) + (1 - 4));
    expect(entityExpansion("<r>&amp;</r>")).toEqual({ entities: new Map(), references: -4 });
  });

  it("Evaluate XPath and Rename refuse a document past the bound before the platform parser sees it", () => {
    expect(() => parseWellFormed(laughs(9))).toThrow(entityExpansionText);
    expect(() => parseWellFormed(laughs(2))).not.toThrow();
  });

  const nameOf = (i: number) => `e${i}`;
  // An entity value: text pieces (any character but the quote, "&" and "%")
  // and references to entities declared before it.
  const piece = (index: number) =>
    fc.oneof(
      anyText({ maxLength: 6 }).map((t) => ({ text: t.replace(/["&%]/g, "") })),
      fc.constantFrom("&amp;", "&#60;", "&#x1F600;").map((t) => ({ text: t })),
      ...(index > 0 ? [fc.nat(index - 1).map((ref) => ({ ref }))] : []),
    );
  const entitySet = fc.integer({ min: 1, max: 6 }).chain((count) =>
    fc.tuple(...Array.from({ length: count }, (_, i) => fc.array(piece(i), { maxLength: 5 }))),
  );

  it("counts exactly what a naive expansion produces", () => {
    fc.assert(
      fc.property(entitySet, fc.array(fc.nat(5), { maxLength: 4 }), anyText({ maxLength: 10 }), (entities, used, text) => {
        const expanded: string[] = [];
        const literal = (parts: ({ text: string } | { ref: number })[]) => parts.map((p) => ("ref" in p ? `&${nameOf(p.ref)};` : p.text)).join("");
        // The characters each reference and character reference stands for.
        // Character references are replaced where the entity is declared, the
        // others where it is used.
        const declared = (value: string) => value.replace(/&#60;/g, "<").replace(/&#x1F600;/g, "😀");
        const atUse = (value: string) => value.replace(/&(e\d+|amp);/g, (_m, name: string) => (name === "amp" ? "&" : expanded[Number(name.slice(1))]!));
        const values = entities.map((parts) => literal(parts));
        values.forEach((value, i) => (expanded[i] = atUse(declared(value))));
        const refs = used.filter((i) => i < entities.length).map((i) => `&${nameOf(i)};`);
        const body = `<r>${text.replace(/[&<]/g, "")}${refs.join("")}</r>`;
        const source = doc(values.map((v, i) => `<!ENTITY ${nameOf(i)} "${v}">`).join("\n"), body);
        const measured = entityExpansion(source)!;
        expect(measured).toBeDefined();
        values.forEach((_v, i) => expect(measured.entities.get(nameOf(i))).toBe(expanded[i]!.length));
        const added = used.filter((i) => i < entities.length).reduce((sum, i) => sum + expanded[i]!.length - `&${nameOf(i)};`.length, 0);
        expect(measured.references).toBe(added);
      }),
      { numRuns: 300 },
    );
  });

  it("answers a size or a refusal for any text in a declaration, and never more than the bound", () => {
    const tokens = ["<!ENTITY ", "<!ENTITY % ", "<!ATTLIST ", "<!--", "-->", "<?", "?>", "&a;", "&b;", "%a;", "%b;", "&#38;", "&#x25;", " a ", " b ", '"', "'", ">", "[", "]"];
    const grammar = fc.array(fc.oneof(anyCharacter(), fc.constantFrom(...tokens)), { maxLength: 60 }).map((parts) => parts.join(""));
    fc.assert(
      fc.property(grammar, grammar, (subset, body) => {
        const measured = entityExpansion(`<!DOCTYPE r [${subset}]>${body}`);
        if (!measured) return;
        for (const size of measured.entities.values()) expect(size).toBeLessThanOrEqual(entityExpansionLimit);
        expect(measured.references).toBeLessThanOrEqual(entityExpansionLimit);
      }),
      { numRuns: 500 },
    );
  });
});
