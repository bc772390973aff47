import { describe, expect, test } from "vitest";
import { formatColour, recogniseColour, recogniseOwn, type ColourFormat } from "./colours";
import { EditorSelection, EditorState } from "@codemirror/state";
import { colourAt } from "./colourTooltip";
import { countText, countsMessage, selectionCounts } from "./counts";
import { characterAt } from "./actions";
import { asciiEntries, loremIpsum, password, passwordClasses, randomBelow, readLiteralCharacter, readParagraphs, readPasswordAnswer } from "./generators";
import { stepAtCarets, stepNumber } from "./increment";

const classOf = (c: string) => (Object.entries(passwordClasses) as Array<[string, string]>).find(([, set]) => set.includes(c))?.[0];
const sequence = (...values: number[]) => {
  const left = [...values];
  return () => {
    const next = left.shift();
    if (next === undefined) throw new Error("out of draws");
    return next;
  };
};

describe("passwords", () => {
  test("length 4 takes one of each class; 4n leaves symbols out; 3 is refused", () => {
    for (let i = 0; i < 50; i++) {
      const four = password(readPasswordAnswer("4") as { length: number; symbols: boolean });
      expect([...four].map(classOf).sort()).toEqual(["digits", "lower", "symbols", "upper"]);
      const plain = password(readPasswordAnswer(" 4N ") as { length: number; symbols: boolean });
      expect([...plain].map(classOf)).not.toContain("symbols");
      expect(plain).toHaveLength(4);
    }
    expect(readPasswordAnswer("3")).toBe("Enter a length from 4 to 256.");
    expect(readPasswordAnswer("257")).toBe("Enter a length from 4 to 256.");
    expect(readPasswordAnswer("twenty")).toBe("Enter a length, such as 20.");
    expect(readPasswordAnswer("20 n")).toEqual({ length: 20, symbols: false });
  });

  test("a draw in the biased top range is drawn again", () => {
    // For 10 choices the top 2^32 mod 10 = 6 values are refused.
    const top = 2 ** 32 - 1;
    expect(randomBelow(10, sequence(top, top - 5, 13))).toBe(3);
    expect(randomBelow(10, sequence(2 ** 32 - 7))).toBe((2 ** 32 - 7) % 10);
  });
});

describe("placeholder text and characters", () => {
  test("paragraph and sentence lengths follow the word cycle", () => {
    const [first, second] = loremIpsum(2).split("\n\n");
    const sentences = first!.split(". ");
    expect(sentences.map((s) => s.replace(/\.$/, "").split(" ").length)).toEqual([8, 13, 11, 9]);
    expect(first!.startsWith("Lorem ipsum dolor sit amet consectetur adipiscing elit.")).toBe(true);
    expect(second!.split(". ").map((s) => s.replace(/\.$/, "").split(" ").length)).toEqual([11, 9, 14, 12]);
    expect(readParagraphs("0")).toBe("Enter from 1 to 100 paragraphs.");
    expect(readParagraphs(" 100 ")).toBe(100);
  });

  test.each([
    ["U+00A9", { text: "©" }],
    ["u+1f600", { text: "😀" }],
    ["U+D800", { error: "Enter a valid Unicode code point." }],
    ["U+110000", { error: "Enter a valid Unicode code point." }],
    ["😀", { text: "😀" }],
    ["ab", { error: "Enter one character or a Unicode code point such as U+00A9." }],
    ["", { error: "Enter one character or a Unicode code point such as U+00A9." }],
  ])("literal %s", (answer, read) => expect(readLiteralCharacter(answer)).toEqual(read));

  test("the ASCII list: tab, line feed, space and the printable characters", () => {
    const entries = asciiEntries();
    expect(entries).toHaveLength(97);
    expect(entries.slice(0, 3).map((e) => [e.label, e.detail])).toEqual([
      ["Tab", "Decimal 9 · 0x09"],
      ["Line feed", "Decimal 10 · 0x0A"],
      ["Space", "Decimal 32 · 0x20"],
    ]);
    expect(entries[entries.length - 1]).toMatchObject({ label: "~", detail: "Decimal 126 · 0x7E" });
  });

  test("a caret inside a surrogate pair takes the whole character", () => {
    expect(characterAt("a😀b", 2)).toEqual({ from: 1, character: "😀" });
    expect(characterAt("a😀b", 3)).toEqual({ from: 3, character: "b" });
    expect(characterAt("ab", 2)).toEqual({ from: 2, character: "" });
  });
});

describe("increment and decrement", () => {
  const line = (text: string, caret: number, step: 1 | -1 = 1) => {
    const stepped = stepAtCarets([{ lineFrom: 0, lineText: text, head: caret }], step);
    if (!stepped) return undefined;
    let out = text;
    for (const c of [...stepped.changes].reverse()) out = out.slice(0, c.from) + c.insert + out.slice(c.to);
    return { text: out, caret: stepped.carets[0] };
  };

  test.each([
    ["0x0F", 4, 1, "0x10"],
    ["0xff", 0, 1, "0x100"],
    ["0xFf", 2, 1, "0x100"],
    ["009", 3, 1, "010"],
    ["-0.5", 2, 1, "0.5"],
    ["x = 1.25", 8, -1, "x = 0.25"],
    ["1.9.9", 5, 1, "1.9.10"],
    ["a-1", 3, 1, "a-2"],
    ["(2)-3", 4, -1, "(2)-2"],
    ["-1", 0, -1, "-2"],
    ["0x0", 3, -1, "0x0"],
  ])("%s (caret %i, step %i) gives %s", (text, caret, step, result) => {
    expect(line(text, caret, step as 1 | -1)?.text).toBe(result);
  });

  test("the caret goes after the new number; no number gives nothing", () => {
    expect(line("v 99 end", 3)).toEqual({ text: "v 100 end", caret: 5 });
    expect(line("no digits", 2)).toBeUndefined();
    expect(stepNumber("0x0F", -1)).toBe("0x0E");
  });

  test("two carets in one number change it once", () => {
    const stepped = stepAtCarets(
      [
        { lineFrom: 0, lineText: "n 19 and 5", head: 2 },
        { lineFrom: 0, lineText: "n 19 and 5", head: 4 },
        { lineFrom: 0, lineText: "n 19 and 5", head: 10 },
      ],
      1,
    )!;
    expect(stepped.changes).toEqual([
      { from: 2, to: 4, insert: "20" },
      { from: 9, to: 10, insert: "6" },
    ]);
    expect(stepped.carets).toEqual([4, 4, 10]);
  });
});

describe("counts", () => {
  test("words join across apostrophes; characters are code points", () => {
    expect(countText("don’t stop, it's 2 a.m. 😀", 1)).toEqual({ words: 6, characters: 25, nonWhitespace: 20, lines: 1 });
    expect(countText("don't", 1).words).toBe(1);
    expect(countText("'quoted' x''y", 1).words).toBe(3);
  });

  test("a range ending at a line start does not count that line", () => {
    const state = EditorState.create({
      doc: "one two\nthree\nfour\nfive",
      extensions: EditorState.allowMultipleSelections.of(true),
      selection: EditorSelection.create([EditorSelection.range(0, 14), EditorSelection.range(20, 23)]),
    });
    // "one two\nthree\n" ends at the start of line 3, which it does not touch; "fiv" is in line 4.
    expect(selectionCounts(state)).toEqual({ words: 4, characters: 17, nonWhitespace: 14, lines: 3 });
    expect(countsMessage(countText(state.doc.toString(), state.doc.lines), selectionCounts(state))).toBe(
      "Document\nWords: 5\nCharacters: 23\nCharacters excluding whitespace: 19\nLines: 4\n\n" +
        "Selection\nWords: 4\nCharacters: 17\nCharacters excluding whitespace: 14\nLines: 3",
    );
  });
});

describe("colours", () => {
  test.each([
    ["255", { red: 255, green: 0, blue: 0, alpha: 255, format: "decimal" }],
    ["0xFF0000", { red: 0, green: 0, blue: 255, alpha: 255, format: "hexadecimal" }],
    ["#abcd", { red: 0xaa, green: 0xbb, blue: 0xcc, alpha: 0xdd, format: "html" }],
    ["#102030", { red: 16, green: 32, blue: 48, alpha: 255, format: "html" }],
    ["RGB(0x0a,0xB,0xff)", { red: 10, green: 11, blue: 255, alpha: 255, format: "rgb" }],
    ["16777216", undefined],
    ["currentcolor", undefined],
  ])("%s", (text, colour) => expect(recogniseColour(text)).toEqual(colour));

  test("every written format is recognised again", () => {
    const colour = { red: 18, green: 52, blue: 86, alpha: 255, format: "html" as ColourFormat };
    const written: Record<ColourFormat, string> = {
      html: "#123456",
      css: "rgb(18, 52, 86)",
      decimal: String(86 * 65536 + 52 * 256 + 18),
      hexadecimal: "0x563412",
      rgb: "RGB(0x12,0x34,0x56)",
    };
    for (const [format, text] of Object.entries(written) as Array<[ColourFormat, string]>) {
      expect(formatColour(colour, format)).toBe(text);
      if (format !== "css") expect(recogniseOwn(text)).toMatchObject({ red: 18, green: 52, blue: 86, format });
    }
    expect(formatColour({ ...colour, alpha: 128 }, "css")).toBe("rgb(18 52 86 / 0.502)");
    expect(formatColour({ ...colour, alpha: 128 }, "html")).toBe("#12345680");
    expect(formatColour({ ...colour, alpha: 128 }, "rgb")).toBe("RGB(0x12,0x34,0x56)");
  });
});

describe("colour under the pointer", () => {
  const at = (doc: string, pos: number) => colourAt(EditorState.create({ doc }), pos)?.text;

  test("own forms and functions that close within the line", () => {
    expect(at("a: #ff0000;", 5)).toBe("#ff0000");
    expect(at("c = RGB(0x12,0x34,0x56)", 9)).toBe("RGB(0x12,0x34,0x56)");
    expect(at("no colour here", 3)).toBeUndefined();
  });

});
