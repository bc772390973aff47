// The workspace commands: the workspace folder, the project and its
// membership, the project workspace, sessions, and the Explorer tree that
// follows them.

import { contributions } from "../contributions";
import { listDir, openFile, saveFile, type DirEntry } from "../backend/documents";
import type { SearchTarget } from "../backend/workspace";
import { rememberedEncoding } from "../documents/encodings";
import { baseName, normalizedPath, samePath } from "../documents/paths";
import { chosenPaths, openDialog, saveDialog } from "../documents/services";
import { promptDialog, showMessage } from "../frame/api";
import { addRecent } from "../recent/lists";
import { appearanceRestored } from "../recovery/points";
import { appearance } from "../recovery/state";
import { windowClosing } from "../saving/points";
import { settings } from "../settings/store";
import { activateTab, closeTabSet, openDocument, tabWithPath } from "../tabs/lifecycle";
import { checkpoint, listPicker } from "../tabs/points";
import { setWrapOverride, wrapOverride } from "../view/wrap";
import { refreshStrip, renderActive } from "../tabs/render";
import { isModified, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import {
  allItems,
  appendItems,
  checkedGroupName,
  parseProject,
  projectFolder,
  projectText,
  projectWorkspaceFolder,
  readProject,
  resolvedPath,
  storedPath,
  type ItemKind,
  type ProjectData,
  type ProjectItem,
} from "./project";
import { parseSession, readSession, sessionPathLimit, sessionText, type Session, type SessionPath } from "./session";
import { isCurrent, nextGeneration, place, workspaceClosed } from "./state";
import { ExplorerTree, fileNode, folderNode, listingNodes, type TreeNode } from "./tree";

const projectFilters = [{ name: "Brightquill project", extensions: ["brightquill-project"] }];
const sessionSaveFilters = [{ name: "Brightquill session", extensions: ["brightquill-session"] }];
const sessionOpenFilters = [{ name: "Brightquill session", extensions: ["brightquill-session", "json"] }];
export const projectWorkspacePrefix = "project-workspace:";

const checkpointNow = () => contributions.notify(checkpoint);

// The tree

let tree: ExplorerTree | undefined;

export function setUpTree(): void {
  const container = document.getElementById("tree");
  if (!container) return;
  tree = new ExplorerTree(container, {
    openFile: (path) => openDocument(path),
    current: isCurrent,
    generation: () => place.generation,
  });
}

function showRoot(): void {
  const root = document.getElementById("root");
  if (!root) return;
  const project = place.project;
  if (project) {
    root.textContent = baseName(project.path).replace(/\.brightquill-project$/i, "");
    root.title = project.path;
  } else if (place.root) {
    root.textContent = baseName(place.root);
    root.title = place.root;
  } else {
    root.textContent = "No folder open";
    root.removeAttribute("title");
  }
}

function itemNode(projectPath: string, item: ProjectItem, depth: number): TreeNode {
  const path = resolvedPath(projectPath, item.path);
  return item.kind === "folder" ? folderNode(path, depth) : fileNode(path, depth);
}

/** The tree's nodes: the project's items and groups, then the folder's listing. */
function treeNodes(listing: readonly DirEntry[] | undefined): TreeNode[] {
  const nodes: TreeNode[] = [];
  const project = place.project;
  if (project) {
    for (const item of project.data.items) nodes.push(itemNode(project.path, item, 0));
    for (const group of project.data.groups) {
      nodes.push({ kind: "group", name: group.name, depth: 0, expanded: false, children: group.items.map((i) => itemNode(project.path, i, 1)) });
    }
  }
  if (place.root && listing) {
    if (project) nodes.push({ ...folderNode(place.root, 0), expanded: true, children: listingNodes(listing, 1) });
    else nodes.push(...listingNodes(listing, 0));
  }
  return nodes;
}

function showTree(listing: readonly DirEntry[] | undefined): void {
  showRoot();
  tree?.setNodes(treeNodes(listing));
}

/** Builds the tree again; an unlistable folder fails with `failure` after the project's entries are shown. */
export async function rebuildTree(failure = "The project folder is unavailable."): Promise<void> {
  const generation = place.generation;
  showRoot();
  if (!place.root) {
    showTree(undefined);
    return;
  }
  let listing: DirEntry[];
  try {
    listing = await listDir(place.root);
  } catch {
    if (isCurrent(generation)) showTree(undefined);
    throw failure;
  }
  if (isCurrent(generation)) showTree(listing);
}

// Workspace folder

function notWhileSaving(): void {
  if (place.project?.saving) throw "Wait for the project to finish saving.";
}

export async function openFolderAsWorkspace(folder?: string): Promise<void> {
  notWhileSaving();
  const generation = nextGeneration();
  const chosen = folder ?? chosenPaths(await openDialog({ title: "Open folder as workspace", directory: true }))[0];
  if (chosen === undefined || !isCurrent(generation)) return;
  const listing = await listDir(chosen);
  if (!isCurrent(generation)) return;
  place.project = undefined;
  place.root = chosen;
  addRecent(chosen, "recent-folders");
  checkpointNow();
  showTree(listing);
}

export async function closeWorkspace(): Promise<void> {
  notWhileSaving();
  nextGeneration();
  place.project = undefined;
  place.root = undefined;
  showTree(undefined);
  checkpointNow();
  contributions.notify(workspaceClosed);
}

// Project

/** Reads the project file and makes it the open project (the tree is the caller's). */
async function loadProject(path: string, generation: number): Promise<boolean> {
  const opened = await openFile(path);
  if (!isCurrent(generation)) return false;
  if (opened.text === null) throw "This is not a readable Brightquill project.";
  const data = parseProject(opened.text);
  addRecent(opened.path, "recent-projects");
  place.project = { path: opened.path, stamp: opened.stamp, data, saving: false };
  place.root = projectWorkspaceFolder(opened.path, data);
  return true;
}

export async function openProject(path?: string): Promise<void> {
  notWhileSaving();
  const generation = nextGeneration();
  const chosen = path ?? chosenPaths(await openDialog({ title: "Open project", filters: projectFilters }))[0];
  if (chosen === undefined || !isCurrent(generation)) return;
  if (!(await loadProject(chosen, generation))) return;
  checkpointNow();
  await rebuildTree();
}

function checkDestination(destination: string): void {
  if (tabWithPath(destination) || (place.project && samePath(place.project.path, destination))) {
    throw "Choose a path outside the open documents.";
  }
}

export async function newProject(): Promise<void> {
  notWhileSaving();
  const proposed = `${place.root ? baseName(place.root) : "Project"}.brightquill-project`;
  const destination = await saveDialog({ title: "New project", defaultPath: proposed, filters: projectFilters });
  if (destination === null) return;
  checkDestination(destination);
  const data: ProjectData = { version: 1, folder: place.root ? storedPath(destination, place.root) : ".", items: [], groups: [] };
  await saveFile(destination, projectText(data), null);
  addRecent(destination, "recent-projects");
  await openProject(destination);
}

export async function closeProject(): Promise<void> {
  await closeWorkspace();
}

export async function reloadProject(): Promise<void> {
  if (place.project) await openProject(place.project.path);
}

/** Writes new membership data to the project file; a failed write keeps the data as it was. */
export async function changeProject(data: ProjectData): Promise<void> {
  const project = place.project;
  if (!project) return;
  notWhileSaving();
  if (JSON.stringify(data) === JSON.stringify(project.data)) return;
  const tab = tabWithPath(project.path);
  if (tab && isModified(tab)) throw "Save or close the edited project file before changing its membership.";
  readProject(data);
  const folderBefore = project.data.folder;
  project.saving = true;
  try {
    const written = await saveFile(project.path, projectText(data), project.stamp);
    project.stamp = written.stamp;
    project.data = data;
  } finally {
    project.saving = false;
  }
  if (data.folder !== folderBefore) {
    nextGeneration();
    place.root = projectWorkspaceFolder(project.path, data);
    checkpointNow();
  }
  await rebuildTree();
}

const copyOf = (data: ProjectData): ProjectData => JSON.parse(JSON.stringify(data)) as ProjectData;

async function pick(title: string, items: Array<{ label: string; detail?: string }>): Promise<number | undefined> {
  const picker = contributions.last(listPicker);
  if (!picker) throw "The list picker is not available in this build.";
  return picker(title, items);
}

export type AddSource = "files" | "folder" | "active" | "all";

async function pathsToAdd(source: AddSource): Promise<string[]> {
  switch (source) {
    case "files":
      return chosenPaths(await openDialog({ title: "Add files to project", multiple: true }));
    case "folder":
      return chosenPaths(await openDialog({ title: "Add folder to project", directory: true })).slice(0, 1);
    case "active":
      return win.active?.path ? [win.active.path] : [];
    case "all":
      return win.tabs.flatMap((t) => (t.path ? [t.path] : []));
  }
}

export async function addToProject(source: AddSource): Promise<void> {
  const project = place.project;
  if (!project) return;
  notWhileSaving();
  const generation = place.generation;
  const paths = await pathsToAdd(source);
  if (paths.length === 0 || !isCurrent(generation) || place.project !== project) return;
  const kind: ItemKind = source === "folder" ? "folder" : "file";
  const added = paths.map((path) => ({ kind, path: storedPath(project.path, path) }));
  const data = copyOf(project.data);
  let target = -1;
  if (data.groups.length > 0) {
    const chosen = await pick("Add to project", [{ label: "Project root" }, ...data.groups.map((g) => ({ label: g.name }))]);
    if (chosen === undefined || !isCurrent(generation)) return;
    target = chosen - 1;
  }
  if (target < 0) data.items = appendItems(project.path, data.items, added);
  else data.groups[target]!.items = appendItems(project.path, data.groups[target]!.items, added);
  await changeProject(data);
}

export async function addGroup(): Promise<void> {
  const project = place.project;
  if (!project) return;
  const answer = await promptDialog({ title: "Add project group", label: "Group name", accept: "Add" });
  if (answer === undefined || place.project !== project) return;
  const name = checkedGroupName(project.data, answer);
  if (name === undefined) return;
  const data = copyOf(project.data);
  data.groups.push({ name, items: [] });
  await changeProject(data);
}

export async function removeFromProject(): Promise<void> {
  const project = place.project;
  if (!project) return;
  const data = project.data;
  if (data.items.length === 0 && data.groups.length === 0) throw "The project has no items to remove.";
  const entries: Array<{ label: string; detail: string; remove: (d: ProjectData) => void }> = [];
  data.items.forEach((item, i) => {
    const path = resolvedPath(project.path, item.path);
    entries.push({ label: baseName(path), detail: path, remove: (d) => void d.items.splice(i, 1) });
  });
  data.groups.forEach((group, g) => {
    entries.push({ label: group.name, detail: "Project group", remove: (d) => void d.groups.splice(g, 1) });
    group.items.forEach((item, i) => {
      const path = resolvedPath(project.path, item.path);
      entries.push({ label: baseName(path), detail: `${group.name} · ${path}`, remove: (d) => void d.groups[g]!.items.splice(i, 1) });
    });
  });
  const chosen = await pick("Remove from project", entries.map(({ label, detail }) => ({ label, detail })));
  if (chosen === undefined || place.project !== project || project.data !== data) return;
  const changed = copyOf(data);
  entries[chosen]!.remove(changed);
  await changeProject(changed);
}

export async function changeProjectFolder(): Promise<void> {
  const project = place.project;
  if (!project) return;
  notWhileSaving();
  const folder = chosenPaths(await openDialog({ title: "Change project folder", directory: true }))[0];
  if (folder === undefined || place.project !== project) return;
  await listDir(folder);
  const data = copyOf(project.data);
  data.folder = storedPath(project.path, folder);
  await changeProject(data);
}

/** The saved project file was the open project: read it again. */
export function projectFileWritten(): void {
  const project = place.project;
  if (project) void openProject(project.path).catch((error: unknown) => showMessage(String(error)));
}

// Sessions and the project workspace

function sessionEntry(tab: Tab): SessionPath {
  const cursor = tab.hex || !tab.state ? (tab.hex ? tab.hexCursor : tab.offset) : tab.state.selection.main.head;
  const entry: SessionPath = { path: tab.path!, cursor };
  const encoding = rememberedEncoding(tab.cleanEncoding);
  if (encoding) entry.encoding = encoding;
  const wraps = wrapOverride(tab);
  if (wraps !== undefined) entry.wrapOverride = wraps;
  return entry;
}

export function currentSession(): Session {
  const session: Session = {
    paths: win.tabs.filter((t) => t.path !== null).map(sessionEntry),
    mode: win.layout,
    theme: appearance.theme,
  };
  if (win.active?.path) session.active = win.active.path;
  if (place.root) session.root = place.root;
  if (appearance.accent) session.accent = appearance.accent;
  return session;
}

async function openEntry(entry: SessionPath): Promise<Tab> {
  const tab = await openDocument(entry.path, { activate: false, caret: entry.cursor, encoding: entry.encoding });
  if (entry.wrapOverride !== undefined) setWrapOverride(tab, entry.wrapOverride);
  return tab;
}

function activateAfterOpen(activePath: string | undefined): void {
  if (win.active) {
    refreshStrip();
    return;
  }
  const tab = (activePath !== undefined ? tabWithPath(activePath) : undefined) ?? win.tabs[0];
  if (tab) activateTab(tab);
  else renderActive();
}

/** Opens a session's files in this window with its folder, layout, theme and accent. */
export async function applySession(session: Session): Promise<void> {
  nextGeneration();
  place.project = undefined;
  place.root = session.root;
  win.layout = session.mode;
  const split = document.getElementById("split");
  if (split instanceof HTMLSelectElement) split.value = session.mode;
  appearance.theme = session.theme;
  appearance.accent = session.accent;
  contributions.notify(appearanceRestored, session.theme, session.accent);
  const failures: string[] = [];
  for (const entry of session.paths) {
    try {
      await openEntry(entry);
    } catch {
      failures.push(`Could not restore ${baseName(entry.path)}`);
    }
  }
  activateAfterOpen(session.active);
  // After the activation, which clears the status line.
  if (failures.length > 0) showMessage(failures.join(" "));
  await rebuildTree().catch((error: unknown) => showMessage(String(error)));
}

export async function saveSession(): Promise<void> {
  const destination = await saveDialog({ title: "Save Session", defaultPath: "Brightquill.brightquill-session", filters: sessionSaveFilters });
  if (destination === null) return;
  checkDestination(destination);
  await saveFile(destination, sessionText(currentSession()), null);
  showMessage(`Session saved to ${baseName(destination)}`);
}

export async function loadSession(path?: string): Promise<void> {
  const chosen = path ?? chosenPaths(await openDialog({ title: "Load Session", filters: sessionOpenFilters }))[0];
  if (chosen === undefined) return;
  const opened = await openFile(chosen);
  if (opened.text === null) throw "This is not a readable session file.";
  const session = parseSession(opened.text);
  if (!(await closeTabSet([...win.tabs]))) return;
  await applySession(session);
  checkpointNow();
}

/** The legacy start-up file list, loaded as a session. */
export async function loadLegacySession(value: unknown): Promise<void> {
  await applySession(readSession(value));
}

const projectWorkspaceKey = (projectPath: string) => `${projectWorkspacePrefix}${normalizedPath(projectPath)}`;

export function hasProjectWorkspace(): boolean {
  return !!place.project && settings().text(projectWorkspaceKey(place.project.path)) !== undefined;
}

export async function saveProjectWorkspace(): Promise<void> {
  const project = place.project;
  if (!project) return;
  const session = currentSession();
  if (session.paths.length > sessionPathLimit) throw "A project workspace supports up to 500 named tabs.";
  const value: { paths: SessionPath[]; active?: string } = { paths: session.paths };
  if (session.active !== undefined) value.active = session.active;
  settings().setJson(projectWorkspaceKey(project.path), value);
  showMessage(`Saved ${session.paths.length} named tabs to the project workspace.`);
}

export async function restoreProjectWorkspace(): Promise<void> {
  const project = place.project;
  if (!project) return;
  const session = readSession(settings().json(projectWorkspaceKey(project.path)));
  const activeBefore = win.active;
  let reopened = 0;
  let failed = 0;
  for (const entry of session.paths) {
    if (place.project !== project || contributions.any(windowClosing)) break;
    if (tabWithPath(entry.path)) continue;
    try {
      await openEntry(entry);
      reopened++;
    } catch {
      failed++;
    }
  }
  if (win.active === activeBefore) {
    const tab = (session.active !== undefined ? tabWithPath(session.active) : undefined) ?? (activeBefore ? undefined : win.tabs[0]);
    if (tab) activateTab(tab);
    else refreshStrip();
  } else {
    refreshStrip();
  }
  checkpointNow();
  showMessage(`Reopened ${reopened} project tabs.${failed > 0 ? ` ${failed} unavailable.` : ""}`);
}

// What other features read

/** Go to file's scope: the project's folder with its items (and the workspace folder), or the workspace folder. */
export function fileScope(): { generation: number; root?: string; targets?: SearchTarget[] } {
  const project = place.project;
  if (project) {
    const targets: SearchTarget[] = allItems(project.data).map((item) => ({ kind: item.kind, path: resolvedPath(project.path, item.path) }));
    if (place.root) targets.push({ kind: "folder", path: place.root });
    return { generation: place.generation, root: projectFolder(project.path), targets };
  }
  if (place.root) return { generation: place.generation, root: place.root };
  return { generation: place.generation };
}

/** The recorded folder and project of a restored workspace. */
export async function restorePlace(root: string | undefined, projectPath: string | undefined, notices: string[]): Promise<void> {
  const generation = nextGeneration();
  place.root = root;
  place.project = undefined;
  if (projectPath === undefined) return;
  try {
    await loadProject(projectPath, generation);
  } catch {
    notices.push("Could not reopen the project file.");
  }
}

/** The tree after a restore. */
export async function fillTree(notices: string[]): Promise<void> {
  try {
    await rebuildTree("The workspace folder is unavailable.");
  } catch (error) {
    notices.push(String(error));
  }
}

