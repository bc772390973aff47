// Script runs of the window: one at a time, on copies of the open text tabs;
// the result is checked whole and then applied as one undoable edit per
// document, and the run's report goes to the Output panel.

import { diff } from "@codemirror/merge";
import { EditorSelection, type ChangeSpec, type EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { showMessage } from "../frame/api";
import { publishOutput } from "../output/panel";
import { windowClosing } from "../saving/points";
import { activateTab, newDocument } from "../tabs/lifecycle";
import { checkpoint, documentChanged } from "../tabs/points";
import { focusedView, refreshActiveState, refreshStrip } from "../tabs/render";
import { capture, type StillCurrent } from "../tabs/stillCurrent";
import { hasEditableText, type Tab } from "../tabs/tab";
import { isOpen, win } from "../tabs/window";
import { startScriptRun, type ScriptRun } from "./client";
import {
  newDocumentLimit,
  tooManyNewDocumentsText,
  type ScriptDocumentResult,
  type ScriptInput,
  type ScriptReply,
  type ScriptSnapshot,
  type ScriptSuccess,
} from "./protocol";

/** The user event of a script's edit. */
export const scriptEdit = "input.script";

let running: ScriptRun | undefined;

export const scriptRunning = () => running !== undefined;

export function stopScript(): void {
  running?.cancel();
}

interface Taken {
  tab: Tab;
  snapshot: ScriptSnapshot;
  kept: StillCurrent;
}

/** The state a tab's edits go to: the live view's for the active tab. */
function liveState(tab: Tab): EditorState | null {
  const view = tab === win.active ? focusedView() : null;
  return view ? view.state : tab.state;
}

function snapshots(): { input: ScriptInput; taken: Taken[] } {
  const taken: Taken[] = [];
  for (const tab of win.tabs) {
    if (!hasEditableText(tab)) continue;
    const state = liveState(tab)!;
    const main = state.selection.main;
    taken.push({
      tab,
      kept: capture(tab, { selection: true }),
      snapshot: {
        id: tab.id,
        path: tab.path,
        text: state.doc.toString(),
        anchor: main.anchor,
        head: main.head,
        eol: tab.eol,
        encoding: tab.encoding,
        readOnly: tab.readOnly || state.readOnly,
      },
    });
  }
  const active = win.active && focusedView() && hasEditableText(win.active) ? win.active.id : null;
  return { input: { active, documents: taken.map((t) => t.snapshot) }, taken };
}

interface Planned {
  result: ScriptDocumentResult;
  taken?: Taken;
  changes: ChangeSpec[];
}

const position = (value: unknown, length: number) => Number.isSafeInteger(value) && (value as number) >= 0 && (value as number) <= length;

/** Every returned document checked before any is applied; throws the first refusal. */
function checkResult(reply: ScriptSuccess, taken: readonly Taken[]): Planned[] {
  const seen = new Set<number>();
  const planned: Planned[] = [];
  let made = 0;
  for (const result of reply.documents as unknown[]) {
    const record = (typeof result === "object" && result !== null ? result : {}) as Partial<Record<keyof ScriptDocumentResult, unknown>>;
    const { id, text, anchor, head } = record;
    if (!Number.isSafeInteger(id) || seen.has(id as number) || typeof text !== "string" || !position(anchor, text.length) || !position(head, text.length)) {
      throw "The script returned an invalid edit.";
    }
    seen.add(id as number);
    const document = { id, text, anchor, head } as ScriptDocumentResult;
    if (document.id < 0) {
      if (++made > newDocumentLimit) throw tooManyNewDocumentsText;
      planned.push({ result: document, changes: [{ from: 0, insert: text }] });
      continue;
    }
    const own = taken.find((t) => t.snapshot.id === document.id);
    if (!own) throw "The script returned an unknown document.";
    if (!isOpen(own.tab) || own.tab.hex || !own.kept.unchanged()) throw "A document changed while the script was running. Run it again.";
    if (text !== own.snapshot.text && (own.tab.readOnly || own.tab.state?.readOnly)) throw "A script target is read-only.";
    const changes = diff(own.snapshot.text, text, { scanLimit: 1000 }).map((c) => ({ from: c.fromA, to: c.toA, insert: text.slice(c.fromB, c.toB) }));
    planned.push({ result: document, taken: own, changes });
  }
  return planned;
}

function applyTo(tab: Tab, view: EditorView | null, plan: Planned): void {
  const edit = {
    changes: plan.changes,
    selection: EditorSelection.single(plan.result.anchor, plan.result.head),
    userEvent: scriptEdit,
  };
  if (view) {
    view.dispatch({ ...edit, scrollIntoView: true });
    return;
  }
  if (!tab.state) return;
  tab.state = tab.state.update(edit).state;
  contributions.notify(documentChanged, tab);
}

const closing = () => contributions.any(windowClosing);

/** New tabs made between two turns of the page. */
const tabsPerSlice = 10;

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Applies a checked result: the open documents at once, then the new tabs a
 * slice at a time, the page running between slices. A window that starts
 * closing meanwhile gets no more tabs.
 */
async function applyResult(reply: ScriptSuccess, planned: readonly Planned[], taken: readonly Taken[], before: Tab | null): Promise<void> {
  for (const plan of planned) {
    if (!plan.taken) continue;
    const tab = plan.taken.tab;
    applyTo(tab, tab === win.active ? focusedView() : null, plan);
  }
  const made = new Map<number, Tab>();
  const fresh = planned.filter((plan) => !plan.taken);
  for (let at = 0; at < fresh.length; at += tabsPerSlice) {
    if (at > 0) {
      refreshStrip();
      await nextTurn();
      if (closing()) return;
    }
    for (const plan of fresh.slice(at, at + tabsPerSlice)) {
      const tab = newDocument(false);
      made.set(plan.result.id, tab);
      applyTo(tab, null, plan);
    }
  }
  const wanted = reply.active;
  let target: Tab | null = before;
  if (Number.isSafeInteger(wanted) && wanted !== before?.id) {
    const found = made.get(wanted!) ?? taken.find((t) => t.snapshot.id === wanted)?.tab;
    if (found && isOpen(found)) target = found;
  }
  if (target && isOpen(target) && win.active !== target) activateTab(target);
  if (planned.length > 0) {
    refreshStrip();
    refreshActiveState();
    if (made.size > 0) contributions.notify(checkpoint);
  }
}

const failureReport = (name: string, output: string | undefined, error: string) => [name, ...(output ? [output] : []), error].join("\n\n");

/** A whole run: snapshots, the worker, the check and the edits, and the report. */
export async function runScript(name: string, source: string, folder?: string, start: typeof startScriptRun = startScriptRun): Promise<void> {
  if (running) return;
  const { input, taken } = snapshots();
  const before = win.active;
  const run = start(source, input);
  running = run;
  try {
    showMessage(`Running ${name}…`);
    const reply: ScriptReply = await run.result;
    if (closing()) return;
    try {
      if (reply.error !== undefined) throw reply.error;
      await applyResult(reply, checkResult(reply, taken), taken, before);
      if (closing()) return;
    } catch (error) {
      const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
      publishOutput(failureReport(name, reply.output, text), folder, true);
      showMessage(text);
      return;
    }
    const finished = `${name} finished.`;
    publishOutput(reply.output ? `${finished}\n\n${reply.output}` : finished, folder, reply.showWindow !== false);
    showMessage(finished);
  } finally {
    if (running === run) running = undefined;
  }
}
