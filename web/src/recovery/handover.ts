// Tabs travelling between windows: the payload of a hand-over (records as for
// a checkpoint, the drafts as buffers, the theme and accent) and taking the
// payloads queued for this window.

import { contributions } from "../contributions";
import { sendTabsToWindow, takeWindowTabs } from "../backend/shell";
import { activateTab } from "../tabs/lifecycle";
import { refreshStrip } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { isOpen, win } from "../tabs/window";
import { serialised } from "./db";
import { appearanceRestored } from "./points";
import { draftOf, readTabRecord, tabRecord, type ReadDraft } from "./records";
import { restoreTabRecords } from "./restore";
import { appearance, writeWorkspace } from "./state";

export async function handOverPayload(tabs: readonly Tab[]): Promise<string> {
  const buffers: Array<[number, ReadDraft]> = [];
  const records = [];
  for (const tab of tabs) {
    const draft = draftOf(tab, false);
    records.push(tabRecord(tab, false, { draft: draft !== undefined }));
    if (draft) buffers.push([tab.id, { text: await serialised(draft.text), clean: await serialised(draft.clean) }]);
  }
  const active = win.active && tabs.includes(win.active) ? win.active.id : tabs[0]?.id;
  return JSON.stringify({ tabs: records, active, buffers, theme: appearance.theme, accent: appearance.accent });
}

/** Sends the tabs to another window; true when it took them. */
export async function sendTabs(tabs: readonly Tab[], target: string): Promise<boolean> {
  return sendTabsToWindow(target, await handOverPayload(tabs));
}

function payloadParts(text: string): { records: ReturnType<typeof readTabRecord>[]; active?: number; drafts: Map<number, ReadDraft>; theme?: string; accent?: string } {
  const value = JSON.parse(text) as Record<string, unknown>;
  const drafts = new Map<number, ReadDraft>();
  if (Array.isArray(value.buffers)) {
    for (const pair of value.buffers) {
      if (!Array.isArray(pair) || typeof pair[0] !== "number") continue;
      const draft = pair[1] as Partial<ReadDraft> | null;
      if (draft && typeof draft.text === "string") drafts.set(pair[0], { text: draft.text, clean: typeof draft.clean === "string" ? draft.clean : "" });
    }
  }
  return {
    records: Array.isArray(value.tabs) ? value.tabs.map(readTabRecord) : [],
    active: typeof value.active === "number" ? value.active : undefined,
    drafts,
    theme: typeof value.theme === "string" ? value.theme : undefined,
    accent: typeof value.accent === "string" ? value.accent : undefined,
  };
}

/**
 * Takes the payloads queued for this window and restores their tabs; answers
 * the notices. The workspace is written before this answers: the sender may
 * delete its own recovery as soon as the hand-over was accepted.
 */
export async function receiveTabs(isMainWindow: boolean): Promise<string[]> {
  const payloads = await takeWindowTabs();
  const notices: string[] = [];
  if (payloads.length === 0) return notices;
  let chosen: Tab | null = null;
  for (const text of payloads) {
    let parts;
    try {
      parts = payloadParts(text);
    } catch {
      continue;
    }
    if (!isMainWindow && win.tabs.length === 0) {
      if (parts.theme) appearance.theme = parts.theme;
      if (parts.accent) appearance.accent = parts.accent;
      if (parts.theme) contributions.notify(appearanceRestored, appearance.theme, appearance.accent);
    }
    const records = parts.records.flatMap((r) => (r ? [r] : []));
    chosen = (await restoreTabRecords(records, parts.active, parts.drafts, notices)) ?? chosen;
  }
  if (chosen && isOpen(chosen)) activateTab(chosen);
  else if (!win.active && win.tabs[0]) activateTab(win.tabs[0]);
  refreshStrip();
  await writeWorkspace(false);
  return notices;
}
