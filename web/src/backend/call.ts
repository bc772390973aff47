// What every generated area client calls through: the argument object in key
// order, with absent values left out (never sent as "").

import { invoke } from "./transport";

/** Builds the argument object in key order, leaving out absent values. */
export function commandArgs(entries: ReadonlyArray<readonly [string, unknown]>): Record<string, unknown> {
  const args: Record<string, unknown> = {};
  for (const [key, value] of entries) {
    if (value !== undefined) args[key] = value;
  }
  return args;
}

export function call<T>(command: string, ...entries: Array<readonly [string, unknown]>): Promise<T> {
  return invoke<T>(command, commandArgs(entries));
}

/** The record without its absent fields. */
export function withoutAbsent<T extends object>(record: T): Partial<T> {
  return commandArgs(Object.entries(record)) as Partial<T>;
}
