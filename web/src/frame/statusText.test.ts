import { describe, expect, it } from "vitest";
import { statusBarText, windowTitle, type TabStatus, type TextTabStatus } from "./statusText";

const text = (changes: Partial<TextTabStatus> = {}): TextTabStatus => ({
  kind: "text",
  line: 3,
  column: 4,
  selection: { kind: "range", characters: 0 },
  size: 100,
  lineEnding: "lf",
  mixedLineEndings: false,
  encoding: "utf8",
  following: false,
  persistentSelection: false,
  readOnly: false,
  ...changes,
});

describe("status bar text", () => {
  it.each<[string, TabStatus | null, string]>([
    ["no tab", null, ""],
    ["plain text tab", text(), "Ln 3, Col 5  ·  Plain text  ·  LF  ·  UTF-8"],
    [
      "selected characters, chosen language, CRLF",
      text({ selection: { kind: "range", characters: 1234 }, chosenLanguage: "JavaScript", lineEnding: "crlf" }),
      "Ln 3, Col 5  ·  1,234 characters selected  ·  JavaScript  ·  CRLF  ·  UTF-8",
    ],
    ["one character", text({ selection: { kind: "range", characters: 1 } }), "Ln 3, Col 5  ·  1 character selected  ·  Plain text  ·  LF  ·  UTF-8"],
    [
      "several selections",
      text({ selection: { kind: "multiple", count: 3 }, lineEnding: "cr" }),
      "Ln 3, Col 5  ·  3 selections  ·  Plain text  ·  CR  ·  UTF-8",
    ],
    [
      "column selection of one column",
      text({ selection: { kind: "column", columns: 1, rows: 4 } }),
      "Ln 3, Col 5  ·  1 column × 4 rows  ·  Plain text  ·  LF  ·  UTF-8",
    ],
    [
      "column selection of one row",
      text({ selection: { kind: "column", columns: 5, rows: 1 } }),
      "Ln 3, Col 5  ·  5 columns × 1 row  ·  Plain text  ·  LF  ·  UTF-8",
    ],
    [
      "guessed language of a small file",
      text({ guessedLanguage: "Markdown", size: 2 * 1024 * 1024 }),
      "Ln 3, Col 5  ·  Markdown  ·  LF  ·  UTF-8",
    ],
    [
      "no guess above 2 MiB",
      text({ guessedLanguage: "Markdown", size: 2 * 1024 * 1024 + 1 }),
      "Ln 3, Col 5  ·  Plain text  ·  LF  ·  UTF-8",
    ],
    [
      "every trailing state in order",
      text({
        line: 12345,
        mixedLineEndings: true,
        lineEnding: "crlf",
        encoding: "shift-jis",
        following: true,
        persistentSelection: true,
        filter: { shown: 1200, lines: 34567 },
        readOnly: true,
        disk: "changed",
      }),
      "Ln 12,345, Col 5  ·  Plain text  ·  Mixed line endings  ·  Japanese (Shift-JIS)  ·  Following file  ·  Persistent selection  ·  1,200 of 34,567 lines shown  ·  Read-only  ·  Changed on disk",
    ],
    [
      "large text",
      { kind: "large", size: 123456789, encoding: "utf16-le" },
      "123,456,789 bytes  ·  UTF-16 LE  ·  Large text file",
    ],
    [
      "large text gone from disk",
      { kind: "large", size: 20000000, encoding: "utf8", disk: "unavailable" },
      "20,000,000 bytes  ·  UTF-8  ·  Large text file  ·  File unavailable on disk",
    ],
    ["hex tab", { kind: "bytes", size: 4096, offset: 0xabc, readOnly: false }, "4,096 bytes  ·  Offset 0xABC"],
    [
      "read-only hex tab changed on disk",
      { kind: "bytes", size: 10, offset: 0, readOnly: true, disk: "changed" },
      "10 bytes  ·  Offset 0x0  ·  Read-only  ·  Changed on disk",
    ],
  ])("%s", (_, tab, expected) => {
    expect(statusBarText(tab)).toBe(expected);
  });
});

describe("window title", () => {
  it.each([
    [null, "Brightquill"],
    [{ name: "notes.txt", modified: false }, "notes.txt — Brightquill"],
    [{ name: "notes.txt", modified: true }, "• notes.txt — Brightquill"],
  ])("%j gives %s", (tab, expected) => {
    expect(windowTitle(tab)).toBe(expected);
  });
});
