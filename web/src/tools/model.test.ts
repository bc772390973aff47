import { describe, expect, it } from "vitest";
import { readTools, reportText, withTool, type ExternalTool } from "./model";

const tool = (name: string, id = name): ExternalTool => ({
  id,
  name,
  executable: "/usr/bin/wc",
  arguments: ["-l", "%f"],
  directory: "",
  save: "none",
  output: "tab",
  encoding: "utf8",
});

describe("external tool records", () => {
  it("drops entries that break the table and reads at most 50", () => {
    const broken = [{ ...tool("a"), executable: "wc" }, { ...tool("b"), output: "window" }, { ...tool("c"), name: "  " }, "x", null, { ...tool("d"), name: "x".repeat(65) }];
    expect(readTools([...broken, tool("ok")]).map((t) => t.name)).toEqual(["ok"]);
    expect(readTools(Array.from({ length: 60 }, (_, i) => tool(`t${i}`))).length).toBe(50);
  });

  it("refuses a name another tool has, in any case, and replaces a tool by its id", () => {
    const tools = [tool("Count", "1"), tool("Sort", "2")];
    expect(() => withTool(tools, tool("count", "3"))).toThrow("An external tool already uses that name.");
    expect(withTool(tools, { ...tool("COUNT", "1"), arguments: [] }).map((t) => [t.name, t.arguments.length])).toEqual([
      ["COUNT", 0],
      ["Sort", 2],
    ]);
    expect(withTool(tools, tool("New", "9")).length).toBe(3);
  });

  it("writes the report paragraphs", () => {
    const run = { stdout: "out\n", stderr: "err", exitCode: 0, canceled: false, truncated: true };
    expect(reportText("wc exited with code 0.", run)).toBe("wc exited with code 0. Captured output was truncated.\n\nStandard output\nout\n\n\nStandard error\nerr");
    expect(reportText("m", { ...run, truncated: false, stderr: "" }, false)).toBe("m");
  });
});
