// What a Find in Files search sends: the place searched (root and targets),
// the scope record with its filters and encodings, and the description of
// the place. Pure: the caller hands in what the window holds.

import type { ResultMode, SearchScope, SearchTarget } from "../backend/workspace";
import { explicitEncodings, type Encoding } from "../documents/encodings";
import { parentFolder } from "../documents/paths";

export type Target = "folder" | "project" | "chosen" | "open" | "favorites";
export const targets: readonly Target[] = ["folder", "project", "chosen", "open", "favorites"];

export const targetLabels: Record<Target, string> = {
  folder: "Workspace folder",
  project: "Files and folders added to the project",
  chosen: "Chosen folders",
  open: "Open files on disk",
  favorites: "Favorite files",
};

export const resultModes: readonly ResultMode[] = ["matches", "filesWithMatch", "filesWithoutMatch", "linesWithoutMatch"];
export const resultModeLabels: Record<ResultMode, string> = {
  matches: "Matches",
  filesWithMatch: "Files with matches",
  filesWithoutMatch: "Files without matches",
  linesWithoutMatch: "Lines without matches",
};

/** "auto", "active" (the active tab's saved encoding) or an explicit encoding. */
export type FallbackChoice = "auto" | "active" | Encoding;

export const chooseFoldersText = "Choose folders to search.";
export const noOpenFilesText = "Open a saved file to search open files.";
export const noFavoritesText = "Add a favorite file first.";
export const noProjectItemsText = "Add files or folders to the project before searching its items.";
export const fallbackRefusedText = "Choose an encoding for unmarked files or activate a UTF-8, UTF-16, or legacy text tab.";

export interface OpenFile {
  path: string;
  /** The encoding the file was opened or saved in. */
  encoding: Encoding | undefined;
}

export interface ProjectPlace {
  /** The project file's path. */
  path: string;
  /** The items, top-level first, paths resolved. */
  items: SearchTarget[];
}

/** Where the window stands: what each target needs. */
export interface Place {
  workspace?: string;
  project?: ProjectPlace;
  chosen: readonly string[];
  openFiles: readonly OpenFile[];
  favorites: readonly string[];
  /** The active tab's saved encoding; undefined without a tab. */
  activeEncoding?: Encoding;
}

export interface Filters {
  include: string;
  exclude: string;
  excludeDirectories: string;
  includeHidden: boolean;
  topLevelOnly: boolean;
  acrossLines: boolean;
  wholeWord: boolean;
  fallback: FallbackChoice;
}

export interface Request {
  root: string;
  targets?: SearchTarget[];
  scope: SearchScope;
  description: string;
}

/** The target that applies: the selected one when available, else the workspace folder, the project or the chosen folders. */
export function availableTarget(selected: Target, place: Pick<Place, "workspace" | "project">): Target {
  const available = (t: Target) => (t === "folder" ? place.workspace !== undefined : t === "project" ? place.project !== undefined : true);
  if (available(selected)) return selected;
  if (place.workspace !== undefined) return "folder";
  if (place.project !== undefined) return "project";
  return "chosen";
}

/** A chosen-folder list without repeats: trailing "/" removed (the root "/" stays), compared case-sensitively. */
export function distinctFolders(list: readonly string[]): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  for (const entry of list) {
    if (typeof entry !== "string" || entry === "") continue;
    let folder = entry;
    while (folder.length > 1 && folder.endsWith("/")) folder = folder.slice(0, -1);
    if (seen.has(folder)) continue;
    seen.add(folder);
    out.push(folder);
  }
  return out;
}

/** The fallback encoding sent for a choice; throws the refusal when the active tab gives none. */
export function fallbackEncoding(choice: FallbackChoice, active: Encoding | undefined): Encoding | undefined {
  if (choice === "auto") return undefined;
  if (choice !== "active") return choice;
  if (active === undefined || active === "utf32-le" || active === "utf32-be") throw fallbackRefusedText;
  if (active === "utf16-le") return "utf16-le-no-bom";
  if (active === "utf16-be") return "utf16-be-no-bom";
  if (active === "utf8-bom") return "utf8";
  return active;
}

/** Open files whose saved encoding no byte-order mark tells: path to encoding. */
export function openEncodings(files: readonly OpenFile[]): Record<string, Encoding> {
  const out: Record<string, Encoding> = {};
  for (const file of files) if (file.encoding && explicitEncodings.includes(file.encoding)) out[file.path] = file.encoding;
  return out;
}

const fileTargets = (paths: readonly string[]): SearchTarget[] => paths.map((path) => ({ kind: "file", path }));

/** The folder a list of files is searched under: the workspace folder, else the first file's folder. */
function filesRoot(place: Place, first: string): string {
  if (place.workspace !== undefined) return place.workspace;
  const folder = parentFolder(first);
  return folder.length > 1 && folder.endsWith("/") ? folder.slice(0, -1) : folder;
}

/**
 * The request for a target, or the sentence that stops the search. `hasQuery`
 * says whether the fallback encoding is needed at all.
 */
export function buildRequest(target: Target, place: Place, filters: Filters, hasQuery: boolean): Request {
  const listed = target === "open" || target === "favorites";
  const scope: SearchScope = {
    encodings: openEncodings(place.openFiles),
    include: listed ? "" : filters.include,
    exclude: listed ? "" : filters.exclude,
    excludeDirectories: listed ? "" : filters.excludeDirectories,
    includeHidden: listed ? false : filters.includeHidden,
    topLevelOnly: listed ? false : filters.topLevelOnly,
    wholeWord: filters.wholeWord,
    acrossLines: filters.acrossLines,
  };
  if (hasQuery) {
    const fallback = fallbackEncoding(filters.fallback, place.activeEncoding);
    if (fallback !== undefined) scope.fallbackEncoding = fallback;
  }
  switch (target) {
    case "open": {
      const paths = [...new Set(place.openFiles.map((f) => f.path))];
      if (paths.length === 0) throw noOpenFilesText;
      scope.targets = fileTargets(paths);
      return { root: filesRoot(place, paths[0]!), targets: scope.targets, scope, description: "Open files on disk" };
    }
    case "favorites": {
      if (place.favorites.length === 0) throw noFavoritesText;
      scope.targets = fileTargets(place.favorites);
      return { root: filesRoot(place, place.favorites[0]!), targets: scope.targets, scope, description: "Favorite files" };
    }
    case "project": {
      const project = place.project;
      if (!project || project.items.length === 0) throw noProjectItemsText;
      scope.targets = project.items;
      const root = parentFolder(project.path);
      return { root, targets: scope.targets, scope, description: root };
    }
    case "chosen": {
      const folders = distinctFolders(place.chosen);
      if (folders.length === 0) throw chooseFoldersText;
      if (folders.length > 1) scope.targets = folders.map((path) => ({ kind: "folder", path }));
      return { root: folders[0]!, targets: scope.targets ?? undefined, scope, description: folders.join("; ") };
    }
    case "folder": {
      if (place.workspace === undefined) throw chooseFoldersText;
      return { root: place.workspace, scope, description: place.workspace };
    }
  }
}

/** The line saying where the search looks; undefined hides it. */
export function placeLine(target: Target, place: Place): string | undefined {
  if (target === "open") return "Searches the open files that are saved on disk.";
  if (target === "favorites") return "Searches your favorite files.";
  if (target === "chosen") {
    const folders = distinctFolders(place.chosen);
    return folders.length === 0 ? undefined : `Searches ${folders.join("; ")}`;
  }
  const root = target === "project" ? (place.project ? parentFolder(place.project.path) : undefined) : place.workspace;
  return root === undefined ? "Choose a folder to search under File filters." : `Searches ${root}`;
}
