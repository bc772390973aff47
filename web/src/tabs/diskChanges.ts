// The disk-change check: each tab's stamp against the file's, a change of
// metadata alone recognised by the content hash, the detected change marked
// on the tab and reloaded or asked about by the setting; and the background
// fetch of missing content hashes.

import { contributions } from "../contributions";
import { fileContentHash, fileStamp } from "../backend/documents";
import { failureText, showMessage, topDialog } from "../frame/api";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { followingOf } from "./following";
import { reloadTab } from "./lifecycle";
import { checkpoint, stampRenewed, windowCloseRunning } from "./points";
import { refreshStrip } from "./render";
import { detectedChange, setDetectedChange, type DetectedChange } from "./detectedChanges";
import type { Tab } from "./tab";
import { isOpen, win } from "./window";

/** Stamps asked at once during a check. */
export const stampsInFlight = 32;

const mode = () => readGeneralSettings(settings()).diskChangeCheck;
const closing = () => contributions.any(windowCloseRunning);

// Content hashes

const tried = new WeakMap<Tab, string>();
let fetching: { tab: Tab; done: Promise<void> } | undefined;

function nextWithoutHash(): Tab | undefined {
  const order = win.active ? [win.active, ...win.tabs] : win.tabs;
  return order.find(
    (t) => isOpen(t) && t.path && t.stamp && !t.contentHash && !t.saving && !followingOf(t) && tried.get(t) !== `${t.path}\u0000${t.stamp}`,
  );
}

/** Fetches the content hash of one tab after another, in the background. */
export function fetchMissingHashes(): void {
  if (fetching || closing()) return;
  // Runs after every edit: the cheap test first, the settings only when a tab still lacks its hash.
  const tab = nextWithoutHash();
  if (!tab || mode() === "off") return;
  const path = tab.path!;
  const stamp = tab.stamp!;
  tried.set(tab, `${path}\u0000${stamp}`);
  const done = fileContentHash(path, stamp).then(
    (hash) => {
      if (hash && tab.path === path && tab.stamp === stamp && !tab.contentHash) {
        tab.contentHash = hash;
        if (!closing()) contributions.notify(checkpoint);
      }
    },
    () => undefined,
  );
  fetching = { tab, done };
  void done.finally(() => {
    fetching = undefined;
    fetchMissingHashes();
  });
}

// The check

let running = false;
let remembered: Tab | undefined;

function mayRun(manual: boolean): boolean {
  const app = document.getElementById("app");
  return !closing() && !app?.inert && document.visibilityState === "visible" && (manual || mode() !== "off") && !topDialog();
}

/** Whether a tab's detected change is this one already. */
function known(tab: Tab, base: string, version: string | null): DetectedChange | undefined {
  const change = detectedChange(tab);
  return change && change.path === tab.path && change.base === base && change.version === version ? change : undefined;
}

interface Asked {
  tab: Tab;
  path: string;
  stamp: string;
  stampNow: Promise<string | null>;
}

/** Asks the stamps of the tabs with at most `stampsInFlight` calls running; each answer arrives in list order. */
function askStamps(tabs: readonly Tab[]): Asked[] {
  const asked: Asked[] = [];
  let next = 0;
  const starters: Array<() => void> = [];
  const startNext = () => {
    const start = starters[next++];
    start?.();
  };
  for (const tab of tabs) {
    const path = tab.path!;
    let resolve!: (stamp: string | null) => void;
    const stampNow = new Promise<string | null>((r) => (resolve = r));
    starters.push(() => {
      fileStamp(path).then(
        (stamp) => resolve(stamp),
        () => resolve(null),
      ).finally(startNext);
    });
    asked.push({ tab, path, stamp: tab.stamp!, stampNow });
  }
  for (let i = 0; i < Math.min(stampsInFlight, starters.length); i++) startNext();
  return asked;
}

const checkable = (tab: Tab) => !!tab.path && !!tab.stamp && !tab.saving && !(tab === win.active && followingOf(tab));

async function checkOne(asked: Asked, manual: boolean, activeOnly: boolean, counts: { checked: number; changed: number }): Promise<void> {
  const { tab, path, stamp } = asked;
  const version = await asked.stampNow;
  const unchanged = () =>
    isOpen(tab) && tab.path === path && tab.stamp === stamp && !tab.saving && !(tab === win.active && followingOf(tab)) && (!activeOnly || tab === win.active);
  if (!unchanged()) return;
  counts.checked++;
  if (version !== null && version !== stamp && !known(tab, stamp, version)) {
    if (fetching?.tab === tab) await fetching.done;
    if (tab.contentHash && unchanged()) {
      const hash = await fileContentHash(path, version).catch(() => null);
      if (hash && hash === tab.contentHash && unchanged()) {
        contributions.notify(stampRenewed, tab, stamp, version);
        tab.stamp = version;
        contributions.notify(checkpoint);
        return;
      }
      if (!unchanged()) return;
    }
  }
  if (version === stamp) {
    if (detectedChange(tab)) {
      setDetectedChange(tab, undefined);
      refreshStrip();
    }
    return;
  }
  counts.changed++;
  const already = known(tab, stamp, version);
  const change = already ?? { path, base: stamp, version, kept: false };
  if (!already) {
    setDetectedChange(tab, change);
    refreshStrip();
  }
  if (version === null) {
    if (!already || manual) showMessage(`${tab.name} is unavailable on disk. The open tab has been kept.`);
    return;
  }
  if (!manual && already?.kept) return;
  // A dialog may have opened while the stamp and hash were asked (the save conflict's comparison, say):
  // the question waits for a later check rather than going on top of it.
  if (!mayRun(manual) || !unchanged()) return;
  try {
    const result = await reloadTab(tab, "current", { change, prompt: manual || mode() === "prompt" });
    if (result === "kept" && detectedChange(tab) === change && tab.stamp === stamp) change.kept = true;
  } catch (error) {
    showMessage(failureText(error));
  }
}

/** Checks the open tabs (or one) for changes on disk. */
export async function checkDiskChanges(manual = false, only?: Tab): Promise<void> {
  if (running) {
    if (manual) showMessage("A disk change check is already in progress.");
    else if (only) remembered = only;
    return;
  }
  if (!mayRun(manual)) return;
  running = true;
  const counts = { checked: 0, changed: 0 };
  try {
    fetchMissingHashes();
    const activeOnly = !manual && (only !== undefined || readGeneralSettings(settings()).diskChangeActiveOnly);
    const tabs = only ? [only] : activeOnly ? (win.active ? [win.active] : []) : [...win.tabs];
    const asked = askStamps(tabs.filter((t) => checkable(t) && (!activeOnly || t === win.active)));
    for (const one of asked) {
      if (!mayRun(manual)) break;
      await checkOne(one, manual, activeOnly, counts);
    }
    if (manual && counts.changed === 0) {
      showMessage(counts.checked > 0 ? "No changes detected in the checked files." : "No open files could be checked right now.");
    }
  } finally {
    running = false;
  }
  const next = remembered;
  remembered = undefined;
  if (next && next === win.active) await checkDiskChanges(false, next);
}

/** An automatic trigger: only with the check on and some tab with a path that is not saving. */
export function automaticCheck(only?: Tab): void {
  if (mode() === "off" || !win.tabs.some((t) => t.path && !t.saving)) return;
  checkDiskChanges(false, only).catch((error: unknown) => showMessage(failureText(error)));
}

const checkEveryMs = 2000;

/** The triggers: focus, visibility changes and a tick every two seconds. */
export function startDiskChangeTriggers(): void {
  window.addEventListener("focus", () => automaticCheck());
  document.addEventListener("visibilitychange", () => automaticCheck());
  setInterval(() => automaticCheck(), checkEveryMs);
}
