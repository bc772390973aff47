// Page start of the editor window, in its fixed order.

import { contributions } from "../contributions";
import { chosenPaths, openDialog } from "../documents/services";
import { currentWindow } from "../shell/bridge";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { byId } from "./dom";
import { applyFrameSettings, refreshStatusBar, refreshToolbarState, refreshWindowTitle } from "./frameState";
import { installMessageLine, runCommand } from "./messageLine";
import { topDialog } from "./modal";
import { frameBuilt, readySteps, startActions, startupSteps, statusBarItems, workspaceOpeners, type PageContext, type StartActions } from "./points";
import { buildStartPanel, showStartPanel } from "./startPanel";
import { buildFrame } from "./template";
import { setUpTitleBar } from "./titleBar";

/** The start panel's commands without a feature: a chosen folder goes to the workspace openers. */
const ownStartActions: StartActions = {
  newDocument: () => undefined,
  openFiles: () => undefined,
  openFolder: async () => {
    const folder = chosenPaths(await openDialog({ title: "Open folder", directory: true }))[0];
    if (folder !== undefined) await contributions.notifyInTurn(workspaceOpeners, folder);
  },
};

function chosenStartActions(): StartActions {
  const actions = { ...ownStartActions };
  for (const given of contributions.all(startActions)) Object.assign(actions, given);
  return actions;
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

export async function startPage(app: HTMLElement): Promise<PageContext> {
  buildFrame(app);
  const footer = app.querySelector("footer");
  for (const item of contributions.all(statusBarItems)) footer?.append(item.element());
  swallowKeysWhileInert();
  installMessageLine(byId("message"));
  contributions.notify(frameBuilt, app);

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

  startPanel = buildStartPanel(chosenStartActions());
  setStartPanelShown(true);
  refreshStatusBar(null);
  refreshToolbarState(false);
  refreshWindowTitle(null);

  await setUpTitleBar(app);
  performance.mark("brightquill-frame");

  setAppInert(app, true);
  try {
    await runCommand(() => contributions.notifyInTurn(startupSteps, page));
  } finally {
    setAppInert(app, false);
    // The restored work takes input from here on (measured by the benchmarks).
    performance.mark("brightquill-restored");
  }
  for (const step of contributions.all(readySteps)) await runCommand(() => step(page));
  app.dataset.ready = "true";
  performance.mark("brightquill-ready");
  return page;
}
