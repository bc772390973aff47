// Symbols of every file of the open project: candidates from the backend,
// scanned file after file with one worker client, and the jump to one.

import { openFile } from "../backend/documents";
import { projectSymbolCandidates } from "../backend/workspace";
import { normalizedPath } from "../documents/paths";
import { contributions } from "../contributions";
import { activateTab, goToPosition, openDocument } from "../tabs/lifecycle";
import { recentFileAdded } from "../tabs/points";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { allItems, projectFolder, resolvedPath } from "../workspace/project";
import { place } from "../workspace/state";
import { createScanClient, extensionOf, scanDocument, symbolRulesText } from "./client";
import { textLimit, type DocumentSymbol } from "./scan";

export const projectFileLimit = 10_000;
export const projectSymbolLimit = 5_000;

export interface ProjectSymbol extends DocumentSymbol {
  path: string;
  file: string;
}

export interface ProjectResult {
  symbols: ProjectSymbol[];
  truncated: boolean;
  skipped: number;
  unavailable: number;
}

/** The open project's identity, or none. */
export function projectIdentity(): string | undefined {
  return place.project?.path;
}

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

function tabShowing(path: string): Tab | undefined {
  const wanted = normalizedPath(path);
  return win.tabs.find((t) => t.path !== null && !t.remote && normalizedPath(t.path) === wanted && t.state);
}

export async function scanProject(signal: AbortSignal): Promise<ProjectResult> {
  const project = place.project;
  if (!project) return { symbols: [], truncated: false, skipped: 0, unavailable: 0 };
  const root = projectFolder(project.path);
  const targets = allItems(project.data).map((item) => ({ kind: item.kind, path: resolvedPath(project.path, item.path) }));
  const candidates = await projectSymbolCandidates(root, targets);
  const rules = symbolRulesText();
  const paths = candidates.paths.slice(0, projectFileLimit);
  const result: ProjectResult = {
    symbols: [],
    truncated: candidates.limitReached || candidates.paths.length > projectFileLimit,
    skipped: 0,
    unavailable: candidates.unavailable,
  };
  const client = createScanClient();
  try {
    for (const path of paths) {
      if (signal.aborted) throw signal.reason;
      if (result.symbols.length >= projectSymbolLimit) {
        result.truncated = true;
        break;
      }
      try {
        const open = tabShowing(path);
        const text = open ? open.state!.doc.toString() : (await openFile(path)).text;
        if (text === null) throw new Error("This file has no supported text.");
        const scanned = await client.run({ text: text.slice(0, textLimit + 1), extension: extensionOf(fileName(path)), ruleJson: rules }, signal);
        if (scanned.truncated) result.truncated = true;
        for (const symbol of scanned.symbols) {
          if (result.symbols.length >= projectSymbolLimit) {
            result.truncated = true;
            break;
          }
          result.symbols.push({ ...symbol, path, file: fileName(path) });
        }
      } catch (error) {
        if (signal.aborted) throw signal.reason;
        void error;
        result.skipped += 1;
      }
    }
  } finally {
    client.terminate();
  }
  return result;
}

/** Among a new scan's symbols of the same name and group: the one at the same position, else the only one
 *  on the same line, else the only one of that name. */
export function sameSymbol(symbols: readonly DocumentSymbol[], symbol: DocumentSymbol): DocumentSymbol | undefined {
  const same = symbols.filter((s) => s.name === symbol.name && s.group === symbol.group);
  const onLine = same.filter((s) => s.number === symbol.number);
  return same.find((s) => s.position === symbol.position) ?? (onLine.length === 1 ? onLine[0] : undefined) ?? (same.length === 1 ? same[0] : undefined);
}

/** Jumps to a project symbol: its file's tab (opened when needed), scanned again, the same symbol found by name and group. */
export async function jumpToProjectSymbol(symbol: ProjectSymbol, project: string): Promise<string | undefined> {
  let tab = tabShowing(symbol.path) ?? win.tabs.find((t) => t.path !== null && normalizedPath(t.path) === normalizedPath(symbol.path));
  tab ??= await openDocument(symbol.path, { activate: false });
  if (projectIdentity() !== project) return undefined;
  if (tab.hex || !tab.state) return "Open this file in text view to jump to its symbol.";
  const text = tab.state.doc;
  const rules = symbolRulesText();
  const scanned = await scanDocument(text.toString(), extensionOf(tab.name));
  if (projectIdentity() !== project || !tab.state || tab.state.doc !== text || symbolRulesText() !== rules) return undefined;
  const found = sameSymbol(scanned.symbols, symbol);
  if (!found) return "This symbol changed. Refresh the project symbol list.";
  activateTab(tab);
  if (tab.path) contributions.notify(recentFileAdded, tab.path);
  goToPosition(found.position);
  return undefined;
}
