// The project file: its rules, its paths (relative inside the project
// file's folder, absolute elsewhere) and its text.

import { normalizedPath, parentFolder } from "../documents/paths";
import { readJson } from "../settings/readers";

export type ItemKind = "file" | "folder";

export interface ProjectItem {
  kind: ItemKind;
  path: string;
}

export interface ProjectGroup {
  name: string;
  items: ProjectItem[];
}

export interface ProjectData {
  version: 1;
  folder?: string;
  items: ProjectItem[];
  groups: ProjectGroup[];
}

export const invalidProjectText = "This is not a valid Brightquill project.";
export const itemLimit = 5000;
export const groupLimit = 100;
export const groupNameLimit = 128;
const pathLimit = 32767;

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

function validPath(value: unknown): value is string {
  return typeof value === "string" && value.length >= 1 && value.length <= pathLimit && !value.includes("\0");
}

function readItem(value: unknown): ProjectItem {
  if (!isObject(value) || (value.kind !== "file" && value.kind !== "folder") || !validPath(value.path)) throw invalidProjectText;
  return { kind: value.kind, path: value.path };
}

/** The project's data when the value keeps every rule; throws the refusal otherwise. */
export function readProject(value: unknown): ProjectData {
  if (!isObject(value) || value.version !== 1) throw invalidProjectText;
  if (value.folder !== undefined && !validPath(value.folder)) throw invalidProjectText;
  if (!Array.isArray(value.items) || (value.groups !== undefined && !Array.isArray(value.groups))) throw invalidProjectText;
  const rawGroups = (value.groups ?? []) as unknown[];
  if (value.items.length > itemLimit || rawGroups.length > groupLimit) throw invalidProjectText;
  const items = value.items.map(readItem);
  const names = new Set<string>();
  let total = items.length;
  const groups = rawGroups.map((group): ProjectGroup => {
    if (!isObject(group) || typeof group.name !== "string" || !Array.isArray(group.items)) throw invalidProjectText;
    const name = group.name.trim();
    if (name === "" || group.name.length > groupNameLimit) throw invalidProjectText;
    const key = name.toLowerCase();
    if (names.has(key)) throw invalidProjectText;
    names.add(key);
    total += group.items.length;
    if (total > itemLimit) throw invalidProjectText;
    return { name: group.name, items: group.items.map(readItem) };
  });
  const data: ProjectData = { version: 1, items, groups };
  if (value.folder !== undefined) data.folder = value.folder;
  return data;
}

export function parseProject(text: string): ProjectData {
  const value = readJson(text);
  if (value === undefined) throw invalidProjectText;
  return readProject(value);
}

/** The file's text: two-space indentation and a final line break. */
export function projectText(data: ProjectData): string {
  return `${JSON.stringify(data, null, 2)}\n`;
}

/** The project file's folder, with its final "/". */
export function projectFolder(projectPath: string): string {
  return parentFolder(projectPath);
}

/** A path as the project stores it: relative inside the project file's folder ("." for the folder), else unchanged. */
export function storedPath(projectPath: string, path: string): string {
  const folder = normalizedPath(projectFolder(projectPath));
  const given = normalizedPath(path);
  if (given === folder) return ".";
  const prefix = folder.endsWith("/") ? folder : `${folder}/`;
  return given.startsWith(prefix) ? given.slice(prefix.length) : path;
}

/** A stored path resolved against the project file: "." is the folder itself, absolute forms stay as written. */
export function resolvedPath(projectPath: string, path: string): string {
  const folder = projectFolder(projectPath);
  if (path === ".") return folder;
  if (/^[A-Za-z]:/.test(path) || path.startsWith("/") || path.startsWith("\\")) return path;
  return folder + path;
}

/** The workspace folder the project names, resolved; undefined when it names none. */
export function projectWorkspaceFolder(projectPath: string, data: ProjectData): string | undefined {
  return data.folder === undefined ? undefined : resolvedPath(projectPath, data.folder);
}

/** Every item of the top level and the groups. */
export function allItems(data: ProjectData): ProjectItem[] {
  return [...data.items, ...data.groups.flatMap((g) => g.items)];
}

/** Appends the items after the existing ones, skipping any whose kind and resolved path the list holds already. */
export function appendItems(projectPath: string, list: readonly ProjectItem[], added: readonly ProjectItem[]): ProjectItem[] {
  const key = (item: ProjectItem) => `${item.kind}\u0000${normalizedPath(resolvedPath(projectPath, item.path))}`;
  const seen = new Set(list.map(key));
  const result = [...list];
  for (const item of added) {
    if (seen.has(key(item))) continue;
    seen.add(key(item));
    result.push(item);
  }
  return result;
}

/** The name a new group is given, or the refusal. */
export function checkedGroupName(data: ProjectData, answer: string): string | undefined {
  const name = answer.trim();
  if (name === "") return undefined;
  if (name.length > groupNameLimit) throw "Enter a group name of 128 characters or fewer.";
  if (data.groups.some((g) => g.name.trim().toLowerCase() === name.toLowerCase())) throw "A group with that name already exists.";
  return name;
}
