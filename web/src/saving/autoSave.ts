// Auto-save: every interval, each modified tab that has a file is saved in
// auto mode, while no close, dialog or other run is going on.

import { contributions } from "../contributions";
import { failureText, promptDialog, showMessage, topDialog } from "../frame/api";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { isModified } from "../tabs/tab";
import { captureOpen } from "../tabs/stillCurrent";
import { win } from "../tabs/window";
import { grouped } from "../text/numbers";
import { windowClosing } from "./points";
import { saveTab } from "./save";

let timer: ReturnType<typeof setInterval> | undefined;
let running = false;

/** Minutes between auto-saves; 0 is off. */
export function autoSaveMinutes(): number {
  return readGeneralSettings(settings()).autoSaveMinutes;
}

/** (Re)starts the timer from the setting. */
export function restartAutoSave(): void {
  if (timer !== undefined) clearInterval(timer);
  timer = undefined;
  const minutes = autoSaveMinutes();
  if (minutes > 0) timer = setInterval(() => void runAutoSave(), minutes * 60_000);
}

function mayRun(): boolean {
  const app = document.getElementById("app");
  return autoSaveMinutes() > 0 && win.closing.size === 0 && !contributions.any(windowClosing) && !(app?.inert ?? false) && topDialog() === undefined;
}

/** One auto-save run; resolves when it has finished or stopped early. */
export async function runAutoSave(): Promise<void> {
  if (running || !mayRun()) return;
  running = true;
  let saved = 0;
  let failure: string | undefined;
  try {
    for (const [tab, open] of win.tabs.map((t) => [t, captureOpen(t)] as const)) {
      if (!mayRun()) break;
      if (!open.unchanged() || !isModified(tab)) continue;
      try {
        if (await saveTab(tab, { auto: true })) saved++;
      } catch (error) {
        failure ??= `${tab.name} · ${failureText(error)}`;
      }
    }
  } finally {
    running = false;
  }
  if (failure !== undefined) showMessage(`Auto-save skipped ${failure}`);
  else if (saved > 0) showMessage(`Auto-saved ${grouped(saved)} file(s).`);
}

/** Settings › Auto-save interval…: stores the minutes (0 turns it off) and restarts the timer. */
export async function autoSaveIntervalPrompt(): Promise<void> {
  const answer = await promptDialog({
    title: "Auto-save",
    label: "Minutes between saves",
    initial: String(autoSaveMinutes()),
    accept: "Apply",
    hint: "Enter 0 to turn off auto-save. Auto-save writes modified files that already have a filename.",
  });
  if (answer === undefined) return;
  if (!/^\d{1,4}$/.test(answer) || Number(answer) > 1440) throw "Enter a whole number from 0 to 1440.";
  settings().setNumber("auto-save-minutes", Number(answer));
  restartAutoSave();
}

/** The Settings menu label of the interval entry. */
export function autoSaveMenuLabel(): string {
  const minutes = autoSaveMinutes();
  return `Auto-save interval: ${minutes > 0 ? `${minutes} min` : "Off"}…`;
}
