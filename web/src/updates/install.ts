// Updates join the main window: Help › Check for updates…, the update modes
// in Settings, the automatic checks, the status bar's update indicator and
// the hand-off to the install when the window closes.

import type { Contributions } from "../contributions";
import { checkForUpdate, downloadUpdate, openWhatsNew, postponeUpdate, type UpdateProgress } from "../backend/updates";
import { el, failureText, frameBuilt, readySteps, showMessage, showMessageDialog } from "../frame/api";
import { radioLabel, type MenuItem } from "../commands/menuItem";
import { menuRows } from "../menus/model";
import { closeHandling } from "../recovery/points";
import { settings } from "../settings/store";
import { wizardQuestions } from "../wizard/questions";
import { currentWindow, listen } from "../shell/bridge";
import {
  barHidden,
  indicatorText,
  indicatorTooltip,
  progressPercent,
  readUpdateMode,
  themeName,
  updateModeKey,
  updateModes,
  versionText,
} from "./updateText";

export const progressEvent = "brightquill-update-progress";
export const installEvent = "brightquill-install-update";
export const installsOnCloseText = "The update installs when Brightquill closes.";

const firstCheckDelay = 3000;
const checkInterval = 3600000;

/** The page's current base theme. */
export const baseTheme = () => themeName(document.documentElement.dataset.theme);

let lastAnnounced: string | null = null;
let installAsked = false;

async function checkAutomatically(): Promise<void> {
  const mode = readUpdateMode((name) => settings().text(name));
  if (mode === "off") return;
  try {
    const info = await checkForUpdate(baseTheme());
    if (info.latest === null || info.latest === lastAnnounced) return;
    lastAnnounced = info.latest;
    if (mode === "auto") {
      try {
        const version = await downloadUpdate(true);
        showMessage(`Brightquill ${versionText(version)} is downloaded and installs when you close Brightquill.`);
        return;
      } catch (error) {
        console.warn(`The automatic update download failed: ${failureText(error)}`);
      }
    }
    await openWhatsNew();
  } catch (error) {
    console.warn(`The automatic update check failed: ${failureText(error)}`);
  }
}

async function checkFromMenu(): Promise<void> {
  try {
    await openWhatsNew(baseTheme());
  } catch (error) {
    await showMessageDialog(failureText(error), "Check for updates");
  }
}

function modeRows(): MenuItem[] {
  const current = readUpdateMode((name) => settings().text(name));
  return updateModes.map(({ mode, label, notice }) => ({
    label: radioLabel(mode === current, label),
    id: `Update mode: ${label}`,
    action: () => {
      settings().setText(updateModeKey, mode);
      showMessage(notice);
    },
  }));
}

// The status bar's update indicator.
let indicator: HTMLButtonElement | null = null;

/** Fills the frame's update button with its bar and text. */
function setUpIndicator(): void {
  const button = document.getElementById("update-status");
  if (!(button instanceof HTMLButtonElement)) return;
  indicator = button;
  const bar = el("progress", { attrs: { max: "100", "aria-label": "Update progress" } });
  const text = el("span", { id: "update-status-text" });
  button.classList.add("update-status");
  button.title = "Show the update in What's New";
  button.replaceChildren(bar, text);
  button.addEventListener("click", () => {
    openWhatsNew().catch((error: unknown) => showMessage(failureText(error)));
  });
}

export function showIndicator(progress: UpdateProgress): void {
  if (!indicator) return;
  indicator.hidden = false;
  const bar = indicator.querySelector("progress")!;
  bar.hidden = barHidden(progress);
  const percent = progressPercent(progress);
  if (percent === undefined) bar.removeAttribute("value");
  else bar.value = percent;
  indicator.querySelector("#update-status-text")!.textContent = indicatorText(progress);
  indicator.title = indicatorTooltip(progress);
}

function startInMainWindow(): void {
  listen<null>(installEvent, () => {
    installAsked = true;
    void currentWindow.close();
  });
  listen<UpdateProgress>(progressEvent, showIndicator);
  window.setTimeout(() => void checkAutomatically(), firstCheckDelay);
  window.setInterval(() => void checkAutomatically(), checkInterval);
}

/** The main window's close: an install that was asked for waits for the next close when this one is refused. */
function handOff(): (closed: boolean) => void {
  const asked = installAsked;
  installAsked = false;
  showMessage("");
  return (closed) => {
    if (!asked || closed) return;
    postponeUpdate()
      .then(() => {
        const current = document.getElementById("message")?.textContent ?? "";
        showMessage(current ? `${current} ${installsOnCloseText}` : installsOnCloseText);
      })
      .catch((error: unknown) => showMessage(failureText(error)));
  };
}

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Help",
    rows: { "Check for updates…": () => ({ label: "Check for updates…", action: checkFromMenu }) },
  });
  c.add(menuRows, { menu: "Settings", rows: { "*update modes": modeRows } });
  c.add(frameBuilt, setUpIndicator);
  c.add(readySteps, async (page) => {
    if (page.isMainWindow) startInMainWindow();
  });
  c.add(closeHandling, (page) => (page.isMainWindow ? handOff() : undefined));
  c.add(wizardQuestions, {
    page: "Look and updates",
    question: () => ({
      id: "updates",
      label: "Updates",
      choices: updateModes.map(({ mode, label }) => ({ value: mode, label })),
      current: () => readUpdateMode((name) => settings().text(name)),
      apply: (value) => settings().setText(updateModeKey, value),
    }),
  });
}
