// The user themes kept current with the themes folder: a cheap stamp polled
// every 2 seconds while the page is visible, and a full read when it changes.

import { contributions } from "../contributions";
import { readThemes, themesStamp } from "../backend/themes";
import { showMessage } from "../frame/api";
import { checkpoint } from "../tabs/points";
import { buildUserThemes } from "./files";
import { applyTheme, findTheme, restoreAccent, theme } from "./runtime";

export const pollInterval = 2000;

let lastStamp: string | undefined;
let lastBroken = "";
let running: Promise<void> | undefined;

const recordText = (id: string) => {
  const record = findTheme(id);
  return record ? JSON.stringify({ id: record.id, name: record.name, base: record.base, colors: record.colors }) : "";
};

async function refresh(forced: boolean): Promise<void> {
  const stamp = await themesStamp();
  if (!forced && stamp === lastStamp && theme.userThemes) return;
  lastStamp = stamp;
  const current = theme.current;
  const before = current.startsWith("user:") ? recordText(current) : "";
  const list = buildUserThemes(await readThemes());
  theme.userThemes = list.themes;
  const broken = list.broken.join(", ");
  if (broken !== "" && broken !== lastBroken) {
    showMessage(`These files in the themes folder aren’t themes Brightquill can read: ${broken}`);
  }
  lastBroken = broken;
  if (!current.startsWith("user:") || theme.current !== current) return;
  if (recordText(current) === before) return;
  const override = theme.accentOverride;
  applyTheme(current);
  restoreAccent(override);
  if (theme.current === "system") contributions.notify(checkpoint);
}

/** Reads the folder again when its stamp changed, or always when forced; one refresh at a time. */
export async function refreshUserThemes(forced = false): Promise<void> {
  while (running) await running.catch(() => undefined);
  running = refresh(forced);
  try {
    await running;
  } finally {
    running = undefined;
  }
}

let stop: (() => void) | undefined;

/** The first refresh, then one every 2 seconds while the page is visible and one on showing it. */
export function startPolling(): void {
  stopPolling();
  const automatic = () => {
    if (document.hidden || running) return;
    refreshUserThemes().catch(() => undefined);
  };
  automatic();
  const timer = setInterval(automatic, pollInterval);
  document.addEventListener("visibilitychange", automatic);
  stop = () => {
    clearInterval(timer);
    document.removeEventListener("visibilitychange", automatic);
  };
}

export function stopPolling(): void {
  stop?.();
  stop = undefined;
}
