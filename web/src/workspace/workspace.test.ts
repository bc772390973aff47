import { describe, expect, it } from "vitest";
import { appendItems, checkedGroupName, invalidProjectText, parseProject, projectText, readProject, resolvedPath, storedPath } from "./project";
import { invalidSessionText, readSession } from "./session";
import { visibleRows, folderNode, fileNode } from "./tree";

const item = (path: string, kind = "file") => ({ kind, path });
const project = (fields: Record<string, unknown> = {}) => ({ version: 1, items: [], groups: [], ...fields });

describe("project files", () => {
  it.each([
    ["version 2", project({ version: 2 })],
    ["no items", { version: 1, groups: [] }],
    ["groups Docs and docs", project({ groups: [{ name: "Docs", items: [] }, { name: " docs ", items: [] }] })],
    ["101 groups", project({ groups: Array.from({ length: 101 }, (_, i) => ({ name: `g${i}`, items: [] })) })],
    ["5,001 top-level items", project({ items: Array.from({ length: 5001 }, (_, i) => item(`f${i}`)) })],
    ["5,001 items with the groups", project({ items: Array.from({ length: 5000 }, (_, i) => item(`f${i}`)), groups: [{ name: "g", items: [item("x")] }] })],
    ["a NUL in a path", project({ items: [item("a\u0000b")] })],
    ["an empty path", project({ items: [item("")] })],
    ["a path of 32,768 characters", project({ items: [item("a".repeat(32768))] })],
    ["an unknown kind", project({ items: [item("a", "link")] })],
    ["a blank group name", project({ groups: [{ name: "   ", items: [] }] })],
    ["a group name of 129 characters", project({ groups: [{ name: "g".repeat(129), items: [] }] })],
    ["a folder that is not a text", project({ folder: 3 })],
    ["a list", [project()]],
  ])("refuses %s", (_what, value) => {
    expect(() => readProject(value)).toThrow(invalidProjectText);
  });

  it("accepts the limits themselves and writes two-space JSON with a final line break", () => {
    const data = readProject(
      project({
        folder: ".",
        items: Array.from({ length: 4999 }, (_, i) => item(`f${i}`)),
        groups: [{ name: "g".repeat(128), items: [item("x", "folder")] }, ...Array.from({ length: 99 }, (_, i) => ({ name: `g${i}`, items: [] }))],
      }),
    );
    expect(data.groups).toHaveLength(100);
    const text = projectText({ version: 1, items: [item("a") as never], groups: [] });
    expect(text).toBe('{\n  "version": 1,\n  "items": [\n    {\n      "kind": "file",\n      "path": "a"\n    }\n  ],\n  "groups": []\n}\n');
    expect(() => parseProject("{")).toThrow(invalidProjectText);
  });

  it.each([
    ["/a/proj/x.brightquill-project", "/a/proj", "."],
    ["/a/proj/x.brightquill-project", "/a/proj/", "."],
    ["/a/proj/x.brightquill-project", "/a/proj/src/main.ts", "src/main.ts"],
    ["/a/proj/x.brightquill-project", "/a/project2/file", "/a/project2/file"],
    ["/a/proj/x.brightquill-project", "/a/Proj/file", "/a/Proj/file"],
    ["/a/proj/x.brightquill-project", "/b/c", "/b/c"],
  ])("project %s stores %s as %s, and resolves it back", (projectPath, path, stored) => {
    expect(storedPath(projectPath, path)).toBe(stored);
    expect(resolvedPath(projectPath, stored).replace(/\/$/, "")).toBe(path.replace(/\/$/, ""));
  });

  it("resolves Windows-form paths as written and relative paths against a moved project file", () => {
    expect(resolvedPath("/p/x.brightquill-project", "C:\\work\\a.txt")).toBe("C:\\work\\a.txt");
    expect(resolvedPath("/p/x.brightquill-project", "\\\\server\\share")).toBe("\\\\server\\share");
    expect(resolvedPath("/moved/x.brightquill-project", "src/a.txt")).toBe("/moved/src/a.txt");
    expect(resolvedPath("/moved/x.brightquill-project", ".")).toBe("/moved/");
  });

  it("adds an item once to a list, by kind and resolved path", () => {
    const p = "/w/x.brightquill-project";
    const once = appendItems(p, [], [{ kind: "file", path: "a.txt" }, { kind: "file", path: "/w/a.txt" }]);
    expect(once).toEqual([{ kind: "file", path: "a.txt" }]);
    expect(appendItems(p, once, [{ kind: "folder", path: "a.txt" }])).toHaveLength(2);
  });

  it("checks a new group's name", () => {
    const data = readProject(project({ groups: [{ name: "Docs", items: [] }] }));
    expect(checkedGroupName(data, "  ")).toBeUndefined();
    expect(() => checkedGroupName(data, "docs")).toThrow("A group with that name already exists.");
    expect(() => checkedGroupName(data, "x".repeat(129))).toThrow("Enter a group name of 128 characters or fewer.");
    expect(checkedGroupName(data, " Notes ")).toBe("Notes");
  });
});

describe("session files", () => {
  const paths = (n: number) => Array.from({ length: n }, (_, i) => ({ path: `/f${i}`, cursor: 0 }));
  it.each([
    ["501 paths", { paths: paths(501) }],
    ["a cursor of -1", { paths: [{ path: "/a", cursor: -1 }] }],
    ["a cursor of 1.5", { paths: [{ path: "/a", cursor: 1.5 }] }],
    ["a cursor of 2^53", { paths: [{ path: "/a", cursor: 2 ** 53 }] }],
    ["a path that is not a text", { paths: [{ path: 5, cursor: 0 }] }],
    ["no paths", { active: "/a" }],
  ])("refuses %s", (_what, value) => {
    expect(() => readSession(value)).toThrow(invalidSessionText);
  });

  it("keeps what its rules keep", () => {
    expect(
      readSession({ paths: [...paths(499), { path: "/z", cursor: 2 ** 53 - 1, encoding: "gbk", wrapOverride: true }], active: 3, root: "/w", mode: "diagonal", theme: "nope", accent: 5 }, (t) => t === "dark"),
    ).toMatchObject({ mode: "single", theme: "system", root: "/w" });
    const read = readSession({ paths: [{ path: "/z", cursor: 7, encoding: "bogus" }], mode: "vertical", theme: "dark", accent: "#112233" }, (t) => t === "dark");
    expect(read).toEqual({ paths: [{ path: "/z", cursor: 7 }], mode: "vertical", theme: "dark", accent: "#112233" });
  });
});

describe("explorer rows", () => {
  it("lists open folders' children after them and skips closed ones", () => {
    const open = { ...folderNode("/w/a", 0), expanded: true, children: [fileNode("/w/a/1", 1)] };
    const closed = { ...folderNode("/w/b", 0), children: [fileNode("/w/b/2", 1)] };
    expect(visibleRows([open, closed, fileNode("/w/c", 0)]).map((r) => r.name)).toEqual(["a", "1", "b", "c"]);
  });
});
