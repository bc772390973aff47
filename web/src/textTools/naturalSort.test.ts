import { beforeAll, expect, test } from "vitest";
import { pinCollationLocale } from "../text/collation";
import fc from "fast-check";
import { anyText } from "../testing/arbitraryText";
import { naturalCompare, naturalSort, rankedSort } from "./naturalSort";

beforeAll(() => pinCollationLocale("en-US"));

/** A small deterministic random source. */
function random(seed: number): () => number {
  return () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
}

test("the fast path gives the collator's order on 10,000 random lines", () => {
  const next = random(7);
  const alphabet = "aAbBzZ 0123456789-_.,!~`'\"#(){}[]|/\\@^+=<>?:;é\t";
  const lines = Array.from({ length: 10_000 }, () => {
    const length = Math.floor(next() * 12);
    let line = "";
    for (let i = 0; i < length; i++) line += alphabet[Math.floor(next() * (next() < 0.1 ? alphabet.length : alphabet.length - 2))];
    return line;
  });
  expect(naturalSort(lines)).toEqual([...lines].sort(naturalCompare));
  expect(naturalSort(lines, true)).toEqual([...lines].sort((a, b) => naturalCompare(b, a)));
});

test("numbers by value, leading zeros and case only as tie-breaks", () => {
  expect(naturalSort(["a10", "a9", "A9", "a09", "a-1", "a 1", "b", "é"])).toEqual(["a 1", "a-1", "a09", "a9", "A9", "a10", "b", "é"]);
});

test("digit runs longer than one length digit still compare by value", () => {
  const long = ["x" + "1".repeat(200), "x" + "9".repeat(127), "x" + "2".repeat(128), "x" + "9".repeat(126)];
  expect(naturalSort(long)).toEqual([...long].sort(naturalCompare));
});

test("a long run of equal lines keeps every line", () => {
  const lines = [...Array.from({ length: 200_000 }, (_, i) => (i % 2 ? "Same" : "same")), "a"];
  const sorted = naturalSort(lines);
  expect(sorted[0]).toBe("a");
  expect(sorted.slice(1, 100_001).every((l) => l === "same")).toBe(true);
  expect(sorted.length).toBe(lines.length);
});

const byComparer = (lines: readonly string[], descending = false) =>
  [...lines].sort(descending ? (a, b) => naturalCompare(b, a) : naturalCompare);

test("the sorted lines equal the collator's order with accents, case, numbers, non-BMP text and other scripts", () => {
  const lines = [
    "école", "Ecole", "ecole", "École", "élan", "elan", "Zebra", "zèbre", "Ångström", "angstrom", "Äpfel", "apfel", "Œuvre", "oeuvre",
    "straße", "strasse", "Straße", "æther", "aether", "naïve", "naive", "ñandú", "nandu", "señor", "senor", "Ça", "ca", "ça va",
    "e\u0301cole", "co\u00adop", "coop", "file 2", "file 10", "file 02", "File 1", "file 1.5", "file -3", "file\t2", "file\t10",
    "Ｆile ２", "file ٣", "file 3", "x²", "x2", "x 2", "😀 smile", "𝄞 clef", "𠀀 ideograph", "a😀b", "a😀", "a", "😀", "𝄞", "\u{10ffff}",
    "Ωmega", "omega", "Ω", "ω", "Привет", "привет", "Пример", "日本", "中文", "한국어", "ภาษาไทย", "เก", "กา", "", " ", "\t", "zz", "ZZ", "z z",
  ];
  for (const descending of [false, true]) expect(naturalSort(lines, descending)).toEqual(byComparer(lines, descending));
  // Latin accents, case and numbers take ranks without the pair-by-pair fallback (letters that expand, such as ß, need it).
  const latin = lines.filter((l) => /^[\p{Script=Latin}\d .-]*$/u.test(l) && !/[æœß]/iu.test(l));
  expect(rankedSort(latin)).toEqual(byComparer(latin));
});

test("the sorted lines equal the collator's order on drawn lines of every character class", () => {
  const line = anyText({ maxLength: 8, extra: ["é", "É", "e\u0301", "ß", "æ", "Å", "10", "2", "007", "ﬁ", "\u00ad", "١", "Ω", "ǅ"] });
  fc.assert(
    fc.property(fc.array(line, { maxLength: 30 }), fc.boolean(), (lines, descending) => {
      expect(naturalSort(lines, descending)).toEqual(byComparer(lines, descending));
    }),
    { numRuns: 1500 },
  );
}, 120_000);

test("lines alike past the units their keys first hold still sort by the rest", () => {
  const prefixes = ["", "a".repeat(29), "a".repeat(30) + "7", "Same long prefix of the log line 2026-01-0"];
  const line = anyText({ maxLength: 12, extra: ["9", "10", "007", "é", "x"] });
  fc.assert(
    fc.property(fc.array(fc.tuple(fc.constantFrom(...prefixes), line), { maxLength: 25 }), (pairs) => {
      const lines = pairs.map(([prefix, rest]) => prefix + rest);
      expect(naturalSort(lines)).toEqual(byComparer(lines));
    }),
    { numRuns: 1000 },
  );
}, 120_000);
