import { describe, expect, it } from "vitest";
import {
  availableTarget,
  buildRequest,
  chooseFoldersText,
  distinctFolders,
  fallbackEncoding,
  fallbackRefusedText,
  noFavoritesText,
  noOpenFilesText,
  noProjectItemsText,
  placeLine,
  type Filters,
  type Place,
} from "./request";

const filters: Filters = {
  include: "*.txt",
  exclude: "*.bak",
  excludeDirectories: "build",
  includeHidden: true,
  topLevelOnly: true,
  acrossLines: false,
  wholeWord: true,
  fallback: "auto",
};

const place: Place = {
  workspace: "/work",
  project: {
    path: "/proj/p.brightquill-project",
    items: [
      { kind: "file", path: "/proj/a.txt" },
      { kind: "folder", path: "/proj/src" },
    ],
  },
  chosen: ["/one/", "/two", "/one", "/"],
  openFiles: [
    { path: "/open/a.txt", encoding: "windows1252" },
    { path: "/open/b.txt", encoding: "utf8-bom" },
  ],
  favorites: ["/fav/x.txt"],
};

describe("the request of each target", () => {
  it("carries the root, the targets and the filters", () => {
    const folder = buildRequest("folder", place, filters, true);
    expect(folder.root).toBe("/work");
    expect(folder.targets).toBeUndefined();
    expect(folder.scope).toMatchObject({ include: "*.txt", includeHidden: true, topLevelOnly: true, wholeWord: true });
    expect(folder.scope.encodings).toEqual({ "/open/a.txt": "windows1252" });

    const project = buildRequest("project", place, filters, true);
    expect(project.root).toBe("/proj/");
    expect(project.scope.targets).toEqual(place.project!.items);

    const chosen = buildRequest("chosen", place, filters, true);
    expect(chosen.root).toBe("/one");
    expect(chosen.scope.targets).toEqual([
      { kind: "folder", path: "/one" },
      { kind: "folder", path: "/two" },
      { kind: "folder", path: "/" },
    ]);
    expect(chosen.description).toBe("/one; /two; /");
    expect(buildRequest("chosen", { ...place, chosen: ["/only/"] }, filters, true).scope.targets).toBeUndefined();

    const open = buildRequest("open", place, filters, true);
    expect(open.root).toBe("/work");
    expect(open.description).toBe("Open files on disk");
    expect(open.scope).toMatchObject({ include: "", exclude: "", excludeDirectories: "", includeHidden: false, topLevelOnly: false });
    expect(open.scope.targets).toEqual([
      { kind: "file", path: "/open/a.txt" },
      { kind: "file", path: "/open/b.txt" },
    ]);
    const noWorkspace = buildRequest("favorites", { ...place, workspace: undefined }, filters, true);
    expect(noWorkspace.root).toBe("/fav");
    expect(noWorkspace.description).toBe("Favorite files");
  });

  it("stops with the sentence of an empty target", () => {
    const empty: Place = { chosen: [], openFiles: [], favorites: [], project: { path: "/p/x", items: [] } };
    expect(() => buildRequest("open", empty, filters, true)).toThrow(noOpenFilesText);
    expect(() => buildRequest("favorites", empty, filters, true)).toThrow(noFavoritesText);
    expect(() => buildRequest("project", empty, filters, true)).toThrow(noProjectItemsText);
    expect(() => buildRequest("chosen", empty, filters, true)).toThrow(chooseFoldersText);
  });

  it("falls back to an available target", () => {
    expect(availableTarget("project", { workspace: "/w" })).toBe("folder");
    expect(availableTarget("folder", { project: place.project })).toBe("project");
    expect(availableTarget("folder", {})).toBe("chosen");
    expect(availableTarget("open", {})).toBe("open");
  });

  it("removes trailing slashes and repeats, case-sensitively", () => {
    expect(distinctFolders(["/a/", "/a", "/A", "//", "/", ""])).toEqual(["/a", "/A", "/"]);
  });

  it("describes where it looks", () => {
    expect(placeLine("open", place)).toBe("Searches the open files that are saved on disk.");
    expect(placeLine("chosen", { ...place, chosen: [] })).toBeUndefined();
    expect(placeLine("folder", { ...place, workspace: undefined })).toBe("Choose a folder to search under File filters.");
  });
});

describe("the encoding for unmarked files", () => {
  it("maps the active tab's encoding to one without a byte-order mark", () => {
    const cases: [Parameters<typeof fallbackEncoding>[1], string | undefined][] = [
      ["utf16-le", "utf16-le-no-bom"],
      ["utf16-be", "utf16-be-no-bom"],
      ["utf8-bom", "utf8"],
      ["windows1251", "windows1251"],
      ["utf8", "utf8"],
    ];
    for (const [active, sent] of cases) expect(fallbackEncoding("active", active)).toBe(sent);
    expect(fallbackEncoding("auto", "utf8")).toBeUndefined();
    expect(fallbackEncoding("latin1", undefined)).toBe("latin1");
    expect(() => fallbackEncoding("active", "utf32-le")).toThrow(fallbackRefusedText);
    expect(() => fallbackEncoding("active", undefined)).toThrow(fallbackRefusedText);
  });

  it("is only needed with a query", () => {
    const active = { ...filters, fallback: "active" as const };
    expect(() => buildRequest("folder", place, active, true)).toThrow(fallbackRefusedText);
    expect(buildRequest("folder", place, active, false).scope.fallbackEncoding).toBeUndefined();
  });
});
