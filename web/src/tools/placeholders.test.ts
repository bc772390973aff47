import { describe, expect, it } from "vitest";
import { expandPlaceholders, type PlaceholderSource } from "./placeholders";

const source: PlaceholderSource = {
  file: "/work/src/a.txt",
  project: "/work/app.brightquill-project",
  workspace: "/work",
  selection: "picked text",
  line: 12,
  column: 5,
};

describe("placeholder expansion", () => {
  it.each([
    ["%f", "/work/src/a.txt"],
    ["%p", "/work/src/"],
    ["%n%e", "a.txt"],
    ["%r|%rp|%rn", "/work/app.brightquill-project|/work/|app"],
    ["%workspace%/x", "/work/x"],
    ["%sel%", "picked text"],
    ["%line%:%col%", "12:5"],
    // Longest first: %rp is not %r followed by "p"; %workspace% is not %w…
    ["%rpx", "/work/x"],
    ["100%% done", "100% done"],
    ["%%f", "%f"],
    ["%x %", "%x %"],
    ["%line", "%line"],
  ])("expands %j to %j", (text, expected) => {
    expect(expandPlaceholders(text, source)).toBe(expected);
  });

  it("names and extensions of dotted names", () => {
    const file = (path: string) => expandPlaceholders("[%n][%e]", { file: path });
    expect(file("/w/.gitignore")).toBe("[.gitignore][]");
    expect(file("/w/a.tar.gz")).toBe("[a.tar][.gz]");
    expect(file("/w/Makefile")).toBe("[Makefile][]");
  });

  it("a placeholder without a value fails with its sentence", () => {
    expect(() => expandPlaceholders("%p", {})).toThrow("%p needs an active file, project, or workspace.");
    expect(() => expandPlaceholders("x %sel%", { file: "/a" })).toThrow("%sel% needs an active file, project, or workspace.");
    expect(expandPlaceholders("no placeholders", {})).toBe("no placeholders");
  });

  it.each([
    ["/bin/sh", "/w/a;rm -rf x.txt", "%f", "sh"],
    ["/usr/bin/bash", "/w/$(id).txt", "%f", "bash"],
    ["/usr/bin/pwsh", "/w/a{b}.txt", "%f", "pwsh"],
    ["/usr/bin/pwsh", "/w/a\\b.txt", "%f", "pwsh"],
    ["/bin/dash", "line one\nline two", "%sel%", "dash"],
    ["/opt/cmd.exe", "/w/a&b.txt", "%f", "cmd.exe"],
  ])("%s refuses %j in %s", (executable, value, placeholder, program) => {
    const values: PlaceholderSource = placeholder === "%sel%" ? { selection: value } : { file: value };
    expect(() => expandPlaceholders(`-x ${placeholder}`, values, executable)).toThrow(
      `${placeholder} holds characters that ${program} would run as commands. Pass it to a script or program instead of ${program}.`,
    );
  });

  it("passes the same names unchanged to a program that is not a shell, and the tool's own text to a shell", () => {
    for (const name of ["/w/a;rm -rf x.txt", "/w/$(id).txt", "/w/it's \"q\".txt"]) {
      expect(expandPlaceholders("%f", { file: name }, "/usr/bin/wc")).toBe(name);
      expect(expandPlaceholders("%f", { file: name }, "/usr/bin/shasum")).toBe(name);
    }
    // Only values are checked; what the tool's author wrote stays the author's.
    expect(expandPlaceholders("echo %f; ls", { file: "/w/plain.txt" }, "/bin/sh")).toBe("echo /w/plain.txt; ls");
    expect(expandPlaceholders("%%", {}, "/bin/sh")).toBe("%");
  });
});
