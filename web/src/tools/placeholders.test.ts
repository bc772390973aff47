import { describe, expect, it } from "vitest";
import { expandPlaceholders, shellGuardOf, type PlaceholderSource } from "./placeholders";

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

  // The guard once looked at the executable's own file name only, so a
  // restricted shell, a link to a shell or "env bash -c" got file names it ran.
  const links: Record<string, string> = {
    "/bin/rbash": "/usr/bin/bash",
    "/usr/local/bin/mysh": "/usr/bin/dash",
    "/usr/local/bin/e": "/usr/bin/env",
    "/bin/sh": "/usr/bin/dash",
  };
  const canonical = async (path: string) => links[path] ?? path;
  it.each([
    ["/bin/rbash", ["-c", "wc -c %f"], "rbash"],
    ["/usr/local/bin/mysh", ["-c", "wc -c %f"], "mysh"],
    ["/usr/bin/env", ["bash", "-c", "wc -c %f"], "bash"],
    ["/usr/bin/env", ["-i", "FOO=1", "-u", "HOME", "--chdir=/tmp", "-", "/bin/rbash", "-c", "x %f"], "rbash"],
    ["/usr/bin/env", ["-iuHOME", "--", "sh", "-c", "%f"], "sh"],
    ["/usr/local/bin/e", ["bash", "-c", "%f"], "bash"],
    ["/usr/bin/nice", ["-n", "5", "sh", "-c", "%f"], "sh"],
    ["/usr/bin/nice", ["-5", "--", "zsh", "-c", "%f"], "zsh"],
    ["/usr/bin/nohup", ["dash", "-c", "%f"], "dash"],
    ["/usr/bin/timeout", ["-s", "KILL", "10", "bash", "-c", "%f"], "bash"],
    ["/usr/bin/timeout", ["--kill-after=5", "--foreground", "10s", "ksh93", "-c", "%f"], "ksh93"],
    ["/usr/bin/stdbuf", ["-oL", "-e", "0", "bash", "-c", "%f"], "bash"],
    ["/usr/bin/xargs", ["-0", "-n", "1", "-I{}", "sh", "-c", "%f"], "sh"],
    ["/usr/bin/xargs", ["-r", "-e", "busybox", "sh"], "busybox"],
    ["/usr/bin/env", ["nice", "timeout", "5", "stdbuf", "-oL", "xargs", "-r", "/bin/sh", "-c", "%f"], "sh"],
    // What cannot be read is guarded as a shell: env -S splits a command line itself.
    ["/usr/bin/env", ["-S", "bash -c 'wc -c %f'"], "env"],
    ["/usr/bin/env", ["--split-string=bash -c x"], "env"],
    ["/usr/bin/timeout", ["5", "%f"], "timeout"],
    ["/usr/bin/nice", ["-x", "bash"], "nice"],
  ])("%s %j is guarded as %s", async (executable, args, program) => {
    const guard = await shellGuardOf(executable, args, canonical);
    expect(guard?.program).toBe(program);
    expect(() => expandPlaceholders("%f", { file: "/w/notes $(touch PWNED).txt" }, guard)).toThrow(
      `%f holds characters that ${program} would run as commands. Pass it to a script or program instead of ${program}.`,
    );
  });

  it.each([
    ["/usr/bin/wc", ["-c", "%f"]],
    ["/usr/bin/env", ["wc", "-c", "%f"]],
    ["/usr/bin/env", ["-i", "FOO=bar"]],
    ["/usr/bin/timeout", ["5", "wc", "%f"]],
    ["/usr/bin/xargs", ["-0"]],
    ["/usr/bin/nohup", ["/usr/bin/shasum", "%f"]],
    ["/usr/bin/bashful", ["%f"]],
    // Names of the wrapper table's inherited members were once taken for wrappers.
    ["/opt/bin/constructor", ["-x", "%f"]],
    ["/opt/bin/toString", ["--help", "%f"]],
    ["/opt/bin/__proto__", ["-v", "%f"]],
  ])("%s %j is no shell", async (executable, args) => {
    const guard = await shellGuardOf(executable, args, canonical);
    expect(guard).toBeUndefined();
    expect(expandPlaceholders("%f", { file: "/w/notes $(touch PWNED).txt" }, guard)).toBe("/w/notes $(touch PWNED).txt");
  });

  it("a program the backend cannot resolve is judged by its own name", async () => {
    const failing = async () => {
      throw "No such file or directory (os error 2)";
    };
    expect((await shellGuardOf("/opt/bin/bash", ["-c", "%f"], failing))?.program).toBe("bash");
    expect(await shellGuardOf("/opt/bin/tool", ["%f"], failing)).toBeUndefined();
  });
});
