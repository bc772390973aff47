import { describe, expect, it } from "vitest";
import { backendQuery, needsClipboardText, type MarkerInputs, type TypedQuery } from "./query";

const typed = (fields: Partial<TypedQuery>): TypedQuery => ({ query: "", replacement: "", regex: false, special: false, caseSensitive: true, ...fields });
const inputs: MarkerInputs = { dialect: "native", marker: "^", pageBreak: "\f" };

describe("the backend query", () => {
  it("translates the dialect for the target and the replacement into the backend template", () => {
    const unix = { ...inputs, dialect: "unix" as const };
    expect(backendQuery(typed({ query: "a\\p(\\d)", replacement: "\\1-$", regex: true }), unix, "disk", true)).toEqual({
      query: "a\\r\\n([0-9])",
      regex: true,
      caseSensitive: true,
      replacement: "${1}-$$",
    });
    expect(backendQuery(typed({ query: "a\\pb", regex: true }), unix, "editor", false).query).toBe("a\\nb");
    expect(backendQuery(typed({ query: "(a)(b)", replacement: "$12 $&", regex: true }), inputs, "disk", true).replacement).toBe("${1}2 ${0}");
  });

  it("resolves special markers into a pattern and replacement pieces", () => {
    const q = backendQuery(typed({ query: "end^bstart", replacement: "x^by^t", special: true }), inputs, "disk", true);
    expect(q).toEqual({ query: "end(?:\\r\\n|\\r|\\n)start", regex: true, caseSensitive: true, replacement: "", specialReplacement: ["x", "y\t"] });
    const editor = backendQuery(typed({ query: "a^pb", replacement: "c^rd", special: true }), inputs, "editor", true);
    expect(editor.query).toBe("a\nb");
    expect(editor.specialReplacement).toEqual(["c\nd"]);
    expect(backendQuery(typed({ query: "plain", replacement: "text", special: true }), inputs, "disk", true)).toEqual({
      query: "plain",
      regex: false,
      caseSensitive: true,
      replacement: "text",
    });
    expect(() => backendQuery(typed({ query: "^s", special: true }), inputs, "disk", false)).toThrow("Select text before using ^s.");
    expect(needsClipboardText(typed({ query: "a^c", special: true }), "^", false)).toBe(true);
    expect(needsClipboardText(typed({ query: "a^c", special: true, regex: true }), "^", false)).toBe(false);
  });
});
