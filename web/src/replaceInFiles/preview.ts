// Preview Replace in Files: the dialog listing each file a replacement would
// change, the side-by-side preview of one file, and applying the replacement
// to the approved files, each written only while it is still the version the
// preview counted.

import { comparisonOpen, openComparison, sizeLimit } from "../compare/dialog";
import { contributions } from "../contributions";
import { openFile, saveFiles, type SaveResult } from "../backend/documents";
import { previewWorkspaceReplacement, stageReplacement, type ReplacementFile, type StagedReplacement } from "../backend/workspace";
import type { FindInFilesHost } from "../findInFiles/points";
import type { BackendQuery } from "../findInFiles/query";
import { chooseFoldersText, type Request, type Target } from "../findInFiles/request";
import { explicitOf } from "../findInFiles/results";
import { closeModal, el, openModal, runCommand } from "../frame/api";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { setTextFromFile, tabWithPath } from "../tabs/lifecycle";
import { checkpoint } from "../tabs/points";
import { refreshStrip, renderActive } from "../tabs/render";
import { isModified, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { grouped } from "../text/numbers";
import { applyLabel, previewStatus, replacements } from "./texts";

export const changedSincePreviewText = "File changed since preview. Run a new preview.";
export const countChangedText = "Replacement count changed. Run a new preview.";
export const tabReadOnlyText = "The open tab is read-only.";
export const tabBusyText = "The open tab has unsaved changes or is busy.";
export const noRootText = "Choose a folder or project to search.";

function scanningText(target: Target, request: Request): string {
  if (target === "project") return "Scanning added project files and folders…";
  if (target === "open") return "Scanning saved open files…";
  if (target === "favorites") return "Scanning favorite files…";
  if (target === "chosen" && (request.targets?.length ?? 0) > 1) return "Scanning chosen folders…";
  return "Scanning selected folder…";
}

interface Settings {
  query: BackendQuery;
  wholeWord: boolean;
  acrossLines: boolean;
}

interface Restaged {
  before: string;
  staged: StagedReplacement;
}

/** Opens the file again and stages the replacement; refuses when the file or the count moved. */
async function restage(record: ReplacementFile, s: Settings): Promise<Restaged> {
  const opened = await openFile(record.path, explicitOf(record.encoding));
  if (opened.path !== record.path || opened.stamp !== record.stamp || opened.text === null) throw changedSincePreviewText;
  const q = s.query;
  const staged = await stageReplacement(opened.text, q.query, q.replacement, q.regex, q.caseSensitive, s.wholeWord, s.acrossLines, q.specialReplacement);
  if (staged.count !== record.count) throw countChangedText;
  return { before: opened.text, staged };
}

interface Row {
  record: ReplacementFile;
  box: HTMLInputElement;
  label: HTMLElement;
  preview: HTMLButtonElement;
}

let busy = false;

export async function previewReplaceInFiles(host: FindInFilesHost, trigger: HTMLButtonElement): Promise<void> {
  if (busy) return;
  let request: Request;
  try {
    request = host.request(true);
  } catch (error) {
    throw error === chooseFoldersText ? noRootText : error;
  }
  busy = true;
  trigger.disabled = true;
  trigger.dataset["busy"] = "true";
  const release = () => {
    busy = false;
    delete trigger.dataset["busy"];
    const mode = host.mode();
    trigger.disabled = mode === "filesWithoutMatch" || mode === "linesWithoutMatch";
  };
  let settingsUsed: Settings;
  try {
    settingsUsed = { query: await host.backendQuery("disk", true), ...host.options() };
  } catch (error) {
    release();
    throw error;
  }
  showDialog(host, request, settingsUsed, release);
}

function showDialog(host: FindInFilesHost, request: Request, s: Settings, release: () => void): void {
  const status = el("p", { className: "rp-status", attrs: { role: "status" }, text: scanningText(host.target(), request) });
  const list = el("div", { className: "rp-files" });
  const close = el("button", { text: "Close", attrs: { type: "button" } });
  const apply = el("button", { text: applyLabel(0), attrs: { type: "button" } });
  apply.disabled = true;
  const dialog = el(
    "dialog",
    { className: "replace-preview", attrs: { "aria-labelledby": "replace-preview-title" } },
    el("h2", { id: "replace-preview-title", text: "Replace in Files" }),
    status,
    list,
    el("div", { className: "dialog-buttons" }, close, apply),
  );
  let open = true;
  let applying = false;
  const rows: Row[] = [];
  const finish = () => {
    if (applying) return;
    open = false;
    closeModal(dialog);
    release();
  };
  close.addEventListener("click", finish);
  openModal(dialog, finish);

  const approved = () => rows.filter((r) => r.box.checked && !r.box.disabled);
  const refreshApply = () => {
    const n = approved().length;
    apply.textContent = applyLabel(n);
    apply.disabled = n === 0 || applying;
  };

  const showPreview = async (row: Row) => {
    if (!open || applying || comparisonOpen()) return;
    const { before, staged } = await restage(row.record, s);
    if (!open || applying || comparisonOpen()) return;
    const large = before.length > sizeLimit || staged.text.length > sizeLimit;
    openComparison({
      base: large ? staged.sampleBefore : before,
      compared: large ? staged.sampleAfter : staged.text,
      title: large ? `${row.record.relative} · Sample of changed lines` : row.record.relative,
      current: () => open && !applying,
    });
  };

  const applyApproved = async () => {
    const chosen = approved();
    if (chosen.length === 0 || applying) return;
    applying = true;
    close.disabled = true;
    refreshApply();
    let written = 0;
    let failed = 0;
    const settle = (row: Row, error?: string) => {
      if (error === undefined) {
        row.label.textContent = `${row.record.relative} · Replaced`;
        written++;
      } else {
        row.label.textContent = `${row.record.relative} · ${error}`;
        failed++;
      }
      row.box.disabled = true;
      row.preview.disabled = true;
    };
    await applyInBatches(chosen, s, readGeneralSettings(settings()).saveBackup, settle, (k) => {
      status.textContent = `Replacing in file ${grouped(k + 1)} of ${grouped(chosen.length)}…`;
    });
    applying = false;
    close.disabled = false;
    refreshApply();
    status.textContent = `Updated ${grouped(written)} of ${grouped(chosen.length)} approved files. ${grouped(failed)} failed.`;
    if (written > 0) {
      host.clearResults();
      contributions.notify(checkpoint);
    }
  };
  apply.addEventListener("click", () => void runCommand(applyApproved));

  const q = s.query;
  const scope = { ...request.scope, ...(q.specialReplacement ? { specialReplacement: q.specialReplacement } : {}) };
  previewWorkspaceReplacement(request.root, q.query, q.replacement, q.regex, q.caseSensitive, scope).then(
    (answer) => {
      if (!open) return;
      status.textContent = previewStatus(answer.files.length, answer.skipped, answer.truncated);
      for (const record of answer.files) {
        const box = el("input", { attrs: { type: "checkbox", "aria-label": `Approve ${record.relative}` } });
        const label = el("span", { className: "rp-label", text: `${record.relative} · ${replacements(record.count)}` });
        const preview = el("button", { text: "Preview", attrs: { type: "button", "aria-label": `Preview changes to ${record.relative}` } });
        const row: Row = { record, box, label, preview };
        box.addEventListener("change", refreshApply);
        preview.addEventListener("click", () => void runCommand(() => showPreview(row)));
        rows.push(row);
        list.append(el("div", { className: "rp-row" }, box, label, preview));
      }
      refreshApply();
    },
    (error) => {
      if (open) status.textContent = String(error);
    },
  );
}

type Settled<T> = { ok: true; value: T } | { ok: false; error: unknown };

function settled<T>(promise: Promise<T>): Promise<Settled<T>> {
  return promise.then(
    (value) => ({ ok: true as const, value }),
    (error: unknown) => ({ ok: false as const, error }),
  );
}

/** Files re-staged ahead of the one being sent; their reads and stagings overlap. */
const stageAhead = 8;
/** A batch of saves goes when it holds this many files or this much text. */
const batchFiles = 64;
const batchText = 8 * 1024 * 1024;
/** Batches sent and not yet answered, at most. */
const batchesInFlight = 2;

interface Claimed {
  row: Row;
  staged: StagedReplacement;
  tab: Tab | undefined;
}

/**
 * Applies the replacement to the rows in list order: each file is re-staged,
 * its open tab checked and marked saving, and the files go to `save_files`
 * in batches, each saved over its previewed version (the record's stamp) and
 * answered on its own. `settle` gets each row's outcome; `progress` the index
 * of the file being sent.
 */
async function applyInBatches(
  rows: readonly Row[],
  s: Settings,
  backup: "append" | "replace" | undefined,
  settle: (row: Row, error?: string) => void,
  progress: (k: number) => void,
): Promise<void> {
  const staging: Array<Promise<Settled<Restaged>> | undefined> = [];
  const stage = (k: number) => {
    if (k < rows.length && !staging[k]) staging[k] = settled(restage(rows[k]!.record, s));
  };
  const sending: Array<Promise<void>> = [];
  let batch: Claimed[] = [];
  let batchLength = 0;
  const send = () => {
    if (batch.length === 0) return;
    const files = batch;
    batch = [];
    batchLength = 0;
    refreshStrip();
    sending.push(saveBatch(files, backup, settle));
  };
  for (let k = 0; k < rows.length; k++) {
    for (let j = k; j <= k + stageAhead; j++) stage(j);
    progress(k);
    const row = rows[k]!;
    const outcome = await staging[k]!;
    staging[k] = undefined;
    try {
      if (!outcome.ok) throw outcome.error;
      const tab = claimTab(row.record.path);
      batch.push({ row, staged: outcome.value.staged, tab });
      batchLength += outcome.value.staged.text.length;
    } catch (error) {
      settle(row, String(error));
      continue;
    }
    if (batch.length >= batchFiles || batchLength >= batchText) {
      send();
      if (sending.length >= batchesInFlight) await sending.shift();
    }
  }
  send();
  await Promise.all(sending);
}

/** The open tab of a file about to be saved, marked saving; a read-only or busy one refuses the file. */
function claimTab(path: string): Tab | undefined {
  const tab = tabWithPath(path);
  if (!tab) return undefined;
  if (tab.readOnly) throw tabReadOnlyText;
  if (tab.saving || isModified(tab)) throw tabBusyText;
  tab.saving = true;
  return tab;
}

/** Saves one batch; a clean open tab takes its file's new text and version. */
async function saveBatch(
  files: readonly Claimed[],
  backup: "append" | "replace" | undefined,
  settle: (row: Row, error?: string) => void,
): Promise<void> {
  let answers: Array<SaveResult | { error: string }>;
  try {
    answers = await saveFiles(
      files.map(({ row, staged }) => ({ path: row.record.path, text: staged.text, expected: row.record.stamp, encoding: row.record.encoding, backup })),
    );
  } catch (error) {
    answers = files.map(() => ({ error: String(error) }));
  }
  files.forEach(({ row, staged, tab }, i) => {
    const saved = answers[i] ?? { error: "No answer for this file." };
    if (tab) tab.saving = false;
    if ("error" in saved) {
      settle(row, saved.error);
      return;
    }
    if (tab && win.tabs.includes(tab) && !isModified(tab) && tab.state) {
      tab.stamp = saved.stamp;
      tab.contentHash = saved.contentHash;
      tab.size = saved.size;
      const caret = Math.min(tab.state.selection.main.head, staged.text.replace(/\r\n?/g, "\n").length);
      setTextFromFile(tab, staged.text, caret, row.record.encoding);
      if (tab === win.active) renderActive();
    }
    settle(row);
  });
  if (files.some((f) => f.tab)) refreshStrip();
}
