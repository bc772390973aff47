// The settings store: "brightquill-<name>" entries of local storage, read
// once when the page starts and written when the user changes a setting.

import {
  readChoice,
  readFlag,
  readJson,
  readJsonList,
  readJsonRecord,
  readOptionalChoice,
  readWholeNumber,
} from "./readers";

export const settingsPrefix = "brightquill-";

type StorageArea = Pick<Storage, "getItem" | "setItem" | "removeItem" | "key" | "length">;

export class SettingsStore {
  private readonly values = new Map<string, string>();

  constructor(private readonly storage: StorageArea) {
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key === null || !key.startsWith(settingsPrefix)) continue;
      const value = storage.getItem(key);
      if (value !== null) this.values.set(key, value);
    }
  }

  /** The stored text of a setting as this page read it, or undefined. */
  text(name: string): string | undefined {
    return this.values.get(settingsPrefix + name);
  }

  flag(name: string, defaultValue: boolean): boolean {
    return readFlag(this.text(name), defaultValue);
  }

  choice<T extends string>(name: string, allowed: readonly T[], defaultValue: T): T {
    return readChoice(this.text(name), allowed, defaultValue);
  }

  optionalChoice<T extends string>(name: string, allowed: readonly T[]): T | undefined {
    return readOptionalChoice(this.text(name), allowed);
  }

  wholeNumber(name: string, min: number, max: number, defaultValue: number): number {
    return readWholeNumber(this.text(name), min, max, defaultValue);
  }

  json(name: string): unknown {
    return readJson(this.text(name));
  }

  jsonList<T>(name: string, element: (item: unknown) => T | undefined, limit: number): T[] {
    return readJsonList(this.text(name), element, limit);
  }

  jsonRecord(name: string): Record<string, unknown> | undefined {
    return readJsonRecord(this.text(name));
  }

  setText(name: string, text: string): void {
    this.storage.setItem(settingsPrefix + name, text);
    this.values.set(settingsPrefix + name, text);
  }

  setFlag(name: string, on: boolean): void {
    this.setText(name, on ? "true" : "false");
  }

  /** Undefined stores a choice without a default word by removing its entry. */
  setChoice(name: string, value: string | undefined): void {
    if (value === undefined) this.remove(name);
    else this.setText(name, value);
  }

  setNumber(name: string, value: number): void {
    this.setText(name, String(value));
  }

  setJson(name: string, value: unknown): void {
    this.setText(name, JSON.stringify(value));
  }

  /** Removing an entry resets the setting to its default. */
  remove(name: string): void {
    this.storage.removeItem(settingsPrefix + name);
    this.values.delete(settingsPrefix + name);
  }
}

let pageStore: SettingsStore | undefined;

/** The page's store, read from local storage on first use. */
export function settings(): SettingsStore {
  pageStore ??= new SettingsStore(window.localStorage);
  return pageStore;
}
