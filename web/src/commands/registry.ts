// The command registry: the menus flattened into commands, the default and
// user key bindings, and the dispatch of key presses to commands.

import { defaultKeys, editingSurfaceKeys, fieldEditingKeys } from "./defaultKeys";
import { normalizeKeyText } from "./keys";
import { groupOrder } from "./groups";
import { commandId, itemEnabled, type Command, type MenuEntry, type MenuItem } from "./menuItem";

export { groupOrder };

export interface Group {
  name: string;
  items: () => MenuEntry[];
}

/** Where the user's bindings are kept: the JSON text under "brightquill-shortcuts-v1". */
export interface OverrideStorage {
  read(): string | undefined;
  write(text: string): void;
}

export type Runner = (action: () => unknown) => unknown;

/** Where a key press went. */
export type KeyOrigin = "editor" | "field" | "other";

export interface KeyDispatch {
  keyText: string | undefined;
  origin: KeyOrigin;
  /** The field is a text input or text area with an empty selection. */
  emptyTextField?: boolean;
  /** An earlier listener handled the event. */
  handledBefore?: boolean;
  dialogOpen?: boolean;
}

/** handled: the registry took the key; swallow: prevent the default and stop propagation. */
export interface DispatchResult {
  handled: boolean;
  swallow: boolean;
  command?: Command;
}

/** Runs each invoked command's action (macro recording); the Macro menu and the palette's own entry pass by it. */
export type CommandRecorder = (command: Command, action: () => unknown) => unknown;

const unrecorded = new Set(["Command palette…", "Keyboard shortcuts…"]);

/** Reads stored overrides: only entries whose value is a list of texts; unreadable JSON gives none. */
export function readOverrides(text: string | undefined): Map<string, string[]> {
  const overrides = new Map<string, string[]>();
  if (text === undefined) return overrides;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return overrides;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return overrides;
  for (const [id, keys] of Object.entries(value as Record<string, unknown>)) {
    if (!Array.isArray(keys) || !keys.every((k) => typeof k === "string")) continue;
    const normal: string[] = [];
    for (const key of keys as string[]) {
      const text = normalizeKeyText(key);
      if (text !== undefined && !normal.includes(text)) normal.push(text);
    }
    overrides.set(id, normal);
  }
  return overrides;
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((key, i) => key === b[i]);
}

export class CommandRegistry {
  private readonly overrides: Map<string, string[]>;
  private index = new Map<string, { id: string; group: string }>();
  private known: Set<string> | undefined;
  private recorder: CommandRecorder | undefined;

  constructor(
    private readonly groups: readonly Group[],
    private readonly storage: OverrideStorage,
    private readonly defaults: ReadonlyMap<string, readonly string[]> = defaultKeys,
  ) {
    this.overrides = readOverrides(storage.read());
    this.refresh();
  }

  /** The current command list, built anew on every call. */
  commands(): Command[] {
    return this.commandsOf(this.groups);
  }

  /** The commands of the given groups, in their order. */
  private commandsOf(groups: readonly Group[]): Command[] {
    const list: Command[] = [];
    const flatten = (group: string, entries: MenuEntry[], parent: string | undefined) => {
      for (const entry of entries) {
        if (entry === null || entry.configurable === false) continue;
        if (entry.children) {
          flatten(group, entry.children(), entry.label);
          continue;
        }
        list.push({ ...entry, group, id: commandId(entry), ...(parent !== undefined ? { parent } : {}) });
      }
    };
    for (const group of groups) flatten(group.name, group.items(), undefined);
    return list;
  }

  /** The command of exactly this identifier (in `group` when given), never one matched by label. */
  byId(id: string, group?: string): Command | undefined {
    return this.commands().find((c) => c.id === id && (group === undefined || c.group === group));
  }

  /** Finds a command by identifier, else by label (macro steps and scripts may name either). */
  find(idOrLabel: string): Command | undefined {
    const list = this.commands();
    return list.find((c) => c.id === idOrLabel) ?? list.find((c) => c.label === idOrLabel);
  }

  defaultsOf(id: string): readonly string[] {
    return this.defaults.get(id) ?? [];
  }

  hasOverride(id: string): boolean {
    return this.overrides.has(id);
  }

  keys(id: string): string[] {
    const own = this.overrides.get(id);
    if (own) return [...own];
    const taken = new Set<string>();
    for (const [other, keys] of this.overrides) {
      if (this.known && !this.known.has(other)) continue;
      for (const key of keys) taken.add(key);
    }
    return this.defaultsOf(id).filter((key) => !taken.has(key));
  }

  refresh(): void {
    const commands = this.commands();
    this.known = new Set(commands.map((c) => c.id));
    this.index = new Map();
    for (const command of commands) {
      for (const key of this.keys(command.id)) this.index.set(key, { id: command.id, group: command.group });
    }
  }

  /** The first command, in command order, that has the key. */
  commandFor(key: string): string | undefined {
    return this.commands().find((c) => this.keys(c.id).includes(key))?.id;
  }

  bindKey(key: string, id: string): void {
    for (const command of this.commands()) {
      if (command.id === id) continue;
      const keys = this.keys(command.id);
      if (keys.includes(key)) this.setOverride(command.id, keys.filter((k) => k !== key));
    }
    const keys = this.keys(id);
    if (!keys.includes(key)) keys.push(key);
    this.setOverride(id, keys);
    this.saveOverrides();
  }

  unbindKey(key: string, id: string): void {
    const keys = this.keys(id);
    if (!keys.includes(key)) return;
    this.setOverride(id, keys.filter((k) => k !== key));
    this.saveOverrides();
  }

  /** Keys equal to the defaults remove the override. */
  setOverride(id: string, keys: readonly string[]): void {
    if (sameList(keys, this.defaultsOf(id))) this.overrides.delete(id);
    else this.overrides.set(id, [...keys]);
  }

  clearOverrides(): void {
    this.overrides.clear();
  }

  saveOverrides(): void {
    this.storage.write(JSON.stringify(Object.fromEntries(this.overrides)));
    this.refresh();
  }

  /** A copy of the item with its shortcut text; submenus decorate their children on each opening. */
  decorate(item: MenuItem): MenuItem {
    if (item.children) {
      const children = item.children;
      return { ...item, children: () => children().map((c) => (c === null ? null : this.decorate(c))) };
    }
    if (item.configurable === false) return item;
    return { ...item, shortcut: this.keys(commandId(item)).join(" / ") };
  }

  setRecorder(recorder: CommandRecorder | undefined): void {
    this.recorder = recorder;
  }

  /** Starts a command's action through the runner, passing it by the macro recorder first. */
  invoke(command: Command, run: Runner): unknown {
    const action = command.action;
    if (!action) return undefined;
    const recorder = this.recorder;
    if (recorder && command.group !== "Macro" && !unrecorded.has(command.id)) return run(() => recorder(command, action));
    return run(action);
  }

  /**
   * Whether a key still waits for the command whose default it is: that
   * command is not in the menus yet and the user has not rebound it.
   */
  private waitsForCommand(key: string): boolean {
    for (const [id, keys] of this.defaults) {
      if (keys.includes(key) && !this.known?.has(id) && !this.overrides.has(id)) return true;
    }
    return false;
  }

  dispatch(press: KeyDispatch, run: Runner): DispatchResult {
    const no: DispatchResult = { handled: false, swallow: false };
    if (press.handledBefore || press.dialogOpen) return no;
    const key = press.keyText;
    if (key === undefined) return no;
    if (press.origin === "field") {
      if (fieldEditingKeys.has(key)) {
        const copyKey = this.keys("Copy").includes(key) && this.known?.has("Copy");
        if (!(copyKey && press.emptyTextField)) return no;
      }
      if (!key.includes("+") && [...key].length === 1) return no;
    }
    const entry = this.index.get(key);
    // Only the key's group is built: a key press does not build every menu.
    const command = entry
      ? this.commandsOf(this.groups.filter((g) => g.name === entry.group)).find((c) => c.id === entry.id)
      : undefined;
    if (!command) {
      if (press.origin === "editor" && editingSurfaceKeys.has(key) && !this.waitsForCommand(key)) {
        return { handled: true, swallow: true };
      }
      return no;
    }
    if (command.editorOnly && press.origin !== "editor") return no;
    const enabled = itemEnabled(command);
    if (!enabled && command.allowDefaultWhenDisabled) return no;
    if (enabled) void this.invoke(command, run);
    return { handled: true, swallow: true, command };
  }
}
