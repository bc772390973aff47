// The workspace joins the page: the Project menu, File › Open locations and
// Sessions, the Explorer tree, the start panel's Open folder, and what the
// recovery store, saving, Go to file and the palette read of it.

import "./tree.css";
import type { MenuItem } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { frameBuilt, workspaceOpeners } from "../frame/api";
import { menuRows, menuSubmenus, type RowProvider } from "../menus/model";
import { paletteSources } from "../pickers/points";
import { goToFileScope } from "../recent/points";
import { clearRecent, recentPaths } from "../recent/lists";
import { closeGuards, legacySessionLoader, workspacePlace, workspaceRestorer } from "../recovery/points";
import { projectWritten } from "../saving/points";
import { tabQueries as q } from "../tabs/operations";
import { projectOpener, projectPath } from "../tabs/points";
import * as w from "./commands";
import { place } from "./state";

const hasProject = () => place.project !== undefined;
const projectReady = () => !!place.project && !place.project.saving;

const row = (label: string, action: () => Promise<void>, enabled?: () => boolean): RowProvider => () => ({ label, action, enabled });

export function install(c: Contributions): void {
  c.add(frameBuilt, w.setUpTree);
  c.add(workspaceOpeners, (folder) => w.openFolderAsWorkspace(folder));
  c.add(menuRows, {
    menu: "Project",
    rows: {
      "New project…": row("New project…", w.newProject),
      "Open project…": row("Open project…", () => w.openProject()),
      "*recent projects": () =>
        recentPaths("recent-projects").map((path): MenuItem => ({ label: path, id: `Open recent project ${path}`, action: () => w.openProject(path) })),
      "Close project": row("Close project", w.closeProject, hasProject),
      "Reload project from disk": row("Reload project from disk", w.reloadProject, projectReady),
      "Change project folder…": row("Change project folder…", w.changeProjectFolder, projectReady),
      "Save open tabs to project workspace": row("Save open tabs to project workspace", w.saveProjectWorkspace, hasProject),
      "Restore project workspace tabs": row("Restore project workspace tabs", w.restoreProjectWorkspace, w.hasProjectWorkspace),
      "Files…": row("Files…", () => w.addToProject("files"), projectReady),
      "Folder…": row("Folder…", () => w.addToProject("folder"), projectReady),
      "Group…": row("Group…", w.addGroup, projectReady),
      "Active file": row("Active file", () => w.addToProject("active"), () => projectReady() && !!q.active()?.path),
      "All open named files": row("All open named files", () => w.addToProject("all"), () => projectReady() && q.tabs().some((t) => t.path !== null)),
      "Remove from project…": row("Remove from project…", w.removeFromProject, projectReady),
      "Open workspace folder…": row("Open workspace folder…", () => w.openFolderAsWorkspace()),
      "*recent folders": () =>
        recentPaths("recent-folders").map((path): MenuItem => ({ label: path, id: `Open recent folder ${path}`, action: () => w.openFolderAsWorkspace(path) })),
      "Clear recent workspace folders": row("Clear recent workspace folders", async () => clearRecent("recent-folders")),
      "Refresh file tree": row("Refresh file tree", () => w.rebuildTree(), () => place.root !== undefined || hasProject()),
    },
  });
  c.add(menuSubmenus, { menu: "Project", label: "Recent projects", rule: { enabled: () => recentPaths("recent-projects").length > 0 } });
  c.add(menuSubmenus, { menu: "Project", label: "Recent workspace folders", rule: { enabled: () => recentPaths("recent-folders").length > 0 } });
  c.add(menuSubmenus, { menu: "Project", label: "Add to project", rule: { enabled: projectReady } });
  c.add(menuRows, {
    menu: "File",
    rows: {
      "Open folder as workspace…": row("Open folder as workspace…", () => w.openFolderAsWorkspace()),
      "Close workspace": row("Close workspace", w.closeWorkspace, () => place.root !== undefined),
      "Load Session…": row("Load Session…", () => w.loadSession()),
      "Save Session…": row("Save Session…", w.saveSession),
    },
  });
  c.add(workspacePlace, () => ({ root: place.root, projectPath: place.project?.path }));
  c.add(workspaceRestorer, {
    restorePlace: (recorded, notices) => w.restorePlace(recorded.root, recorded.projectPath, notices),
    fillTree: w.fillTree,
  });
  c.add(legacySessionLoader, w.loadLegacySession);
  c.add(closeGuards, () => (place.project?.saving ? "Wait for the project to finish saving, then close again." : undefined));
  c.add(projectPath, () => place.project?.path);
  c.add(projectOpener, (path) => w.openProject(path));
  c.add(projectWritten, w.projectFileWritten);
  c.add(goToFileScope, w.fileScope);
  c.add(paletteSources, { workspaceFolder: () => place.root, projectFilePath: () => place.project?.path });
}
