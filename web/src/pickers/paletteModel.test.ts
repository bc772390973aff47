import { describe, expect, test } from "vitest";
import type { Command } from "../commands/menuItem";
import {
  commandEntries, looksLikePath, orderCommandEntries, paletteKey, parseLineTarget, pushHistory, readKeyList,
  resolvePalettePath, wildcardMatch,
} from "./paletteModel";

describe("path mode resolution", () => {
  test.each<[string, string | undefined, unknown]>([
    ["/etc/hosts", undefined, { ok: true, folder: "/etc", name: "hosts", path: "/etc/hosts" }],
    ["notes/*.md", "/home/me", { ok: true, folder: "/home/me/notes", name: "*.md", path: "/home/me/notes/*.md" }],
    ["*.log", "/var/log", { ok: true, folder: "/var/log", name: "*.log", path: "/var/log/*.log" }],
    ["../x?.txt", "/a/b", { ok: true, folder: "/a", name: "x?.txt", path: "/a/x?.txt" }],
    ["./src/./main.ts", "/p", { ok: true, folder: "/p/src", name: "main.ts", path: "/p/src/main.ts" }],
    ["..", "/a/b", { ok: true, folder: "/a", name: "", path: "/a" }],
    ["/a/b/", undefined, { ok: true, folder: "/a/b", name: "", path: "/a/b" }],
    ["/../..", undefined, { ok: true, folder: "/", name: "", path: "/" }],
    ["//a//b", undefined, { ok: true, folder: "/a", name: "b", path: "/a/b" }],
    ["a\\b.txt", "/p", { ok: true, folder: "/p", name: "a\\b.txt", path: "/p/a\\b.txt" }],
    ["src/*/main.ts", "/p", { ok: false, message: "Use wildcards in the file name after the last path separator." }],
    ["notes.txt", undefined, { ok: false, message: "Open a file or workspace to use a relative path." }],
  ])("%j from %j", (text, base, expected) => {
    expect(resolvePalettePath(text, base)).toEqual(expected);
  });
});

describe("wildcard matching", () => {
  test.each<[string, string, boolean]>([
    ["*.log", "server.LOG", true],
    ["*.log", "server.log.1", false],
    ["a?c", "abc", true],
    ["a?c", "ac", false],
    ["readme", "README.md", true],
    ["readme", "readme", true],
    ["readme*", "readme-old", true],
    ["read.me", "read.me.txt", false],
    ["*a*b*", "xxaxxbxx", true],
    ["ΟΔΟΣ*", "οδος.txt", true],
    ["?.txt", "é.txt", true],
    ["?.txt", "😀.txt", true],
  ])("%j against %j", (pattern, name, expected) => {
    expect(wildcardMatch(pattern, name)).toBe(expected);
  });
});

describe("what the typed text is", () => {
  test.each<[string, boolean]>([
    ["/etc", true],
    ["./a", true],
    ["..", true],
    [".hidden", true],
    ["src/main.ts", true],
    ["*.log", true],
    ["notes.txt", true],
    ["save as", false],
    ["\\notes", false],
    ["Open…", false],
    ["a:b.txt", false],
  ])("%j looks like a path: %s", (text, expected) => {
    expect(looksLikePath(text)).toBe(expected);
  });

  test.each<[string, unknown]>([
    ["12:5", { kind: "line", line: 12, column: 5 }],
    [" 7 ", { kind: "line", line: 7 }],
    ["+3", { kind: "relative", delta: 3 }],
    ["−4", { kind: "relative", delta: -4 }],
    ["-4", { kind: "relative", delta: -4 }],
    ["0", undefined],
    ["3:0", undefined],
    ["x", undefined],
    ["", undefined],
  ])("line target %j", (text, expected) => {
    expect(parseLineTarget(text)).toEqual(expected);
  });
});

describe("palette entries", () => {
  const command = (group: string, label: string, extra: Partial<Command> = {}): Command => ({ group, label, id: extra.id ?? label, ...extra });
  const source = (c: Command, keys: string[] = []) => ({ command: c, keys });

  test("labels shared by two commands show their submenu; keys and details; Settings last; one entry per identifier", () => {
    const list = commandEntries(
      [
        source(command("Settings", "✓ Ask before quitting")),
        source(command("View", "Next tab", { parent: "Split view", id: "Split: next" })),
        source(command("Window", "Next tab", { parent: "Go to tab" }), ["Ctrl+Tab", "Ctrl+PageDown"]),
        source(command("File", "Save"), ["Ctrl+S"]),
        source(command("File", "Save", { parent: "Again" })),
        source(command("Help", "Command palette…")),
        source(command("Settings", "Wrap: On", { id: "Wrap: On" })),
      ],
      () => undefined,
    );
    expect(list.map((e) => [e.label, e.key, e.detail, !!e.late])).toEqual([
      ["Go to tab › Next tab", "Window/Next tab", "Window · Ctrl+Tab / Ctrl+PageDown", false],
      ["Save", "File/Save", "File · Ctrl+S", false],
      ["Split view › Next tab", "View/Split: next", "View", false],
      ["✓ Ask before quitting", "Settings/✓ Ask before quitting", "Settings", true],
      ["Wrap: On", "Settings/Wrap", "Settings", true],
    ]);
  });

  test("pins first in pinning order, then history not pinned, then the rest", () => {
    const e = (key: string) => ({ label: key, key, action: () => undefined });
    const entries = ["a", "b", "c", "d", "e"].map(e);
    expect(orderCommandEntries(entries, ["d", "b"], ["b", "e", "zz"]).map((x) => x.key)).toEqual(["d", "b", "e", "a", "c"]);
  });

  test("the sixth chosen command pushes the oldest out of the history", () => {
    let history: string[] = [];
    for (const key of ["1", "2", "3", "4", "5", "6"]) history = pushHistory(history, key);
    expect(history).toEqual(["6", "5", "4", "3", "2"]);
    expect(pushHistory(history, "3")).toEqual(["3", "6", "5", "4", "2"]);
  });

  test("stored key lists: non-texts dropped, unreadable values empty", () => {
    expect(readKeyList(JSON.stringify(["File/Save", 3, null, "Edit/Undo"]))).toEqual(["File/Save", "Edit/Undo"]);
    expect(readKeyList("{oops")).toEqual([]);
    expect(readKeyList(JSON.stringify({ a: 1 }))).toEqual([]);
    expect(paletteKey({ group: "Settings", id: "Sticky scroll: Off" })).toBe("Settings/Sticky scroll");
  });
});
