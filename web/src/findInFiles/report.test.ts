import { describe, expect, it } from "vitest";
import type { WorkspaceSearchResult } from "../backend/workspace";
import { inReportResults, readReportLine, reportLine, reportText, skippedLines, skippedTitle, summaryText, type Result } from "./report";

const match = (path: string, line = 3, column = 4, preview = "the line"): Result => ({
  kind: "match",
  path,
  relative: path.slice(1),
  line,
  column,
  preview,
  encoding: "utf8",
});

describe("report lines", () => {
  it("read back as the result they were written from", () => {
    const cases: Result[] = [
      match("/plain/a.txt"),
      match("/with\ttab/a.txt"),
      match('/"quoted'),
      match('"/leading quote'),
      match("/logs/run:1:2"),
      match("/odd;encoding=utf8/x"),
      match("/new\nline", 1, 0, "pre\tview"),
      { kind: "file", path: "/logs/run:1:2", relative: "run:1:2", encoding: "windows1252" },
      { kind: "file", path: "/a b/c.txt", relative: "c.txt" },
      { kind: "file", path: "/tab\there", relative: "x", encoding: "utf8" },
    ];
    for (const result of cases) {
      const line = reportLine(result);
      const read = readReportLine(line);
      if (!result.path.startsWith("/")) {
        expect(read).toBeUndefined();
        continue;
      }
      const expected =
        result.kind === "match"
          ? { path: result.path, line: result.line, column: result.column, encoding: result.encoding }
          : { path: result.path, ...(result.encoding ? { encoding: result.encoding } : {}) };
      expect(read, line).toEqual(expected);
    }
  });

  it("quote a path that would read as another location", () => {
    expect(reportLine({ kind: "file", path: "/logs/run:1:2", relative: "", encoding: "utf8" })).toBe('"/logs/run:1:2"\t;encoding=utf8');
    expect(reportLine(match("/p"))).toBe("/p:3:5;encoding=utf8\tthe line");
  });

  it("refuse what is no result", () => {
    const refused = [
      "relative/a.txt:1:1\tx",
      "a.txt",
      "",
      "/a:0:1\tx",
      "/a:1:0\tx",
      `/a:${2 ** 53}:1\tx`,
      "/a\tnot an encoding",
      "/a:1:2;encoding=UTF8\tx",
      '"/unterminated:1:1\tx',
      '"/a"junk\tx',
      "/nul\0:1:1\tx",
      "Location: /x",
    ];
    for (const line of refused) expect(readReportLine(line), JSON.stringify(line)).toBeUndefined();
  });

  it("take the largest safe integer as a column and only paths with a leading slash", () => {
    const max = Number.MAX_SAFE_INTEGER;
    expect(readReportLine(`/a:1:${max}\tx`)).toEqual({ path: "/a", line: 1, column: max - 1 });
    expect(readReportLine("/plain")).toEqual({ path: "/plain" });
    expect(readReportLine("C:\\x\\y.txt:2:1\tx")).toBeUndefined();
    expect(readReportLine("\\\\server\\share\\f")).toBeUndefined();
  });
});

describe("summaries", () => {
  const answer = (n: number, files: boolean, truncated = false, skipped = 0): WorkspaceSearchResult => ({
    ...(files
      ? { files: Array.from({ length: n }, (_, i) => ({ path: `/f${i}`, relative: `f${i}` })) }
      : { matches: Array.from({ length: n }, (_, i) => ({ path: "/f", relative: "f", line: i + 1, column: 0, preview: "", encoding: "utf8" as const })) }),
    skipped,
    skippedFiles: [],
    truncated,
  });
  it("name the count and the mode, singular only for exactly one", () => {
    const cases: [WorkspaceSearchResult, Parameters<typeof summaryText>[1], string][] = [
      [answer(1, false), "matches", "1 match · 0 skipped"],
      [answer(1, false, true), "matches", "1+ matches · 0 skipped"],
      [answer(1500, false, false, 2), "matches", "1,500 matches · 2 skipped"],
      [answer(1, false), "linesWithoutMatch", "1 line without matches · 0 skipped"],
      [answer(500, false, true), "linesWithoutMatch", "500+ lines without matches · 0 skipped"],
      [answer(1, true), "filesWithMatch", "1 file with matches · 0 skipped"],
      [answer(2, true), "filesWithoutMatch", "2 files without matches · 0 skipped"],
      [answer(1, true), "matches", "1 file · 0 skipped"],
      [answer(0, true), "matches", "0 files · 0 skipped"],
    ];
    for (const [a, mode, text] of cases) expect(summaryText(a, mode)).toBe(text);
  });
  it("list skipped files with reasons and the rest as a count", () => {
    expect(skippedLines(3, [{ relative: "a", reason: "empty" }])).toEqual(["a (empty)", "…and 2 more"]);
    expect(skippedLines(1, [])).toEqual(["1 file (reason unknown)"]);
    expect(skippedLines(4, [])).toEqual(["4 files (reason unknown)"]);
    expect(skippedTitle(1)).toBe("1 file skipped");
    expect(skippedTitle(1200)).toBe("1,200 files skipped");
  });
});

describe("reports", () => {
  it("carry the header, the skipped list and one line per result, and are recognised", () => {
    const text = reportText({
      summary: "1 match · 1 skipped",
      description: "/a\r\n/b",
      query: 'say "hi"',
      truncated: true,
      skipped: ["x (empty)"],
      results: [match("/a/f")],
    });
    expect(text).toBe(
      'Find in Files\n1 match · 1 skipped\nLocation: /a  /b\nSearch: "say \\"hi\\""\nResult limit reached. Narrow the filters to see more.\nSkipped:\n  x (empty)\n\n/a/f:3:5;encoding=utf8\tthe line\n',
    );
    const lines = text.split("\n");
    const at = (n: number) => lines[n - 1] ?? "";
    expect(inReportResults(at, lines.length, 9)).toBe(true);
    expect(inReportResults(at, lines.length, 7)).toBe(false);
    expect(inReportResults((n) => (n === 1 ? "Other" : ""), 9, 9)).toBe(false);
  });
});
