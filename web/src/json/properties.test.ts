// Properties of the JSON tools over drawn documents: the live check's
// validator and the Sort keys reader agree with JSON.parse on what is JSON,
// Format and Minify change only whitespace, Sort keys keeps every value, a
// JSON Pointer leads back to the value it was made from, and the tree the
// inspector reads lazily is the syntax tree.

import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { anyCharacter, jsonValue, lineBreaks } from "../testing/arbitraryText";
import { applyReplacements, layoutChanges } from "./layout";
import { pointerAt, resolvePointer } from "./pointer";
import { JsonReadError, printSorted, readJson, type JsonValue } from "./reader";
import { entryRows, searchJson } from "./edits";
import { parseJson, readJsonDocument, rootValue, type JsonNode, type ParsedJson } from "./syntax";
import { firstJsonProblem } from "./validator";

const isJson = (text: string) => {
  try {
    JSON.parse(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text);
    return true;
  } catch {
    return false;
  }
};

/** Nearly-JSON texts: JSON tokens, broken pieces of them and any characters. */
const nearlyJson = fc
  .array(
    fc.oneof(
      { weight: 3, arbitrary: fc.constantFrom("{", "}", "[", "]", ":", ",", '"', '"a"', '"\\u00e9"', '"\\x"', "\\", "1", "-0.5e+3", "01", "1.", "true", "nul", "null", " ", "\n", "\t", "\ufeff") },
      { weight: 1, arbitrary: anyCharacter() },
      { weight: 1, arbitrary: jsonValue(2).map((v) => JSON.stringify(v)) },
    ),
    { maxLength: 24 },
  )
  .map((parts) => parts.join(""));

/** JSON text of a value with drawn whitespace around its tokens. */
const spacedJson = fc.tuple(jsonValue(), fc.array(fc.constantFrom("", " ", "\t", ...lineBreaks), { minLength: 1, maxLength: 8 })).map(([value, spaces]) => {
  let i = 0;
  const space = () => spaces[i++ % spaces.length]!;
  const text = JSON.stringify(value, null, 1)
    .split("\n")
    .map((line) => line.trim())
    .join("")
    .replace(/("(?:[^"\\]|\\.)*")|([{}[\]:,])/g, (match, string: string | undefined) => (string ? match : `${space()}${match}${space()}`));
  return { value, text };
});

describe("what is JSON", () => {
  test("the live check's validator finds a problem exactly when JSON.parse refuses the text, at an offset inside it", () => {
    fc.assert(
      fc.property(nearlyJson, (text) => {
        const problem = firstJsonProblem(text);
        expect(problem === null).toBe(isJson(text));
        if (problem) expect(problem.offset).toBeGreaterThanOrEqual(0);
        if (problem) expect(problem.offset).toBeLessThanOrEqual(text.length);
      }),
      { numRuns: 1000 },
    );
  });

  test("the Sort keys reader reads exactly what JSON.parse reads, and refuses the rest with its own error", () => {
    fc.assert(
      fc.property(nearlyJson, (text) => {
        let read = true;
        try {
          readJson(text);
        } catch (error) {
          expect(error).toBeInstanceOf(JsonReadError);
          expect((error as JsonReadError).offset).toBeLessThanOrEqual(text.length);
          read = false;
        }
        expect(read).toBe(isJson(text));
      }),
      { numRuns: 1000 },
    );
  });
});

describe("Format JSON, Minify JSON and Sort keys", () => {
  const layout = (text: string, unit: string | null) => applyReplacements(text, layoutChanges(parseJson(text), unit));

  test("Minify gives JSON.stringify's text and Format its two-space text: the tokens stay, only whitespace changes", () => {
    fc.assert(
      fc.property(spacedJson, ({ value, text }) => {
        expect(parseJson(text).error).toBeNull();
        expect(layout(text, null)).toBe(JSON.stringify(value));
        const formatted = layout(text, "  ");
        expect(formatted.trimEnd()).toBe(JSON.stringify(value, null, 2));
        expect(layout(formatted, "  ")).toBe(formatted);
      }),
      { numRuns: 300 },
    );
  });

  test("Sort keys keeps every value and orders every object's keys by code units", () => {
    const sortedEverywhere = (node: JsonValue): boolean => {
      if (node.kind === "array") return node.items.every(sortedEverywhere);
      if (node.kind !== "object") return true;
      return node.members.every((m, i) => i === 0 || node.members[i - 1]!.key <= m.key) && node.members.every((m) => sortedEverywhere(m.value));
    };
    fc.assert(
      fc.property(spacedJson, ({ value, text }) => {
        const sorted = printSorted(readJson(text), "\t");
        expect(JSON.parse(sorted)).toEqual(JSON.parse(JSON.stringify(value)));
        expect(sortedEverywhere(readJson(sorted))).toBe(true);
        expect(printSorted(readJson(sorted), "\t")).toBe(sorted);
      }),
      { numRuns: 300 },
    );
  });
});

/** Every path from the root to a value, as keys and indexes. */
function paths(value: unknown, at: (string | number)[] = []): (string | number)[][] {
  const inner = Array.isArray(value)
    ? value.flatMap((item, i) => paths(item, [...at, i]))
    : value !== null && typeof value === "object"
      ? Object.entries(value).flatMap(([k, item]) => paths(item, [...at, k]))
      : [];
  return [at, ...inner];
}

const pointerOf = (path: (string | number)[]) => path.map((s) => `/${String(s).replace(/~/g, "~0").replace(/\//g, "~1")}`).join("");

describe("JSON Pointers", () => {
  test("the pointer of a value selects that value again, and the value's start gives the pointer back", () => {
    fc.assert(
      fc.property(spacedJson, fc.nat(), ({ value, text }, pick) => {
        const all = paths(value);
        const path = all[pick % all.length]!;
        const pointer = pointerOf(path);
        const parsed = parseJson(text);
        const range = resolvePointer(parsed, pointer);
        const expected = path.reduce<unknown>((v, s) => (v as Record<string, unknown>)[s], value);
        expect(JSON.parse(text.slice(range.from, range.to))).toEqual(JSON.parse(JSON.stringify(expected)));
        expect(pointerAt(parsed, range.from)).toBe(pointer);
      }),
      { numRuns: 300 },
    );
  });
});

/** A node and everything under it, as names and positions. */
type Shape = { name: string; from: number; to: number; children: Shape[] };
function shape(node: JsonNode | null): Shape | null {
  if (!node) return null;
  const children: Shape[] = [];
  for (let child = node.firstChild; child; child = child.nextSibling) children.push(shape(child)!);
  return { name: node.name, from: node.from, to: node.to, children };
}

/** The inspector's rows of every container, depth first. */
function rows(parsed: ParsedJson, node: JsonNode | null): unknown[] {
  if (!node || (node.name !== "Object" && node.name !== "Array")) return [];
  return [...entryRows(parsed, node)].map((row) => [row.label, row.value.from, row.value.to, row.entry.node.from, ...rows(parsed, row.value)]);
}

describe("the inspector's lazy tree", { timeout: 120_000 }, () => {
  test("reads the syntax tree's nodes, rows and matches from a valid document", () => {
    fc.assert(
      fc.property(spacedJson, fc.boolean(), fc.constantFrom("a", "1", "e", '"', "é", "😀", "\\", "tru", "-"), ({ text }, mark, query) => {
        const source = (mark ? "\ufeff" : "") + text;
        const eager = parseJson(source);
        const lazy = readJsonDocument(source);
        expect(lazy.error).toBe(null);
        expect(lazy.top).toBeDefined();
        expect(shape(rootValue(lazy))).toEqual(shape(rootValue(eager)));
        expect(rows(lazy, rootValue(lazy))).toEqual(rows(eager, rootValue(eager)));
        expect(searchJson(lazy, query)).toEqual(searchJson(eager, query));
      }),
      { numRuns: 1000 },
    );
  });

  test("falls back to the syntax tree, error and all, for any other text", () => {
    const odd = fc.oneof(nearlyJson, nearlyJson.map((t) => t.replace(/a/g, "\ud800")), fc.constantFrom('"\ud800"', '["\udc00x"]', '{"a":"\u0001"}', ""));
    fc.assert(
      fc.property(odd, (text) => {
        const eager = parseJson(text);
        const lazy = readJsonDocument(text);
        expect(lazy.error).toBe(eager.error);
        expect(shape(rootValue(lazy))).toEqual(shape(rootValue(eager)));
      }),
      { numRuns: 1500 },
    );
  });
});
