// The library of named macros, each a command of its own, and the macro
// file format they are shared in.

import { copySteps, isEditStep, validRecording, type MacroStep } from "./steps";
import { readJson, readJsonRecord } from "../settings/readers";

/** The settings name of the library ("brightquill-macro-library-v1"). */
export const libraryKey = "macro-library-v1";
export const libraryLimit = 2_097_152;
export const fileLimit = 4_194_304;
export const nameLimit = 48;

export interface NamedMacro {
  name: string;
  steps: MacroStep[];
  id: string;
}

export interface LibraryHost {
  status(text: string): void;
  read(key: string): string | undefined;
  /** Throws when the storage refuses. */
  write(key: string, text: string): void;
  newId(): string;
}

/** The stored entries that are [name, valid recording, identifier?]; others are dropped. */
export function readLibrary(text: string | undefined): NamedMacro[] {
  const value = readJson(text);
  if (!Array.isArray(value)) return [];
  const entries: NamedMacro[] = [];
  for (const entry of value) {
    if (!Array.isArray(entry) || typeof entry[0] !== "string" || !validRecording(entry[1])) continue;
    const name = entry[0].trim();
    if (name === "" || name.length > nameLimit || entries.some((e) => e.name === name)) continue;
    const id = typeof entry[2] === "string" && entry[2] !== "" ? entry[2] : `Play · ${name}`;
    entries.push({ name, steps: entry[1], id });
  }
  return entries;
}

export class MacroLibrary {
  entries: NamedMacro[];

  constructor(private readonly host: LibraryHost) {
    this.entries = readLibrary(host.read(libraryKey));
  }

  names(): string[] {
    return this.entries.map((e) => e.name);
  }

  commandId(name: string): string | undefined {
    return this.entries.find((e) => e.name === name)?.id;
  }

  nameForCommandId(id: string): string | undefined {
    return this.entries.find((e) => e.id === id)?.name;
  }

  read(name: string): MacroStep[] | undefined {
    const entry = this.entries.find((e) => e.name === name);
    return entry ? copySteps(entry.steps) : undefined;
  }

  private write(entries: NamedMacro[]): void {
    const text = JSON.stringify(entries.map((e) => [e.name, e.steps, e.id]));
    if (text.length > libraryLimit) throw new Error("The macro library is full.");
    try {
      this.host.write(libraryKey, text);
    } catch {
      throw new Error("The macro library is full.");
    }
    this.entries = entries;
  }

  saveNamed(name: string, steps: readonly MacroStep[], previousName?: string): void {
    const trimmed = name.trim();
    if (trimmed.length < 1 || trimmed.length > nameLimit) throw new Error(`Enter a macro name of 1–${nameLimit} characters.`);
    if (!validRecording(steps)) throw new Error("Enter a valid recording with at least one step.");
    const previous = previousName === undefined ? undefined : this.entries.find((e) => e.name === previousName);
    if (previousName !== undefined && !previous) throw new Error("The original macro is unavailable.");
    if (trimmed !== previousName && this.entries.some((e) => e.name === trimmed)) throw new Error("A macro already uses that name.");
    const entries = this.entries.filter((e) => e !== previous);
    const entry: NamedMacro = { name: trimmed, steps: copySteps(steps), id: previous?.id ?? `macro:${this.host.newId()}` };
    const at = previous ? this.entries.indexOf(previous) : entries.length;
    entries.splice(at, 0, entry);
    this.write(entries);
    this.host.status(`Saved macro ${trimmed}.`);
  }

  /** Saves under the name, overwriting a macro of that name and keeping its identifier. */
  store(name: string, steps: readonly MacroStep[]): void {
    const trimmed = name.trim();
    this.saveNamed(trimmed, steps, this.entries.some((e) => e.name === trimmed) ? trimmed : undefined);
  }

  remove(name: string): void {
    if (!this.entries.some((e) => e.name === name)) throw new Error(`No macro named ${name}.`);
    this.write(this.entries.filter((e) => e.name !== name));
    this.host.status(`Removed macro ${name}.`);
  }

  /** Named macros made of edit steps only: the ones that can run on open or save. */
  fileMacros(): NamedMacro[] {
    return this.entries.filter((e) => e.steps.every(isEditStep));
  }
}

/** The macro file text for a macro. */
export function exportMacro(name: string | undefined, steps: readonly MacroStep[]): string {
  if (steps.length === 0) throw new Error("There is no recording to export.");
  const file = {
    format: "brightquill-macro",
    version: steps.every(isEditStep) ? 1 : 2,
    name: name ?? "Recorded macro",
    steps,
  };
  return `${JSON.stringify(file, null, 2)}\n`;
}

/** Reads a macro file: its trimmed name and steps. */
export function importMacro(text: string): { name: string; steps: MacroStep[] } {
  if (text.length > fileLimit) throw new Error("The macro file is too large.");
  const invalid = () => new Error("Invalid Brightquill macro file.");
  const file = readJsonRecord(text);
  if (!file) throw invalid();
  if (file.format !== "brightquill-macro" || typeof file.name !== "string" || !validRecording(file.steps)) throw invalid();
  const name = file.name.trim();
  if (name === "" || file.name.length > nameLimit) throw invalid();
  const version = file.steps.every(isEditStep) ? 1 : 2;
  if (file.version !== version && !(file.version === 2 && version === 1)) throw invalid();
  return { name, steps: file.steps };
}

/** The settings name of the file macros ("brightquill-file-macros-v1"). */
export const fileMacrosKey = "file-macros-v1";

export type FileEvent = "open" | "save";

export interface FileMacroSetting {
  id: string;
  repetitions: number;
}

export type FileMacroSettings = Partial<Record<FileEvent, FileMacroSetting>>;

/** The stored file macro settings; members that break the rules are dropped. */
export function readFileMacroSettings(text: string | undefined): FileMacroSettings {
  const value = readJsonRecord(text);
  if (!value) return {};
  const out: FileMacroSettings = {};
  for (const event of ["open", "save"] as const) {
    const member = (value as Record<string, unknown>)[event];
    if (typeof member !== "object" || member === null) continue;
    const { id, repetitions } = member as Record<string, unknown>;
    if (typeof id !== "string" || id === "" || !Number.isInteger(repetitions) || (repetitions as number) < 1 || (repetitions as number) > 100) continue;
    out[event] = { id, repetitions: repetitions as number };
  }
  return out;
}

export interface FileMacro {
  name: string;
  steps: MacroStep[];
  repetitions: number;
}

/**
 * The macro assigned to an event: none while recording, without a setting,
 * or when the identifier names no macro made only of edit steps (a macro
 * that presses keys can never run on a file, so it must not block saving).
 */
export function fileMacroFor(lib: MacroLibrary, settings: FileMacroSettings, event: FileEvent, recording: boolean): FileMacro | undefined {
  const setting = settings[event];
  if (recording || !setting) return undefined;
  const entry = lib.fileMacros().find((e) => e.id === setting.id);
  return entry ? { name: entry.name, steps: copySteps(entry.steps), repetitions: setting.repetitions } : undefined;
}
