import { describe, expect, it } from "vitest";
import { baseName, extension, normalizedPath, parentFolder, samePath } from "./paths";

describe("path functions", () => {
  it.each([
    ["/home/u/a.txt", "/home/u/a.txt"],
    ["/home//u///a.txt", "/home/u/a.txt"],
    ["/home/u/", "/home/u"],
    ["/home/./u/.", "/home/u"],
    ["/", "/"],
    ["//", "/"],
    ["a/./b//", "a/b"],
    ["./", "."],
    ["/home/u/../v", "/home/u/../v"],
    ["/Home/U", "/Home/U"],
    ["/a\\b", "/a\\b"],
  ])("normalises %j to %j", (path, expected) => {
    expect(normalizedPath(path)).toBe(expected);
  });

  it.each([
    ["/tmp/x", "/tmp//x/", true],
    ["/tmp/X", "/tmp/x", false],
    ["/tmp/a\\b", "/tmp/a/b", false],
  ])("%j and %j name the same file: %s", (a, b, same) => {
    expect(samePath(a, b)).toBe(same);
  });

  it.each([
    // path, base name, parent folder, extension
    ["/home/u/notes.TXT", "notes.TXT", "/home/u/", "txt"],
    ["/home/u/folder/", "folder", "/home/u/folder/", undefined],
    ["notes.tar.gz", "notes.tar.gz", "", "gz"],
    ["/home/u/.bashrc", ".bashrc", "/home/u/", undefined],
    ["/home/u/name.", "name.", "/home/u/", undefined],
    ["/home/u.d/README", "README", "/home/u.d/", undefined],
    ["/a\\b.c", "a\\b.c", "/", "c"],
    ["/", "/", "/", undefined],
  ])("%j: base %j, parent %j, extension %j", (path, base, parent, ext) => {
    expect(baseName(path)).toBe(base);
    expect(parentFolder(path)).toBe(parent);
    expect(extension(path)).toBe(ext);
  });
});
