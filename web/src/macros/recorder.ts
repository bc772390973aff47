// The macro recorder: records the steps of one editor view and plays them
// back as one undo step.

import { ChangeSet, EditorSelection, StateEffect, Transaction, type EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { getSearchQuery, SearchQuery, setSearchQuery } from "@codemirror/search";
import { fileMacroInput } from "../editor/setup";
import { ScopedSearch, quickFindMove, withPieces } from "../search/query";
import { replacementFor } from "../search/replace";
import type { SearchKind } from "../search/points";
import type { MacroQuestion } from "../frame/api";
import { grouped } from "../text/numbers";
import { ownValue } from "../text/own";
import {
  copySteps, isEditStep, maxAnswers, maxSize, maxSteps, searchSize, stepSize, validRecording,
  type EditStep, type FindOp, type FindStep, type MacroStep, type SearchRecord,
} from "./steps";
import { readJson } from "../settings/readers";

/** The settings name of the last recording ("brightquill-macro-v1"). */
export const recordingKey = "macro-v1";

export interface RecorderHost {
  /** Shows a message of the recorder in the status line. */
  status(text: string): void;
  /** The recording state changed (status mark, menus). */
  changed(): void;
  read(key: string): string | undefined;
  /** Throws when the storage refuses. */
  write(key: string, text: string): void;
}

/** The link between the player and the command registry. */
export interface MacroBridge {
  runCommand(id: string, search?: SearchRecord): Promise<void>;
  finish(): void;
  isCurrent(view: EditorView): boolean;
  /** The view's state was replaced by the collapsed history. */
  stateReplaced?(view: EditorView): void;
}

export type RepeatCount = number | "end";

export interface EditResult {
  changes: ChangeSet;
  selection: EditorSelection;
}

const editorSizeLimit = 16_777_216;

/** Composes consecutive change sets pairwise, so many small edits on a large text stay fast. */
export function composeAll(sets: readonly ChangeSet[], length: number): ChangeSet {
  let level = [...sets];
  if (level.length === 0) return ChangeSet.empty(length);
  while (level.length > 1) {
    const next: ChangeSet[] = [];
    for (let i = 0; i < level.length; i += 2) next.push(i + 1 < level.length ? level[i]!.compose(level[i + 1]!) : level[i]!);
    level = next;
  }
  return level[0]!;
}

/** The combined change and final selection of edit-only steps played `repetitions` times. */
export function applyEditSteps(state: EditorState, steps: readonly MacroStep[], repetitions: number): EditResult {
  if (!validRecording(steps)) throw new Error("Enter a valid recording with at least one step.");
  if (!steps.every(isEditStep)) throw new Error("This macro presses keys or runs commands, so it can only play in the editor.");
  if (!Number.isInteger(repetitions) || repetitions < 1 || repetitions > 100) throw new Error("Enter a repeat count from 1 to 100.");
  if (steps.length * repetitions > 10_000) throw new Error("Choose fewer repetitions for this recording.");
  const limit = Math.max(editorSizeLimit, state.doc.length);
  let doc = state.doc;
  let selection = state.selection;
  const sets: ChangeSet[] = [];
  for (let r = 0; r < repetitions; r++) {
    for (const step of steps as EditStep[]) {
      const caret = selection.main.head;
      const specs = step.changes.map((c) => ({ from: caret + c.from, to: caret + c.to, insert: c.insert }));
      if (specs.some((s) => s.from < 0 || s.to > doc.length)) {
        throw new Error("The macro would edit beyond the document. Move the caret and try again.");
      }
      const changes = ChangeSet.of(specs, doc.length);
      const next = changes.apply(doc);
      if (next.length > limit) throw new Error("The macro would exceed the editor size limit.");
      const ranges = step.ranges.map((range) => ({ anchor: caret + range.anchor, head: caret + range.head }));
      if (ranges.some((range) => Math.min(range.anchor, range.head) < 0 || Math.max(range.anchor, range.head) > next.length)) {
        throw new Error("The macro would move beyond the document. Move the caret and try again.");
      }
      selection = EditorSelection.create(ranges.map((range) => EditorSelection.range(range.anchor, range.head)), step.main);
      sets.push(changes);
      doc = next;
    }
  }
  return { changes: composeAll(sets, state.doc.length), selection };
}

/** The keyboard event a key step sends, from its key text. */
export function keyEventInit(keyText: string): KeyboardEventInit {
  const parts = keyText.split("+");
  let name = parts.pop() ?? "";
  if (name === "") {
    name = "+";
    if (parts[parts.length - 1] === "") parts.pop();
  }
  const mods = new Set(parts.map((p) => p.toLowerCase()));
  const shift = mods.has("shift");
  const named: Record<string, string> = { Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft", Right: "ArrowRight", Space: " ", Plus: "+" };
  const renamed = ownValue(named, name);
  let key = renamed ?? name;
  if ([...key].length === 1 && renamed === undefined) key = shift ? key : key.toLowerCase();
  const codes: Record<string, number> = {
    Enter: 13, Backspace: 8, Tab: 9, Delete: 46, Home: 36, End: 35, PageUp: 33, PageDown: 34, ArrowLeft: 37,
    ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Escape: 27, Insert: 45, " ": 32,
  };
  let code = "";
  let keyCode = ownValue(codes, key) ?? 0;
  if (/^[a-z]$/i.test(key)) code = `Key${key.toUpperCase()}`;
  else if (/^\d$/.test(key)) code = `Digit${key}`;
  else if ([...key].length > 1) code = key;
  if (keyCode === 0 && [...key].length === 1) keyCode = key.toUpperCase().charCodeAt(0);
  const fn = /^F(\d{1,2})$/.exec(key);
  if (fn) keyCode = 111 + Number(fn[1]);
  return {
    key, code, keyCode, which: keyCode, bubbles: true, cancelable: true,
    ctrlKey: mods.has("ctrl"), altKey: mods.has("alt"), shiftKey: shift, metaKey: mods.has("meta"),
  } as KeyboardEventInit;
}

interface Playback {
  view: EditorView;
  start: EditorState;
  all: ChangeSet[];
  pass: ChangeSet[];
  broken: boolean;
  effects: boolean;
  /** A step of the macro is running: its transactions are the playback's own. */
  stepping: boolean;
  /** Effects other parts of the page gave the view between steps, with the number of changes before them. */
  foreign: { effects: readonly StateEffect<unknown>[]; at: number }[];
  followUps: (() => unknown)[];
}

// Effects that do not keep a playback from collapsing into one undo step.
const quietEffects = new Set<unknown>([
  (EditorView.scrollIntoView(0) as unknown as { type: unknown }).type,
  (EditorView.announce.of("") as unknown as { type: unknown }).type,
  (setSearchQuery.of(new SearchQuery({ search: "" })) as unknown as { type: unknown }).type,
]);

// Commands whose recorded step a search made right after them replaces.
const searchOpeners = new Set(["Find", "Replace", "Quick Find", "Toggle Quick Find focus"]);

// A paste by these keys arrives as its text: the Paste command they run is not recorded itself.
const pasteKeys = new Set(["Ctrl+V", "Shift+Insert"]);
const pasteCommand = "Paste";

const directive = (keyText: string) => {
  const mods = keyText.split("+");
  const last = mods.pop() ?? "";
  return { key: last === "" ? "+" : last, mods };
};

export class MacroRecorder {
  last: MacroStep[] = [];
  private pending: MacroStep[] | undefined;
  private size = 0;
  private source: EditorView | undefined;
  private counter = 0;
  private keyContext = false;
  /** A paste key was pressed in the recorded view and its command has not run yet. */
  private pasteKey = false;
  private userInput = false;
  private depth = 0;
  private current: MacroStep | undefined;
  private cancelled = false;
  private playback: Playback | undefined;
  private answers: string[] = [];
  /** The incremental find step of the current stretch of typing in Quick Find. */
  private incremental: FindStep | undefined;
  private searchKind: SearchKind | undefined;

  constructor(private readonly host: RecorderHost) {
    const stored = host.read(recordingKey);
    // An unreadable recording is ignored.
    const value = readJson(stored);
    if (validRecording(value)) this.last = value;
  }

  get recording(): boolean {
    return this.pending !== undefined;
  }

  get playing(): boolean {
    return this.playback !== undefined;
  }

  get available(): boolean {
    return this.last.length > 0;
  }

  /** The view being recorded. */
  get recordedView(): EditorView | undefined {
    return this.source;
  }

  /** Replaces the last recording and stores it (a storage failure is ignored). */
  setLast(steps: readonly MacroStep[]): void {
    if (!validRecording(steps)) throw new Error("Enter a valid recording with at least one step.");
    this.last = copySteps(steps);
    try {
      this.host.write(recordingKey, JSON.stringify(this.last));
    } catch {
      // The recording stays in this session.
    }
  }

  start(view: EditorView): void {
    if (this.recording) this.end();
    this.pending = [];
    this.size = 0;
    this.source = view;
    this.host.status("Recording macro…");
    this.host.changed();
  }

  private end(): void {
    this.pending = undefined;
    this.source = undefined;
    this.counter++;
    this.depth = 0;
    this.current = undefined;
    this.cancelled = false;
    this.keyContext = false;
    this.pasteKey = false;
    this.userInput = false;
    this.incremental = undefined;
    this.host.changed();
  }

  cancel(): void {
    if (!this.recording) return;
    this.end();
    this.host.status("Recording canceled. The previous macro is still available.");
  }

  stop(): void {
    const pending = this.pending;
    if (!pending) return;
    if (this.current) {
      const at = pending.indexOf(this.current);
      if (at >= 0) pending.splice(at, 1);
    }
    this.end();
    if (pending.length === 0) {
      this.host.status("No editor actions recorded.");
      return;
    }
    this.last = pending;
    try {
      this.host.write(recordingKey, JSON.stringify(pending));
    } catch {
      this.host.status("Could not save the macro to storage. The recording is available in this session.");
      return;
    }
    this.host.status("Macro saved.");
  }

  /** Adds a step; false when the addition ended the recording. */
  private add(step: MacroStep): boolean {
    const pending = this.pending;
    if (!pending) return false;
    const previous = pending[pending.length - 1];
    if (step.kind === "text" && previous?.kind === "text" && previous !== this.current) {
      previous.text += step.text;
      this.size += step.text.length;
    } else {
      pending.push(step);
      this.size += stepSize(step);
    }
    if (this.size > maxSize || pending.length >= maxSteps) {
      this.end();
      this.host.status("Recording exceeded its size limit. The previous macro is still available.");
      return false;
    }
    return true;
  }

  /** Runs a command; while recording, the outermost command becomes a command step. */
  async recordCommand(id: string, action: () => unknown): Promise<unknown> {
    if (!this.recording || this.playing) return action();
    if (this.pasteKey && this.depth === 0 && id === pasteCommand) {
      // Outside any command step, the insertion it makes is recorded as the pasted text.
      this.pasteKey = false;
      return action();
    }
    const counter = this.counter;
    const outermost = this.depth === 0;
    if (outermost) {
      const step: MacroStep = { kind: "command", id };
      if (this.add(step)) this.current = step;
    }
    this.depth++;
    this.userInput = false;
    try {
      return await action();
    } finally {
      if (counter === this.counter) {
        this.depth--;
        if (outermost) {
          if (this.cancelled && this.current && this.pending) {
            const at = this.pending.indexOf(this.current);
            if (at >= 0) this.pending.splice(at, 1);
          }
          this.cancelled = false;
          this.current = undefined;
        }
      }
    }
  }

  recordKey(view: EditorView, keyText: string): void {
    if (!this.recording || this.playing || view !== this.source) return;
    this.noteUserInput();
    const { key, mods } = directive(keyText);
    const modified = mods.some((m) => m === "Ctrl" || m === "Alt" || m === "Meta");
    if (!modified && ([...key].length === 1 || key === "Space")) return;
    if (pasteKeys.has(keyText)) return;
    this.add({ kind: "key", key: keyText });
    this.keyContext = true;
    setTimeout(() => this.endKey(), 0);
  }

  /** Every key pressed in the recorded view, before the registry runs its command: a paste key's Paste records its text. */
  notePasteKey(view: EditorView, keyText: string): void {
    if (!this.recording || this.playing || view !== this.source || !pasteKeys.has(keyText)) return;
    this.pasteKey = true;
    setTimeout(() => (this.pasteKey = false), 0);
  }

  endKey(): void {
    this.keyContext = false;
  }

  noteUserInput(): void {
    if (!this.recording) return;
    this.userInput = true;
    setTimeout(() => (this.userInput = false), 0);
  }

  /** Every update of the active editor view. */
  capture(view: EditorView, transactions: readonly Transaction[]): void {
    const playback = this.playback;
    if (playback) {
      if (view !== playback.view) {
        if (transactions.some((tr) => tr.docChanged)) playback.broken = true;
        return;
      }
      for (const tr of transactions) {
        if (tr.docChanged) {
          playback.all.push(tr.changes);
          playback.pass.push(tr.changes);
        }
        const effects = tr.effects.filter((e) => !quietEffects.has((e as unknown as { type: unknown }).type));
        if (effects.length === 0) continue;
        if (playback.stepping) playback.effects = true;
        else playback.foreign.push({ effects, at: playback.all.length });
      }
      return;
    }
    if (!this.recording || view !== this.source) return;
    for (const tr of transactions) {
      if (!this.recording) return;
      if (tr.annotation(fileMacroInput)) continue;
      const quick = tr.annotation(quickFindMove);
      if (quick) {
        const { query } = quick;
        this.addFind(
          {
            kind: "find", op: quick.direction > 0 ? "next" : "previous", search: query.search, replace: "",
            caseSensitive: query.caseSensitive, regexp: query.regexp, wholeWord: query.wholeWord, ...(query.literal ? { literal: true } : {}),
          },
          quick.incremental,
        );
        continue;
      }
      const op = searchOp(tr);
      // A scoped search inside a command stays in the command's own step.
      if (op && !(this.depth > 0 && !this.userInput && this.searchKind === "scoped")) {
        const step = this.searchStep(tr, op);
        if (step) {
          this.addFind(step, false);
          continue;
        }
      }
      if (tr.docChanged || tr.selection) this.incremental = undefined;
      if ((this.depth > 0 && !this.userInput) || this.keyContext) continue;
      if (!tr.docChanged && !tr.selection) continue;
      const typing = tr.isUserEvent("input") || tr.isUserEvent("paste") || tr.isUserEvent("drop") || tr.isUserEvent("complete");
      if (typing && tr.docChanged) {
        let inserted = "";
        let first = true;
        tr.changes.iterChanges((_fa, _ta, _fb, _tb, text) => {
          if (first) inserted = text.toString();
          first = false;
        });
        if (inserted !== "") {
          const replaced = tr.startState.update(tr.startState.replaceSelection(inserted)).state;
          if (replaced.doc.eq(tr.newDoc) && replaced.selection.eq(tr.newSelection)) {
            this.add({ kind: "text", text: inserted });
            continue;
          }
        }
      }
      if (!tr.docChanged && !typing) continue;
      const caret = tr.startState.selection.main.head;
      const changes: EditStep["changes"] = [];
      tr.changes.iterChanges((fromA, toA, _fb, _tb, text) => changes.push({ from: fromA - caret, to: toA - caret, insert: text.toString() }));
      const selection = tr.newSelection;
      this.add({
        changes,
        ranges: selection.ranges.map((r) => ({ anchor: r.anchor - caret, head: r.head - caret })),
        main: selection.mainIndex,
      });
    }
  }

  /** Runs `fn` with the search kind set; a promise keeps it until it settles. */
  searching<T>(kind: SearchKind, fn: () => T): T {
    const before = this.searchKind;
    this.searchKind = kind;
    let result: T;
    try {
      result = fn();
    } catch (error) {
      this.searchKind = before;
      throw error;
    }
    if (result instanceof Promise) return result.finally(() => (this.searchKind = before)) as T;
    this.searchKind = before;
    return result;
  }

  /** The find step of an editor search transaction, from the query before it; none without search text. */
  private searchStep(tr: Transaction, op: FindOp): FindStep | undefined {
    const query = getSearchQuery(tr.startState);
    if (!query.search) return undefined;
    if (op === "next") {
      if (this.searchKind === "next" || this.searchKind === "previous") op = this.searchKind;
      else {
        const old = tr.startState.selection.main;
        if (tr.newSelection.main.from < old.from) {
          const search = query.valid ? ScopedSearch.create(tr.startState, withPieces(query), undefined) : undefined;
          if (search?.next(old.to)) op = "previous";
        }
      }
    }
    const replacing = op === "replace" || op === "replaceAll";
    return {
      kind: "find", op, search: query.search, replace: replacing ? query.replace : "",
      caseSensitive: query.caseSensitive, regexp: query.regexp, wholeWord: query.wholeWord, ...(query.literal ? { literal: true } : {}),
    };
  }

  /**
   * A search's find step: it takes the place of the incremental step just
   * before it and of the command that opened the search, and inside a
   * command it stands for that command.
   */
  private addFind(step: FindStep, incremental: boolean): void {
    const pending = this.pending!;
    const last = pending[pending.length - 1];
    if (incremental && last !== undefined && last === this.incremental) {
      pending.pop();
      this.size -= stepSize(last);
    }
    const before = pending[pending.length - 1];
    if (before?.kind === "command" && before !== this.current && searchOpeners.has(before.id)) {
      pending.pop();
      this.size -= stepSize(before);
    }
    this.incremental = undefined;
    if (this.depth > 0 && !this.userInput) {
      const current = this.current;
      this.current = undefined;
      let at = current ? pending.indexOf(current) : -1;
      if (at < 0) return;
      const opener = pending[at - 1];
      if (opener?.kind === "command" && searchOpeners.has(opener.id)) {
        pending.splice(at - 1, 1);
        this.size -= stepSize(opener);
        at--;
      }
      this.size += stepSize(step) - stepSize(current!);
      pending[at] = step;
      if (incremental) this.incremental = step;
      return;
    }
    if (this.add(step) && incremental) this.incremental = step;
  }

  /** While recording inside a command: the search it runs, kept in its step. */
  noteSearch(record: SearchRecord): void {
    const step = this.current;
    if (!this.pending || this.depth === 0 || this.playing || step?.kind !== "command" || step.search || !this.pending.includes(step)) return;
    step.search = { ...record };
    this.size += searchSize(record);
    if (this.size > maxSize) {
      this.end();
      this.host.status("Recording exceeded its size limit. The previous macro is still available.");
    }
  }

  /** While playing: the answer for a dialog, or undefined to show it. */
  nextAnswer(question: MacroQuestion): { value: unknown } | undefined {
    if (!this.playback || this.answers.length === 0) return undefined;
    const answer = this.answers[0] as string;
    if (question.kind === "confirm") {
      if (answer !== "Yes" && answer !== "No") return undefined;
      this.answers.shift();
      return { value: answer === "Yes" };
    }
    if (question.kind === "choose" && !question.values.includes(answer)) return undefined;
    this.answers.shift();
    return { value: answer };
  }

  /** While playing: the next answer, taken for a picker. */
  nextPick(): string | undefined {
    return this.playback && this.answers.length > 0 ? this.answers.shift() : undefined;
  }

  /** While playing: an action the playing command's step runs after the command. */
  followUp(action: () => unknown): void {
    this.playback?.followUps.push(action);
  }

  /** While recording inside a command: its step, which a picker's choice belongs to. */
  pickerOwner(): MacroStep | undefined {
    return this.pending && this.depth > 0 && !this.playing ? this.current : undefined;
  }

  /** Keeps a picker's chosen label in its command step and runs the entry's action as part of it. */
  async picked(step: MacroStep, label: string, action: () => unknown): Promise<void> {
    if (step.kind === "command" && this.pending?.includes(step) && (step.answers?.length ?? 0) < maxAnswers) {
      (step.answers ??= []).push(label);
      this.size += label.length + 8;
    }
    const counter = this.counter;
    this.depth++;
    try {
      await action();
    } finally {
      if (counter === this.counter) this.depth--;
    }
  }

  pickCanceled(step: MacroStep): void {
    if (step === this.current) this.cancelled = true;
  }

  /** While recording inside a command: keeps the answer given to a dialog. */
  keepAnswer(question: MacroQuestion, value: unknown): void {
    if (!this.pending || this.depth === 0 || !this.current || this.playing) return;
    const step = this.current;
    if (step.kind !== "command") return;
    let text: string;
    if (question.kind === "confirm") text = value === true ? "Yes" : "No";
    else if (typeof value === "string" && !(question.kind === "choose" && value === "")) text = value;
    else {
      this.cancelled = true;
      return;
    }
    if (!this.pending.includes(step) || (step.answers?.length ?? 0) >= maxAnswers) return;
    (step.answers ??= []).push(text);
    this.size += text.length + 8;
  }

  /** Plays the last recording `count` times; the number of passes played. */
  async play(view: EditorView, count: RepeatCount, bridge: MacroBridge, steps: readonly MacroStep[] = this.last): Promise<number> {
    if (count !== "end" && !(Number.isInteger(count) && count >= 1 && count <= 100_000)) {
      throw new Error("Enter a repeat count from 1 to 100,000, or end.");
    }
    if (steps.length === 0 || this.recording || this.playing) return 0;
    const macro = copySteps(steps);
    if (count !== "end" && count <= 100 && macro.every(isEditStep) && macro.length * count <= 10_000) {
      const result = applyEditSteps(view.state, macro, count);
      this.playback = this.newPlayback(view);
      try {
        view.dispatch({ changes: result.changes, selection: result.selection, scrollIntoView: true });
      } finally {
        this.playback = undefined;
      }
      this.host.status(count === 1 ? "Macro played." : `Macro played ${count} times.`);
      return count;
    }
    const playback = (this.playback = this.newPlayback(view));
    const limit = count === "end" ? 100_000 : count;
    const began = Date.now();
    let passes = 0;
    let note = "";
    try {
      while (passes < limit) {
        if (Date.now() - began > 60_000) {
          note = " It stopped after a minute.";
          break;
        }
        const before = view.state;
        playback.pass = [];
        const result = await this.playOnce(view, macro, bridge);
        if (result === "stopped") {
          note = " The search found nothing more.";
          break;
        }
        if (result === "left") {
          note = " A command left this editor.";
          break;
        }
        passes++;
        if (count === "end") {
          const after = view.state;
          const pass = composeAll(playback.pass, before.doc.length);
          if (pass.empty && after.selection.eq(before.selection)) {
            note = " Nothing changed on the last pass.";
            break;
          }
          const head = after.selection.main.head;
          if (head >= after.doc.length) break;
          if (head <= pass.mapPos(before.selection.main.head)) {
            if (!pass.empty) {
              view.dispatch({ changes: pass.invert(before.doc), selection: before.selection });
              passes--;
            }
            note = " The caret stopped moving forward.";
            break;
          }
        }
        if (passes % 50 === 0) await new Promise((resolve) => setTimeout(resolve, 0));
      }
    } finally {
      this.playback = undefined;
      this.answers = [];
      bridge.finish();
      this.collapse(playback, bridge);
    }
    this.host.status(passes === 1 ? `Macro played once.${note}` : `Macro played ${grouped(passes)} times.${note}`);
    return passes;
  }

  private newPlayback(view: EditorView): Playback {
    return { view, start: view.state, all: [], pass: [], broken: false, effects: false, stepping: false, foreign: [], followUps: [] };
  }

  private async playOnce(view: EditorView, steps: readonly MacroStep[], bridge: MacroBridge): Promise<"done" | "stopped" | "left"> {
    const playback = this.playback!;
    for (const step of steps) {
      playback.stepping = true;
      try {
        if (step.kind === "command") {
          this.answers = [...(step.answers ?? [])];
          try {
            await bridge.runCommand(step.id, step.search);
            for (const followUp of playback.followUps) await followUp();
          } finally {
            this.answers = [];
            playback.followUps = [];
          }
          if (!bridge.isCurrent(view)) {
            playback.broken = true;
            return "left";
          }
        } else if (!playStep(view, step)) {
          return "stopped";
        }
      } finally {
        playback.stepping = false;
      }
    }
    return "done";
  }

  /** Makes the whole playback one undo step when the view still shows exactly its result. */
  private collapse(playback: Playback, bridge: MacroBridge): void {
    const { view, start } = playback;
    if (playback.broken || playback.effects || playback.all.length === 0 || !view.dom.isConnected) return;
    try {
      const all = composeAll(playback.all, start.doc.length);
      if (all.empty) return;
      if (!all.apply(start.doc).eq(view.state.doc)) return;
      const effects = foreignEffects(playback);
      let state = start.update({ changes: all, selection: view.state.selection }).state;
      if (effects.length > 0) state = state.update({ effects, annotations: Transaction.addToHistory.of(false) }).state;
      view.setState(state);
      bridge.stateReplaced?.(view);
    } catch {
      // The step-by-step history stays.
    }
  }
}

/**
 * What the page gave the view between the steps (a git base, say), mapped to
 * the final text through the changes made after each.
 */
function foreignEffects({ all, foreign }: Playback): StateEffect<unknown>[] {
  const mapped: (readonly StateEffect<unknown>[])[] = [];
  let end = all.length;
  let after: ChangeSet | undefined;
  for (let i = foreign.length - 1; i >= 0; i--) {
    const { effects, at } = foreign[i]!;
    if (at < end) {
      const chunk = composeAll(all.slice(at, end), all[at]!.length);
      after = after ? chunk.compose(after) : chunk;
      end = at;
    }
    mapped.push(after ? StateEffect.mapEffects(effects, after) : effects);
  }
  return mapped.reverse().flat();
}

/** The find operation of an editor search transaction by its user event. */
function searchOp(tr: Transaction): FindOp | undefined {
  if (tr.isUserEvent("select.search.matches")) return "selectAll";
  if (tr.isUserEvent("select.search")) return "next";
  if (tr.isUserEvent("input.replace.all")) return "replaceAll";
  if (tr.isUserEvent("input.replace")) return "replace";
  return undefined;
}

/** Plays one step that runs at once; false when a find step finds nothing. */
function playStep(view: EditorView, step: Exclude<MacroStep, { kind: "command" }>): boolean {
  switch (step.kind) {
    case undefined:
    case "edit": {
      const result = applyEditSteps(view.state, [step], 1);
      view.dispatch({ changes: result.changes, selection: result.selection, scrollIntoView: true });
      return true;
    }
    case "text":
      view.dispatch(view.state.update(view.state.replaceSelection(step.text), { userEvent: "input.type", scrollIntoView: true }));
      return true;
    case "key":
      view.contentDOM.dispatchEvent(new KeyboardEvent("keydown", keyEventInit(step.key)));
      return true;
    case "find":
      return findStep(view, step);
  }
}

/** Plays a find step through the search engine (native dialect); false when it finds nothing. */
function findStep(view: EditorView, step: FindStep): boolean {
  const query = new SearchQuery({
    search: step.search, replace: step.replace, caseSensitive: step.caseSensitive, regexp: step.regexp,
    wholeWord: step.wholeWord, literal: step.literal ?? false,
  });
  const effective = withPieces(query);
  const search = query.valid ? ScopedSearch.create(view.state, effective, undefined) : undefined;
  if (!search) throw new Error(`The macro’s search “${step.search}” isn’t a valid regular expression.`);
  view.dispatch({ effects: setSearchQuery.of(query) });
  const sel = view.state.selection.main;
  const nextMatch = () => search.next(sel.to, sel.from);
  const select = (m: { from: number; to: number }) => view.dispatch({ selection: { anchor: m.from, head: m.to }, scrollIntoView: true });
  switch (step.op) {
    case "next": {
      const m = nextMatch();
      if (m) select(m);
      return m !== null;
    }
    case "previous": {
      const m = search.previous(sel.from, sel.from);
      if (m) select(m);
      return m !== null;
    }
    case "replace": {
      let m = search.next(sel.from);
      if (!m || m.from !== sel.from || m.to !== sel.to) {
        m = nextMatch();
        if (!m) return false;
      }
      const insert = replacementFor(effective, m, false);
      view.dispatch({ changes: { from: m.from, to: m.to, insert }, selection: { anchor: m.from + insert.length }, scrollIntoView: true, userEvent: "input.replace" });
      return true;
    }
    case "replaceAll": {
      const all = search.all() ?? [];
      const doc = view.state.doc;
      const set = view.state.changes(all.map((m) => ({ from: m.from, to: m.to, insert: replacementFor(effective, m, false) })));
      if (set.empty || set.apply(doc).eq(doc)) return false;
      view.dispatch({ changes: set, userEvent: "input.replace.all" });
      return true;
    }
    case "selectAll": {
      const all = search.all() ?? [];
      if (all.length === 0) return false;
      view.dispatch({ selection: EditorSelection.create(all.map((m) => EditorSelection.range(m.from, m.to))), userEvent: "select.search.matches" });
      return true;
    }
  }
}
