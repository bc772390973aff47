import { describe, expect, test } from "vitest";
import {
  diskPattern,
  editorTemplatePieces,
  expandPieces,
  isValidMarker,
  nativeDiskReplacement,
  readDialect,
  readMarker,
  resolveTokens,
  tokenize,
  translatePattern,
  translateReplacement,
  type Dialect,
  type Target,
} from "./dialects";

describe("pattern translation", () => {
  const cases: [Dialect, Target, string, string][] = [
    ["tessera", "editor", "%abc$", "^abc$"],
    ["tessera", "editor", "a++", "a*"],
    ["tessera", "editor", "a+", "a+"],
    ["tessera", "editor", "[~0-9]", "[^0-9]"],
    ["tessera", "editor", "[]a]", "[\\]a]"],
    ["tessera", "editor", "[^t]", "[t]"],
    ["tessera", "editor", "^r^n", "\\n"],
    ["tessera", "editor", "^p", "\\n"],
    ["tessera", "disk", "^p", "\\r\\n"],
    ["tessera", "editor", "a?b*", "a[^\\r\\n]b[^\\r\\n]*"],
    ["tessera", "editor", "^{cat^}^{dog^}", "(?:cat|dog)"],
    ["tessera", "editor", "^(ab^)c", "(ab)c"],
    ["tessera", "editor", "^^^%.", "\\^%\\."],
    ["unix", "editor", "\\d+", "[0-9]+"],
    ["unix", "editor", "[\\d_]", "[0-9_]"],
    ["unix", "editor", "\\W", "[^A-Za-z0-9_]"],
    ["unix", "editor", "[\\W]", "[\\W]"],
    ["unix", "editor", "\\1", "\\1"],
    ["unix", "editor", "\\.", "\\."],
    ["unix", "editor", "a\\r\\nb", "a\\nb"],
    ["unix", "disk", "a\\r\\nb", "a\\r\\nb"],
    ["unix", "disk", "\\p", "\\r\\n"],
    ["unix", "editor", "\\s", "[\\t\\v\\f\\p{Zs}]"],
    ["unix", "editor", "a\\", "a\\"],
    ["native", "editor", "\\d(?<x>a)", "\\d(?<x>a)"],
  ];
  test.each(cases)("%s for the %s: %s", (dialect, target, pattern, expected) => {
    expect(translatePattern(pattern, dialect, target)).toBe(expected);
  });

  test("tessera errors name what is missing", () => {
    expect(() => translatePattern("^(".repeat(9) + "a" + "^)".repeat(9), "tessera", "editor")).not.toThrow();
    expect(() => translatePattern("^(".repeat(10) + "a" + "^)".repeat(10), "tessera", "editor")).toThrow("Use up to nine tagged expressions.");
    expect(() => translatePattern("^(abc", "tessera", "editor")).toThrow("Close the expression with ^).");
    expect(() => translatePattern("^{abc", "tessera", "editor")).toThrow("Close the expression with ^}.");
    expect(() => translatePattern("abc^", "tessera", "editor")).toThrow("Add a character after the escape marker ^.");
    expect(() => translatePattern("a^)", "tessera", "editor")).toThrow("The closing token has no matching opening token.");
    expect(() => translatePattern("[abc", "tessera", "editor")).toThrow("Close the character set with ].");
  });
});

describe("replacement translation", () => {
  test.each([
    ["tessera", "editor", "^1-^2", "$1-$2"],
    ["tessera", "disk", "^1-^2", "${1}-${2}"],
    ["tessera", "editor", "cost $5", "cost $$5"],
    ["unix", "editor", "\\q", "q"],
    ["unix", "editor", "\\$", "$$"],
    ["unix", "disk", "a\\pb", "a\r\nb"],
    ["unix", "editor", "end\\", "end\\"],
  ] as const)("%s for the %s: %s", (dialect, target, replacement, expected) => {
    expect(translateReplacement(replacement, dialect, target).text).toBe(expected);
  });

  test("with ten groups, \\1 then 0 stays group 1 followed by a literal 0", () => {
    const translated = translateReplacement("\\10", "unix", "editor");
    expect(translated.text).toBe("$10");
    const match = /(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)/u.exec("abcdefghij")!;
    expect(expandPieces(translated.pieces, match)).toBe("a0");
    // The same text typed as a native template means group 10.
    expect(expandPieces(editorTemplatePieces("$10", 10, new Set()), match)).toBe("j");
  });

  test("native disk replacements use the backend's template", () => {
    const rewrite = (r: string) => nativeDiskReplacement(r, "(a)(b)");
    expect([rewrite("$12"), rewrite("$3"), rewrite("$0"), rewrite("$&"), rewrite("$$"), rewrite("a$")]).toEqual([
      "${1}2",
      "$$3",
      "$$0",
      "${0}",
      "$$",
      "a$$",
    ]);
    expect(nativeDiskReplacement("$<y>-$y-$z-${1}\\t", "(?<y>a)")).toBe("${y}-$y-$$z-${1}\t");
  });
});

describe("editor templates", () => {
  const match = /(a)(b)/u.exec("ab")!;
  test.each([
    ["$12", "a2"],
    ["$3", "$3"],
    ["$&$&", "abab"],
    ["$$1", "$1"],
    ["$<n>", "$<n>"],
  ])("%s over (a)(b)", (template, expected) => {
    expect(expandPieces(editorTemplatePieces(template, 2, new Set()), match)).toBe(expected);
  });

  test("named groups: an absent group gives nothing", () => {
    const named = /(?<x>a)(?<y>z)?/u.exec("a")!;
    expect(expandPieces(editorTemplatePieces("[$<x>][$<y>][$<w>]", 2, new Set(["x", "y"])), named)).toBe("[a][][]");
  });
});

describe("special markers", () => {
  test("tokens and their resolution", () => {
    expect(resolveTokens(tokenize("a^^b", "^"), "^", undefined, undefined)).toEqual(["a", "^", "b"]);
    expect(resolveTokens(tokenize("x^q", "^"), "^", undefined, undefined)).toEqual(["x^q"]);
    expect(resolveTokens(tokenize("^t^p^r^n", "^"), "^", undefined, undefined)).toEqual(["\t", "\r\n", "\r", "\n"]);
    expect(() => resolveTokens(tokenize("^s", "^"), "^", undefined, undefined)).toThrow("Select text before using ^s.");
    expect(() => resolveTokens(tokenize("|c", "|"), "|", "sel", undefined)).toThrow("The clipboard has no text for |c.");
    expect(diskPattern(resolveTokens(tokenize("end^bstart", "^"), "^", undefined, undefined))).toBe("end(?:\\r\\n|\\r|\\n)start");
    expect(() => tokenize("a", "ab")).toThrow("Invalid special search marker.");
  });

  test("marker validity and stored values", () => {
    expect(["^", "|", "€", "😀"].map(isValidMarker)).toEqual([true, true, true, true]);
    expect(["t", "c", " ", "\u200b", "\u0007", "ab", ""].map(isValidMarker)).toEqual([false, false, false, false, false, false, false]);
    expect([readMarker("^^"), readMarker(5), readMarker("|")]).toEqual(["^", "^", "|"]);
    expect([readDialect("unix"), readDialect("Unix"), readDialect(undefined)]).toEqual(["unix", "native", "native"]);
  });
});
