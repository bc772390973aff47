// Page start of the editor window, in its fixed order.

import { openFile } from "../documents/commands";
import { chosenPaths, openDialog } from "../documents/services";
import { currentWindow } from "../shell/bridge";
import { readGeneralSettings, type GeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { byId } from "./dom";
import { applyFrameSettings, refreshStatusBar, refreshToolbarState, refreshWindowTitle } from "./frameState";
import { installMessageLine, runCommand } from "./messageLine";
import { topDialog } from "./modal";
import { buildStartPanel, showStartPanel, type StartActions } from "./startPanel";
import { buildFrame } from "./template";
import { setUpTitleBar } from "./titleBar";

export interface PageContext {
  app: HTMLElement;
  label: string;
  isMainWindow: boolean;
  recoveryStoreName: string;
  general: GeneralSettings;
}

/** The start panel's commands; the document features replace them as they land. */
export const startActions: StartActions = {
  newDocument: () => undefined,
  openFiles: async () => {
    const paths = chosenPaths(await openDialog({ title: "Open files", multiple: true }));
    for (const path of paths) await openDocument(path);
  },
  openFolder: async () => {
    const folder = chosenPaths(await openDialog({ title: "Open folder", directory: true }))[0];
    if (folder !== undefined) await openWorkspaceFolder(folder);
  },
};

/** Opens one document; the tab lifecycle takes this over. */
export let openDocument: (path: string) => Promise<unknown> = (path) => openFile(path);
/** Opens a folder as the workspace; the workspace tree takes this over. */
export let openWorkspaceFolder: (path: string) => Promise<unknown> = async () => undefined;

export function setDocumentOpeners(document: typeof openDocument, folder: typeof openWorkspaceFolder): void {
  openDocument = document;
  openWorkspaceFolder = folder;
}

let startPanel: HTMLElement | undefined;

/** Shows the start panel while no tab is open. */
export function setStartPanelShown(shown: boolean): void {
  if (startPanel) showStartPanel(byId("surface"), startPanel, shown);
}

let inert = false;

/** While `app` is inert it takes no input and key presses outside dialogs are swallowed. */
export function setAppInert(app: HTMLElement, on: boolean): void {
  inert = on;
  app.inert = on;
}

function swallowKeysWhileInert(): void {
  const swallow = (event: KeyboardEvent) => {
    if (!inert) return;
    const dialog = topDialog();
    if (dialog && dialog.contains(event.target as Node)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  window.addEventListener("keydown", swallow, { capture: true });
  window.addEventListener("keypress", swallow, { capture: true });
}

export function recoveryStoreName(label: string): string {
  return label === "main" ? "brightquill-recovery" : `brightquill-recovery-${label}`;
}

/** Start-up handling (restore, start-up files); the restore features fill it in. */
export let startupHandling: (page: PageContext) => Promise<void> = async () => undefined;

export function setStartupHandling(handler: typeof startupHandling): void {
  startupHandling = handler;
}

export async function startPage(app: HTMLElement): Promise<PageContext> {
  buildFrame(app);
  swallowKeysWhileInert();
  installMessageLine(byId("message"));

  let label = "main";
  await runCommand(async () => {
    label = await currentWindow.label();
  });
  const general = readGeneralSettings(settings());
  applyFrameSettings(app, general);
  const page: PageContext = {
    app,
    label,
    isMainWindow: label === "main",
    recoveryStoreName: recoveryStoreName(label),
    general,
  };

  startPanel = buildStartPanel(startActions);
  setStartPanelShown(true);
  refreshStatusBar(null);
  refreshToolbarState(false);
  refreshWindowTitle(null);

  await setUpTitleBar(app);

  setAppInert(app, true);
  try {
    await runCommand(() => startupHandling(page));
  } finally {
    setAppInert(app, false);
  }
  app.dataset.ready = "true";
  return page;
}
