import fc from "fast-check";
import { describe, expect, it, test } from "vitest";
import { anyText } from "../testing/arbitraryText";
import { batches, batchSize, candidatePaths, cleanOutput, findMessages, lineMessage, nextMessage, previousMessage } from "./messages";

describe("output messages", () => {
  it.each([
    ["src\\main.c(12, 5) : error C2065", { path: "src\\main.c", line: 12, column: 5 }],
    ["  --> src/lib.rs:3:7", { path: "src/lib.rs", line: 3, column: 7 }],
    ["C:\\work\\x.txt:9: warning", { path: "C:\\work\\x.txt", line: 9 }],
    ['  File "C:\\p\\t.py", line 4, in <module>', { path: "C:\\p\\t.py", line: 4 }],
    ['  File "/p/t.py", line 4, in main', { path: "/p/t.py", line: 4 }],
    ["/src/app/a.c:3:7: error: expected ';'", { path: "/src/app/a.c", line: 3, column: 7 }],
    ["a.txt:2:3: x", { path: "a.txt", line: 2, column: 3 }],
    ["a.txt:2", { path: "a.txt", line: 2 }],
    ['"quoted name.c":8: note', { path: "quoted name.c", line: 8 }],
    ["lib.c(40): warning", { path: "lib.c", line: 40 }],
    ["/w/a.txt:3:4\tpreview: with: colons", { path: "/w/a.txt", line: 3, column: 4 }],
    ["/w/a.txt:3:4;encoding=utf16-le\tpreview", { path: "/w/a.txt", line: 3, column: 4, encoding: "utf16-le" }],
    ['"/w/semi;encoding=x\\tname.txt":5:1;encoding=windows1252\tpreview', { path: "/w/semi;encoding=x\tname.txt", line: 5, column: 1, encoding: "windows1252" }],
    ["/w/file.bin\t;encoding=latin1", { path: "/w/file.bin", line: 1, encoding: "latin1" }],
  ])("reads %j", (line, expected) => {
    expect(lineMessage(line)).toEqual(expected);
  });

  it.each([
    "plain words",
    "a.txt:0: line zero",
    "a.txt:2:0: column zero",
    "a.txt:12abc",
    "Compiling 3 files:",
    "",
    ":4: no path",
  ])("finds no message in %j", (line) => {
    expect(lineMessage(line)).toBeUndefined();
  });

  it("cleans escape sequences and CR LF before finding messages", () => {
    const text = cleanOutput("\u001b[1m\u001b[31ma.c:1:2:\u001b[0m error\r\nok\rb.c:3: w\r\n");
    expect(text).toBe("a.c:1:2: error\nok\nb.c:3: w\n");
    const messages = findMessages(text);
    expect(messages.map((m) => [m.path, m.row, m.from, m.to])).toEqual([
      ["a.c", 0, 0, 14],
      ["b.c", 2, 18, 26],
    ]);
  });

  it("steps from the caret, wrapping round", () => {
    const messages = findMessages("a:1\nx\nb:2\nc:3");
    const next = (caret: number) => nextMessage(messages, caret)?.path;
    const previous = (caret: number) => previousMessage(messages, caret)?.path;
    expect([next(0), next(5), next(6), next(12)]).toEqual(["b", "b", "c", "a"]);
    expect([previous(0), previous(6), previous(8), previous(12)]).toEqual(["c", "a", "a", "b"]);
    expect(nextMessage([], 0)).toBeUndefined();
  });

  it("tries a relative path in each folder once, then as it is", () => {
    expect(candidatePaths("src/a.c", ["/run/", "/file", undefined, "/run", "/ws"])).toEqual(["/run/src/a.c", "/file/src/a.c", "/ws/src/a.c", "src/a.c"]);
    expect(candidatePaths("/abs/a.c", ["/run"])).toEqual(["/abs/a.c"]);
  });
});

test("a long output goes into the text area in batches that join to it, each of whole characters, cut at a line break where one is near", () => {
  const line = fc.oneof(anyText({ maxLength: 30 }), fc.constantFrom("x".repeat(70_000), "😀".repeat(40_000)));
  fc.assert(
    fc.property(fc.array(line, { maxLength: 12 }), (lines) => {
      const text = lines.join("\n");
      const parts = batches(text);
      expect(parts.join("")).toBe(text);
      parts.forEach((part, i) => {
        expect(part.length).toBeGreaterThan(0);
        expect(part.length).toBeLessThanOrEqual(batchSize);
        if (i + 1 === parts.length) return;
        expect(/[\ud800-\udbff]$/.test(part) && /^[\udc00-\udfff]/.test(parts[i + 1]!)).toBe(false);
        if (part.includes("\n")) expect(part.endsWith("\n")).toBe(true);
      });
    }),
    { numRuns: 200 },
  );
}, 120_000);
