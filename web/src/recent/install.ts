// Recent files and favourites join the page: the recent list follows every
// opened and saved file; File › Open recent, Favorite files and Go to file….

import type { MenuItem } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { baseName } from "../documents/paths";
import { showMessage } from "../frame/api";
import { menuRows, menuSubmenus } from "../menus/model";
import { listPicker, recentFileAdded, recentFileRemoved } from "../tabs/points";
import { contributions } from "../contributions";
import { openPath, openPaths, tabQueries as q } from "../tabs/operations";
import { goToFile } from "./goToFile";
import { addRecent, clearRecent, favoriteFiles, recentPaths, removeFavorite, removeRecent, toggleFavorite } from "./lists";

async function pickFavorite(title: string): Promise<string | undefined> {
  const list = favoriteFiles();
  if (list.length === 0) throw "No favorite files saved.";
  const pick = contributions.last(listPicker);
  if (!pick) throw "The list picker is not available in this build.";
  const chosen = await pick(title, list.map((path) => ({ label: baseName(path), detail: path })));
  return chosen === undefined ? undefined : list[chosen];
}

export async function openFavoriteFile(): Promise<void> {
  const path = await pickFavorite("Open favorite file");
  if (path !== undefined) await openPath(path);
}

export async function removeFavoriteFile(): Promise<void> {
  const path = await pickFavorite("Remove favorite file");
  if (path === undefined) return;
  removeFavorite(path);
  showMessage("File removed from favorites.");
}

export async function toggleActiveFavorite(): Promise<void> {
  const path = q.active()?.path;
  if (!path) return;
  showMessage(toggleFavorite(path));
}

const activeIsFavorite = () => {
  const path = q.active()?.path;
  return !!path && favoriteFiles().includes(path);
};

export function install(c: Contributions): void {
  c.add(recentFileAdded, (path) => addRecent(path));
  c.add(recentFileRemoved, (path) => removeRecent(path));
  c.add(menuRows, {
    menu: "File",
    rows: {
      "*recent files": () =>
        recentPaths("recent").map((path): MenuItem => ({ label: baseName(path), id: `Open recent file ${path}`, action: () => openPath(path) })),
      "Open all recent files": () => ({ label: "Open all recent files", enabled: () => recentPaths("recent").length > 0, action: () => openPaths(recentPaths("recent")) }),
      "Clear recent files": () => ({ label: "Clear recent files", enabled: () => recentPaths("recent").length > 0, action: async () => clearRecent("recent") }),
      "Toggle favorite file": () => ({
        label: activeIsFavorite() ? "Remove active file from favorites" : "Add active file to favorites",
        id: "Toggle favorite file",
        enabled: () => !!q.active()?.path && !q.active()!.saving,
        action: toggleActiveFavorite,
      }),
      "Open favorite file…": () => ({ label: "Open favorite file…", action: openFavoriteFile }),
      "Remove favorite file…": () => ({ label: "Remove favorite file…", action: removeFavoriteFile }),
      "Go to file…": () => ({ label: "Go to file…", action: goToFile }),
    },
  });
  c.add(menuSubmenus, {
    menu: "File",
    label: "Open recent",
    rule: { enabled: () => recentPaths("recent").length > 0 || q.canReopenClosed() },
  });
}
