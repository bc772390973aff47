// The recent lists (files, workspace folders, projects: newest first, at most
// twelve) and the favourite files (in the order added, at most fifty).

import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";

export const recentLimit = 12;
export const favoritesLimit = 50;

export type RecentList = "recent" | "recent-folders" | "recent-projects";

/** The list with `path` in front and an equal path text taken out, cut to twelve. */
export function withRecent(list: readonly string[], path: string): string[] {
  return [path, ...list.filter((p) => p !== path)].slice(0, recentLimit);
}

export function recentPaths(list: RecentList): string[] {
  const general = readGeneralSettings(settings());
  return list === "recent" ? general.recent : list === "recent-folders" ? general.recentFolders : general.recentProjects;
}

export function addRecent(path: string, list: RecentList = "recent"): void {
  settings().setJson(list, withRecent(recentPaths(list), path));
}

export function removeRecent(path: string, list: RecentList = "recent"): void {
  settings().setJson(list, recentPaths(list).filter((p) => p !== path));
}

export function clearRecent(list: RecentList): void {
  settings().remove(list);
}

export function favoriteFiles(): string[] {
  return readGeneralSettings(settings()).favoriteFiles;
}

/** Adds or removes the path; answers the message, or throws when the list is full. */
export function toggleFavorite(path: string): string {
  const list = favoriteFiles();
  if (list.includes(path)) {
    settings().setJson("favorite-files", list.filter((p) => p !== path));
    return "File removed from favorites.";
  }
  if (list.length >= favoritesLimit) throw "Remove a favorite before adding another.";
  settings().setJson("favorite-files", [...list, path]);
  return "File added to favorites.";
}

export function removeFavorite(path: string): void {
  settings().setJson("favorite-files", favoriteFiles().filter((p) => p !== path));
}
